/*
 * Gathers the options that configure an instance, parses and reads them into PreparedSettings, and
 * then applies them. PrepareSettings needs the parameter table but never touches the instance, so
 * callers run it first and ApplySettings once the instance is set up.
 */
#include "host/Settings.h"

#include <cstdio>

#include "host/Output.h"
#include "host/StateChunk.h"

namespace host {

void AddSettingsOptions(CLI::App& command, SettingsOptions& options) {
  command.add_option("--set", options.sets,
                     "PARAM=VALUE, repeatable; PARAM is an index, an identifier (kGain) or a name (\"Gain\"), "
                     "VALUE a number in plain units or a value text (case-insensitive)")
      ->type_name("PARAM=VALUE")
      ->allow_extra_args(false);
  command.add_option("--state-in", options.stateIn, "restore the state chunk saved in FILE (before the --set values)")
      ->type_name("FILE");
  AddPresetOptions(command, options.presets);
}

PreparedSettings PrepareSettings(const ParamTable& table, const SettingsOptions& options) {
  PreparedSettings prepared;
  prepared.presets = options.presets;
  // Kept in command-line order, including repeated assignments to one parameter.
  for (const std::string& s : options.sets) prepared.values.push_back(ParseAssignment(table, s));
  if (!options.stateIn.empty()) {
    prepared.hasState = true;
    prepared.state = ReadFileBytes(options.stateIn, "state file");
    prepared.stateWarning = IncompleteStateText(prepared.state, table.size(), "state file " + options.stateIn);
  }
  return prepared;
}

void ApplySettings(Instance& instance, const PreparedSettings& settings) {
  if (settings.hasState) {
    instance.setState(settings.state);
    if (!settings.stateWarning.empty()) std::fprintf(stderr, "warning: %s\n", settings.stateWarning.c_str());
  }
  // The values follow the preset so that they can adjust it, and the save comes last so that its
  // file includes them.
  ApplyPresetChoice(instance, settings.presets);
  ApplySettings(instance, settings.values);
  ApplyPresetSave(instance, settings.presets);
}

}  // namespace host
