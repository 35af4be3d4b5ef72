/*
 * Makes a temporary folder and names it in RUZERUVODO_APP_SUPPORT, once per process: later calls
 * change nothing, whatever prefix they pass. If mkdtemp fails, /tmp is used.
 */
#include "tests/support/AppSupport.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace ruztest {

void UsePrivateAppSupport(const char* prefix) {
  static std::once_flag once;
  std::call_once(once, [prefix] {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const char* dir = ::mkdtemp(buf.data());
    ::setenv("RUZERUVODO_APP_SUPPORT", dir ? dir : "/tmp", 1);
  });
}

}  // namespace ruztest
