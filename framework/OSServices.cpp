/*
 * Resolves the computer-wide support folder and hands its path out as C text. FSFindFolder picks
 * the base path, makes the folder on request and stores the path in the caller's FSRef;
 * FSRefMakePath then copies it into a fixed buffer, so the calls go in that order. Nothing is
 * cached, so a changed environment shows on the next call.
 */
#include "framework/OSServices.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

std::string LocalAppSupportPath() {
  if (const char* env = std::getenv("RUZERUVODO_APP_SUPPORT"); env && *env) return env;
  if (const char* dirs = std::getenv("XDG_DATA_DIRS"); dirs && *dirs) {
    // Relative entries are not valid there and are passed over.
    const std::string list(dirs);
    size_t start = 0;
    // For "share:/opt/share" the entry "share" is passed over, start becomes 6 and "/opt/share" is
    // returned.
    while (start <= list.size()) {
      size_t colon = list.find(':', start);
      if (colon == std::string::npos) colon = list.size();
      std::string entry = list.substr(start, colon - start);
      if (!entry.empty() && entry[0] == '/') return entry;
      start = colon + 1;
    }
  }
  return "/usr/local/share";
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

OSErr FSFindFolder(short domain, OSType folderType, Boolean createFolder, FSRef* foundRef) {
  if (!foundRef) return paramErr;
  if (domain != kLocalDomain || folderType != kApplicationSupportFolderType) return fnfErr;
  const std::string path = WithoutTrailingSlashes(LocalAppSupportPath());
  if (!IsDirectory(path)) {
    if (Exists(path) || !createFolder) return fnfErr;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // The folder itself decides, not ec: if another process made it in the meantime, the call
    // still succeeds.
    if (!IsDirectory(path)) return dirNFErr;
  }
  foundRef->path = path;
  return noErr;
}

OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (!ref || !path || maxPathSize == 0) return paramErr;
  const std::string& p = ref->path;
  if (p.empty()) {
    path[0] = 0;
    return fnfErr;
  }
  // The terminator counts too: a 10-byte path needs a maxPathSize of 11.
  if (p.size() + 1 > maxPathSize) {
    path[0] = 0;
    return pathTooLongErr;
  }
  std::memcpy(path, p.c_str(), p.size() + 1);
  return noErr;
}
