#pragma once
// Settings a command applies to a freshly initialised instance: a state
// restored from a file (--state-in), then single values (--set), both through
// the entry as a host would. Shared by every command that opens an instance.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "host/Instance.h"
#include "host/Params.h"
#include "host/Presets.h"

namespace host {

struct SettingsOptions {
  std::vector<std::string> sets;  // "PARAM=VALUE"
  std::string stateIn;            // state chunk file
  PresetOptions presets;          // --preset, --step-preset, --save-preset
};

void AddSettingsOptions(CLI::App& command, SettingsOptions& options);

struct PreparedSettings {
  std::vector<ParamSetting> values;
  bool hasState = false;
  std::vector<uint8_t> state;
  PresetOptions presets;
  std::string stateWarning;  // what an incomplete state left out, "" for a complete one
};

// Parses the --set values and reads the state file; throws before anything
// is applied, so that a bad setting never half-configures an instance.
PreparedSettings PrepareSettings(const ParamTable& table, const SettingsOptions& options);

// In order: the state (when given, warning on standard error when it is
// incomplete), the preset and its steps, the values, then the preset save.
void ApplySettings(Instance& instance, const PreparedSettings& settings);

}  // namespace host
