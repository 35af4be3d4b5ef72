#pragma once
// What the plug-in takes from a state chunk it is handed: a 32-bit name
// length L, L bytes of preset name, then one double per parameter. The
// plug-in reads a short or damaged chunk as far as it is sound and gives
// every value it could not read its default, so the host works out from
// the same layout what was used, to tell the user.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct StateUse {
  bool nameUsed = false;  // the chunk's name replaced the shown one
  int valuesUsed = 0;     // parameters 0 to valuesUsed - 1 came from the chunk
  bool complete = false;  // a name length of 0 or more and every value
};

StateUse ExamineState(const std::vector<uint8_t>& chunk, int numParams);

// "" for a complete state, else one line saying what was used and what took
// its default, for a warning about `origin`.
std::string IncompleteStateText(const std::vector<uint8_t>& chunk, int numParams, const std::string& origin);

}  // namespace host
