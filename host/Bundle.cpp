/*
 * Turns a bundle path into a loaded library with resolved entry functions. The path comes from the
 * option, the environment or the executable's folder; the registration text found there is split
 * into entries, and its known keys are checked and converted. The Bundle constructor uses the
 * result to locate the library, load it and look up the entries. ReadRegistration runs no plug-in
 * code, so a registration can be shown even when its library won't load. The library handle
 * belongs to the Bundle, and the entry pointers are good only while it lives.
 */
#include "host/Bundle.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/HostError.h"

namespace host {
namespace {

// Strips '\r' too, so a file with CRLF line ends parses like any other although it is read in
// binary mode.
std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

int32_t ParseFourCC(const std::string& text, const std::string& key, const std::string& origin) {
  if (text.size() != 4)
    throw HostError(origin + ": " + key + " must be a four-character code, not '" + text + "'");
  return RUZ_FOURCC(text[0], text[1], text[2], text[3]);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Walks from the top byte down, so 0x61756678 gives "aufx".
std::string FourCCText(int32_t code) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned char c = static_cast<unsigned char>((static_cast<uint32_t>(code) >> shift) & 0xFF);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

// Collects the lines first and picks the known keys afterwards, so their order in the file is free
// and unknown keys stay available in entries. A key given twice keeps its last value.
Registration Registration::Parse(const std::string& text, const std::string& origin) {
  Registration r;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    // The first '=' splits the line, so a value may hold more of them: "a = b=c" gives the key "a"
    // and the value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string::npos)
      throw HostError(origin + ":" + std::to_string(lineNo) + ": expected 'key = value', got '" + t + "'");
    std::string key = Trim(t.substr(0, eq));
    if (key.empty()) throw HostError(origin + ":" + std::to_string(lineNo) + ": empty key");
    r.entries[key] = Trim(t.substr(eq + 1));
  }

  // An empty value counts as missing, which lets the Bundle constructor look at library[0] without
  // a test.
  auto required = [&](const char* key) -> const std::string& {
    auto it = r.entries.find(key);
    if (it == r.entries.end() || it->second.empty())
      throw HostError(origin + ": missing '" + key + "'");
    return it->second;
  };
  auto optional = [&](const char* key) {
    auto it = r.entries.find(key);
    return it == r.entries.end() ? std::string() : it->second;
  };

  r.type = ParseFourCC(required("type"), "type", origin);
  r.subtype = ParseFourCC(required("subtype"), "subtype", origin);
  r.manufacturer = ParseFourCC(required("manufacturer"), "manufacturer", origin);
  r.library = required("library");
  r.entry = required("entry");
  r.name = optional("name");
  r.manufacturerName = optional("manufacturer_name");
  r.version = optional("version");
  r.viewEntry = optional("view_entry");
  r.bundleId = optional("bundle_id");
  std::string vn = optional("version_number");
  if (!vn.empty()) {
    // strtoll reports overflow through errno but never resets it. Base 0 takes hex as well as
    // decimal: "0x10203" gives 66051, while "010" is octal and gives 8.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(vn.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
      throw HostError(origin + ": version_number must be a number, not '" + vn + "'");
    r.versionNumber = static_cast<int32_t>(v);
  }
  return r;
}

Registration ReadRegistration(const std::string& path) {
  if (!IsDirectory(path)) throw HostError("no plug-in bundle at " + path);
  std::string file = path + "/Contents/Registration.txt";
  std::ifstream in(file, std::ios::binary);
  if (!in) throw HostError("broken bundle " + path + ": cannot read Contents/Registration.txt");
  std::ostringstream text;
  text << in.rdbuf();
  return Registration::Parse(text.str(), file);
}

Bundle::Bundle(const std::string& path) : mPath(path), mRegistration(ReadRegistration(path)) {
  const std::string& lib = mRegistration.library;
  // A relative library is taken from Contents: "lib/fx.so" in /p/A becomes
  // /p/A/Contents/lib/fx.so.
  mLibraryPath = lib[0] == '/' ? lib : mPath + "/Contents/" + lib;
  if (::access(mLibraryPath.c_str(), R_OK) != 0)
    throw HostError("broken bundle " + mPath + ": library " + lib + " is missing");

  // Drops any older error text, so that the message below belongs to this load.
  dlerror();
  mLibrary = ::dlopen(mLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mLibrary) {
    const char* err = dlerror();
    throw HostError("broken bundle " + mPath + ": cannot load " + lib + ": " + (err ? err : "unknown error"));
  }
  mEntry = reinterpret_cast<ComponentEntryProc>(::dlsym(mLibrary, mRegistration.entry.c_str()));
  // The destructor doesn't run for a constructor that throws, so the library is closed by hand.
  if (!mEntry) {
    ::dlclose(mLibrary);
    mLibrary = nullptr;
    throw HostError("broken bundle " + mPath + ": " + lib + " does not export the entry " + mRegistration.entry);
  }
  if (!mRegistration.viewEntry.empty())
    mViewEntry = reinterpret_cast<ComponentEntryProc>(::dlsym(mLibrary, mRegistration.viewEntry.c_str()));
}

Bundle::~Bundle() {
  if (mLibrary) ::dlclose(mLibrary);
}

std::string ExecutableDir() {
  char buf[4096];
  // readlink adds no terminator, so one byte is held back for it.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  std::string exe(buf);
  size_t slash = exe.rfind('/');
  // A program in the root folder keeps its slash: "/host" gives "/", while "/opt/host" gives
  // "/opt".
  return slash == std::string::npos ? std::string(".") : exe.substr(0, slash == 0 ? 1 : slash);
}

std::string FindBundlePath(const std::string& option) {
  if (!option.empty()) return option;
  if (const char* env = std::getenv("RUZERUVODO_BUNDLE"); env && *env) return env;
  return ExecutableDir() + "/../RUZERUvodo.component";
}

std::string ResultText(ComponentResult result) {
  const char* what = nullptr;
  switch (result) {
    case kCompNoErr: what = "no error"; break;
    case kCompErrParam: what = "bad argument"; break;
    case kCompErrMemFull: what = "out of memory"; break;
    case kCompErrBadSelector: what = "unknown selector"; break;
    case kCompErrInvalidProperty: what = "invalid property"; break;
    case kCompErrInvalidParameter: what = "invalid parameter"; break;
    case kCompErrFailedInitialization: what = "initialization failed"; break;
    case kCompErrTooManyFramesToProcess: what = "too many frames"; break;
    case kCompErrFormatNotSupported: what = "format not supported"; break;
    case kCompErrUninitialized: what = "not initialized"; break;
    case kCompErrInvalidPropertyValue: what = "invalid property value"; break;
    default: break;
  }
  std::string s = std::to_string(result);
  if (what) s += std::string(" (") + what + ")";
  return s;
}

}  // namespace host
