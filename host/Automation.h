#pragma once
// Parameter automation from a text file: one event per line,
// "SECONDS PARAM VALUE", '#' starts a comment. PARAM and VALUE take the
// forms of --set; names and value texts with spaces may be quoted
// ("T-Mod Rate", "QV 1+2") or written plainly, in which case the split that
// names a parameter and a valid value is taken.
#include <cstdint>
#include <string>
#include <vector>

#include "host/Params.h"

namespace host {

struct AutomationEvent {
  int64_t frame = 0;  // the sample the time falls on
  double seconds = 0.0;
  ParamSetting setting;
  int line = 0;
};

// Events sorted by time (the file's order among equal times). Throws
// HostError for an unreadable file and UsageError naming FILE:LINE for a bad line.
std::vector<AutomationEvent> ReadAutomation(const std::string& path, const ParamTable& table, double rate);
std::vector<AutomationEvent> ParseAutomation(const std::string& text, const std::string& origin,
                                             const ParamTable& table, double rate);

}  // namespace host
