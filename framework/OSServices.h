#pragma once
// Stand-ins for the two File Manager calls the plug-in uses to find the
// computer-wide Application Support folder.
//
// On Linux the local-domain Application Support folder is, in this order:
//   1. the environment variable RUZERUVODO_APP_SUPPORT, when set and non-empty
//      (tests always point it at a temporary folder);
//   2. the first absolute entry of XDG_DATA_DIRS;
//   3. /usr/local/share.
// It is never a folder in the user's home: presets there are shared by every
// user of the machine.
#include <cstdint>
#include <string>

typedef int16_t OSErr;
typedef uint32_t OSType;
typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef uint32_t UInt32;

// A reference to a folder found by FSFindFolder.
struct FSRef {
  std::string path;
};

enum : OSErr {
  noErr = 0,
  paramErr = -50,        // null argument
  fnfErr = -43,          // no such folder (or not a folder), or the domain/type is not known
  dirNFErr = -120,       // the folder is missing and could not be created
  pathTooLongErr = -2110 // the path does not fit the caller's buffer
};

constexpr short kLocalDomain = -32765;
constexpr OSType kApplicationSupportFolderType =
    (static_cast<OSType>('a') << 24) | (static_cast<OSType>('s') << 16) | (static_cast<OSType>('u') << 8) |
    static_cast<OSType>('p');

// Finds the folder of `folderType` in `domain`; with createFolder set, a
// missing folder is made (with its parents). Only the local-domain
// Application Support folder is known.
OSErr FSFindFolder(short domain, OSType folderType, Boolean createFolder, FSRef* foundRef);

// Writes the folder's path, UTF-8 and terminated, into path. A path that does
// not fit maxPathSize bytes fails (the buffer then holds the empty text).
OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
