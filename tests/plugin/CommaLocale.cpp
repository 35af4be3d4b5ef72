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

// Compiles de_DE.UTF-8 into a folder of our own and points the C library at it.
void MakePrivateLocale() {
  static bool tried = false;
  if (tried) return;
  tried = true;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "ruz-test-locales";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string cmd =
      "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) == 0 || std::filesystem::exists(dir / "de_DE.UTF-8"))
    ::setenv("LOCPATH", dir.c_str(), 1);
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
