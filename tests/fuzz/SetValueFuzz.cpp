// Any text as the value of the host's --set option ("PARAM=VALUE"): refused
// with one usage error, or a finite value inside the range of an existing
// parameter.
#include <cstdint>
#include <string>

#include "host/HostError.h"
#include "host/Params.h"
#include "tests/fuzz/HostFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return -1;
  const host::ParamTable& table = ruzfuzz::HostParamTable();
  std::string text(reinterpret_cast<const char*>(data), size);
  // A command-line argument ends at a zero byte; a shell rarely passes a line break.
  text = text.substr(0, text.find_first_of(std::string("\0\n", 2)));
  try {
    ruzfuzz::CheckSetting(table, host::ParseAssignment(table, text), "--set");
  } catch (const host::UsageError& e) {
    ruzfuzz::CheckMessage(e.what(), "--set");
  }
  return 0;
}
