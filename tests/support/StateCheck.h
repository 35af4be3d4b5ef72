#pragma once
// What every state chunk the plug-in saves must be: a name length that fits,
// a name without a zero byte, then one finite value inside its parameter's
// range for each parameter, nothing more.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/ComponentEntry.h"

namespace ruztest {

// "" when `saved` is sound, else what is wrong with it.
std::string CheckSavedState(const std::vector<uint8_t>& saved, const std::vector<RuzParamInfo>& params);

}  // namespace ruztest
