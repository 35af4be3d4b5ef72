#pragma once
// What the host fuzz targets share: the host's parameter table as the host
// builds it, from an instance of the built bundle opened through its
// registration and entry, and the checks of what the parsers give.
#include "host/Params.h"

namespace ruzfuzz {

// Made on first use and kept for the process.
const host::ParamTable& HostParamTable();

// Aborts with `what` when a parsed setting is not a finite value inside the
// range of an existing parameter.
void CheckSetting(const host::ParamTable& table, const host::ParamSetting& s, const char* what);

// Aborts when a message is empty or longer than one line.
void CheckMessage(const std::string& message, const char* what);

}  // namespace ruzfuzz
