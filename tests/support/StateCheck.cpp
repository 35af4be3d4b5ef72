/*
 * Walks a saved chunk front to back and returns text for the first fault; the exact size test
 * bounds the name and value reads after it.
 */
#include "tests/support/StateCheck.h"

#include <cmath>
#include <cstring>

namespace ruztest {

std::string CheckSavedState(const std::vector<uint8_t>& saved, const std::vector<RuzParamInfo>& params) {
  if (saved.size() < 4) return "no name length";
  int32_t length = 0;
  std::memcpy(&length, saved.data(), 4);
  // Without the sign test, a length of -1 would wrap and match 83 bytes for 10 parameters.
  if (length < 0 || saved.size() != 4 + static_cast<size_t>(length) + 8 * params.size())
    return "size " + std::to_string(saved.size()) + " with a name of " + std::to_string(length) + " bytes";
  if (std::memchr(saved.data() + 4, 0, static_cast<size_t>(length))) return "a zero byte in the name";
  for (size_t i = 0; i < params.size(); ++i) {
    double v = 0.0;
    // Copied bytewise because the name's length can leave the doubles unaligned.
    std::memcpy(&v, saved.data() + 4 + length + 8 * i, 8);
    if (!std::isfinite(v) || v < params[i].minValue || v > params[i].maxValue)
      return "parameter " + std::to_string(i) + " holds " + std::to_string(v);
  }
  return "";
}

}  // namespace ruztest
