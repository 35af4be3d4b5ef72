#include "tests/plugin/CommaLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace ruztest {
namespace {

const char* const kNames[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};

bool TrySet() {
  for (const char* name : kNames) {
    if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) return true;
  }
  std::setlocale(LC_ALL, "C");
  return false;
}

// Compiles de_DE.UTF-8 into a folder of our own, shared by the test
// processes (made aside, then renamed into place), and points the C library at it.
void MakePrivateLocale() {
  static bool tried = false;
  if (tried) return;
  tried = true;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "ruz-test-locales";
  std::error_code ec;
  if (!fs::exists(dir / "de_DE.UTF-8", ec)) {
    std::string tmpl = (fs::temp_directory_path() / "ruz-test-locales-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + tmpl + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || ::rename(tmpl.c_str(), dir.c_str()) != 0) fs::remove_all(tmpl, ec);
  }
  if (fs::exists(dir / "de_DE.UTF-8", ec)) ::setenv("LOCPATH", dir.c_str(), 1);
}

}  // namespace

CommaLocale::CommaLocale() {
  mActive = TrySet();
  if (!mActive) {
    MakePrivateLocale();
    mActive = TrySet();
  }
}

CommaLocale::~CommaLocale() { std::setlocale(LC_ALL, "C"); }

}  // namespace ruztest
