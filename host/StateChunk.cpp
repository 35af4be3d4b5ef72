/*
 * Works out how much of a state chunk can be used and words a warning about the rest. ExamineState
 * measures the chunk against the layout, and IncompleteStateText turns that result into one line,
 * reading the name length again only to quote it. Neither keeps anything between calls or changes
 * the chunk.
 */
#include "host/StateChunk.h"

#include <algorithm>
#include <cstring>

namespace host {

StateUse ExamineState(const std::vector<uint8_t>& chunk, int numParams) {
  StateUse use;
  const int64_t size = static_cast<int64_t>(chunk.size());
  if (size < 4) return use;
  int32_t nameLength = 0;
  std::memcpy(&nameLength, chunk.data(), sizeof nameLength);
  // Summed in 64 bits so that a huge name length cannot overflow. Length 5 in a chunk of 100 bytes
  // puts the values at 9, and (100 - 9) / 8 gives 11 whole ones; a trailing part of a double is
  // dropped.
  const int64_t valuesAt = 4 + static_cast<int64_t>(nameLength);
  use.nameUsed = nameLength > 0 && valuesAt <= size;
  if (valuesAt >= 0 && valuesAt <= size)
    use.valuesUsed = static_cast<int>(std::min<int64_t>(numParams, (size - valuesAt) / 8));
  // An empty name can be complete, a negative length cannot, even if every value was counted: -4
  // to -1 still give offsets 0 to 3.
  use.complete = nameLength >= 0 && use.valuesUsed == numParams;
  return use;
}

namespace {

std::string Range(int from, int to) {
  return from == to ? "parameter " + std::to_string(from)
                    : "parameters " + std::to_string(from) + " to " + std::to_string(to);
}

}  // namespace

std::string IncompleteStateText(const std::vector<uint8_t>& chunk, int numParams, const std::string& origin) {
  const StateUse use = ExamineState(chunk, numParams);
  if (use.complete) return {};
  std::string text = origin + " holds no complete state (" + std::to_string(chunk.size()) + " bytes";
  if (chunk.size() < 4) {
    text += ", too short for the name length)";
  } else {
    int32_t nameLength = 0;
    std::memcpy(&nameLength, chunk.data(), sizeof nameLength);
    text += ", name length " + std::to_string(nameLength) + "; a complete state has 4 + name length + " +
            std::to_string(8 * numParams) + ")";
  }
  std::string used;
  if (use.nameUsed) used = "its preset name";
  if (use.valuesUsed > 0) used += (used.empty() ? "" : " and ") + Range(0, use.valuesUsed - 1);
  text += ": used " + (used.empty() ? std::string("nothing") : used);
  if (use.valuesUsed == 0)
    text += "; every parameter took its default";
  else if (use.valuesUsed < numParams)
    text += "; " + Range(use.valuesUsed, numParams - 1) +
            (use.valuesUsed == numParams - 1 ? " took its default" : " took their defaults");
  if (!use.nameUsed) text += "; the preset name was kept";
  return text;
}

}  // namespace host
