#pragma once
// The plug-in's own preset files through the entry: the list a host can show,
// choosing a preset by name or index, stepping, saving, and the presets
// presets command (host/App.h) that prints the list.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "host/Instance.h"

namespace host {

struct PresetOptions {
  std::string preset;              // NAME or #INDEX
  std::vector<std::string> steps;  // "next" / "prev", in order
  std::string save;                // file to save the settings to
};

void AddPresetOptions(CLI::App& command, PresetOptions& options);

struct PresetEntry {
  int index = 0;
  int kind = 0;      // kRuzPresetTitle, kRuzPresetUser, kRuzPresetFactory
  std::string name;  // a title's menu text, "Name" or "Folder/Name"
};

struct PresetList {
  std::string root;
  std::vector<PresetEntry> entries;
  int current = 0;
  std::string currentName;
};

PresetList ListPresets(const Instance& instance);

// The preset, then the steps (before any values are set).
void ApplyPresetChoice(Instance& instance, const PresetOptions& options);
// The save (after everything else).
void ApplyPresetSave(Instance& instance, const PresetOptions& options);

}  // namespace host
