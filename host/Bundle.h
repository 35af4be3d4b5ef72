#pragma once
// A plug-in bundle as a music host sees it: the registration file
// Contents/Registration.txt, the shared library it names and the exported
// entry functions, reached only through dlopen and dlsym.
#include <cstdint>
#include <map>
#include <string>

#include "framework/ComponentEntry.h"

namespace host {

// The "key = value" lines of Contents/Registration.txt.
struct Registration {
  std::map<std::string, std::string> entries;  // every key, as written
  int32_t type = 0, subtype = 0, manufacturer = 0;  // four-character codes
  std::string name, manufacturerName, version, library, entry, viewEntry, bundleId;
  int32_t versionNumber = 0;

  // Parses the text of a registration file; throws HostError naming `origin`
  // and the line for a malformed line or a missing or bad required key.
  static Registration Parse(const std::string& text, const std::string& origin);
};

std::string FourCCText(int32_t code);  // 'aufx' -> "aufx"; unprintable bytes as \xNN

class Bundle {
public:
  // Reads the registration, loads the library and resolves the component
  // entry. The view entry is looked up too but may be missing.
  explicit Bundle(const std::string& path);
  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  const std::string& path() const { return mPath; }
  const std::string& libraryPath() const { return mLibraryPath; }
  const Registration& registration() const { return mRegistration; }
  ComponentEntryProc entry() const { return mEntry; }
  ComponentEntryProc viewEntry() const { return mViewEntry; }  // null when not exported

private:
  std::string mPath, mLibraryPath;
  Registration mRegistration;
  void* mLibrary = nullptr;
  ComponentEntryProc mEntry = nullptr;
  ComponentEntryProc mViewEntry = nullptr;
};

// Reads only the registration of the bundle at `path` (no library is loaded).
Registration ReadRegistration(const std::string& path);

// Where the bundle is: the --bundle option when given, else the environment
// variable RUZERUVODO_BUNDLE, else RUZERUvodo.component beside the folder of
// the running executable (the host lives in <build>/host/).
std::string FindBundlePath(const std::string& option);

// Directory of the running executable.
std::string ExecutableDir();

// Text of an entry result code, e.g. "-10851 (invalid property value)".
std::string ResultText(ComponentResult result);

}  // namespace host
