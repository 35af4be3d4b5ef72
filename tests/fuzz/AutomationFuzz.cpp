// Any text as the host's automation file. The parser either refuses it with
// one usage error naming the file and line, or gives events in time order,
// each on a frame at or after the start, each a finite value inside the
// range of an existing parameter.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/Automation.h"
#include "host/HostError.h"
#include "tests/fuzz/HostFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return -1;
  const host::ParamTable& table = ruzfuzz::HostParamTable();
  const std::string text(reinterpret_cast<const char*>(data), size);
  // An odd rate as well as a common one: frames are rounded from seconds.
  const double rate = size % 2 ? 44100.0 : 8000.0;
  std::vector<host::AutomationEvent> events;
  try {
    events = host::ParseAutomation(text, "fuzz.txt", table, rate);
  } catch (const host::UsageError& e) {
    ruzfuzz::CheckMessage(e.what(), "automation");
    if (std::string(e.what()).rfind("fuzz.txt:", 0) != 0) {
      std::fprintf(stderr, "automation: the message does not name the file and line: %s\n", e.what());
      std::abort();
    }
    return 0;
  }
  int64_t last = 0;
  for (const host::AutomationEvent& ev : events) {
    ruzfuzz::CheckSetting(table, ev.setting, "automation");
    if (ev.frame < last) {
      std::fprintf(stderr, "automation: event at %.17g s on frame %lld, before an earlier one or the start\n",
                   ev.seconds, static_cast<long long>(ev.frame));
      std::abort();
    }
    last = ev.frame;
  }
  return 0;
}
