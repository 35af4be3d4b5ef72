#include "host/Presets.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "host/App.h"
#include "host/Bundle.h"
#include "host/HostError.h"
#include "host/Settings.h"

namespace host {
namespace {

const char* KindText(int kind) {
  switch (kind) {
    case kRuzPresetTitle: return "title";
    case kRuzPresetUser: return "user";
    case kRuzPresetFactory: return "factory";
    default: return "?";
  }
}

std::string Fixed(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

std::string EntryText(const PresetEntry& e) { return "#" + std::to_string(e.index) + " " + KindText(e.kind) + " " + e.name; }

// The entry a --preset value names; usage errors name the candidates.
const PresetEntry& FindPreset(const PresetList& list, const std::string& wanted) {
  std::vector<const PresetEntry*> hits;
  if (!wanted.empty() && wanted[0] == '#') {
    const std::string digits = wanted.substr(1);
    char* end = nullptr;
    const long index = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0')
      throw UsageError("--preset " + wanted + ": # must be followed by a flat index");
    for (const PresetEntry& e : list.entries)
      if (e.index == index) hits.push_back(&e);
    if (hits.empty())
      throw UsageError("--preset " + wanted + ": no such index; the list has 0 to " +
                       std::to_string(static_cast<long>(list.entries.size()) - 1));
  } else {
    for (const PresetEntry& e : list.entries)
      if (e.name == wanted) hits.push_back(&e);
  }
  std::string candidates;
  auto add = [&](const PresetEntry& e) { candidates += (candidates.empty() ? "" : ", ") + EntryText(e); };
  if (hits.size() == 1 && hits[0]->kind != kRuzPresetTitle) return *hits[0];
  if (hits.size() == 1) throw UsageError("--preset " + wanted + " is a title, not a preset");
  if (hits.size() > 1) {
    for (const PresetEntry* e : hits) add(*e);
    throw UsageError("--preset " + wanted + " is ambiguous: " + candidates + " (choose one by #INDEX)");
  }
  for (const PresetEntry& e : list.entries)
    if (e.kind != kRuzPresetTitle) add(e);
  throw UsageError("no preset named '" + wanted + "'; presets: " + (candidates.empty() ? "none" : candidates));
}

void PrintList(const PresetList& list) {
  std::printf("root\t%s\n", list.root.c_str());
  for (const PresetEntry& e : list.entries) std::printf("%d\t%s\t%s\n", e.index, KindText(e.kind), e.name.c_str());
  std::printf("current\t%d\t%s\n", list.current, list.currentName.c_str());
}

struct PresetsCommandOptions {
  SettingsOptions settings;
};

void RunPresets(const PresetsCommandOptions& o, const HostContext& ctx) {
  Bundle bundle(ctx.bundlePath());
  Instance instance(bundle);
  ParamTable table = ParamTable::FromInstance(instance);
  PreparedSettings settings = PrepareSettings(table, o.settings);
  SetUpInstance(instance, 2, 44100.0, 512);
  ApplySettings(instance, settings);
  PrintList(ListPresets(instance));
}

}  // namespace

void AddPresetOptions(CLI::App& command, PresetOptions& options) {
  command.add_option("--preset", options.preset,
                     "load the preset NAME (as `presets` lists it: Name or Folder/Name) or the flat index #INDEX, "
                     "after --state-in and before --set")
      ->type_name("NAME|#INDEX");
  command.add_option("--step-preset", options.steps, "step to the next or previous preset, repeatable; after --preset")
      ->type_name("next|prev")
      ->check(CLI::IsMember({"next", "prev"}))
      ->allow_extra_args(false);
  command.add_option("--save-preset", options.save,
                     "save the settings as a preset FILE (\".txt\" added if missing), after everything else; "
                     "it becomes the current preset when it lies in the preset folders")
      ->type_name("FILE");
}

PresetList ListPresets(const Instance& instance) {
  RuzPresetStatus status{};
  const ComponentResult r = instance.call(kCompGetPresetStatusSelect, {reinterpret_cast<intptr_t>(&status)});
  if (r != kCompNoErr) throw HostError("the plug-in reports no presets: error " + ResultText(r));
  PresetList list;
  list.root = Fixed(status.root, sizeof status.root);
  list.current = status.current;
  list.currentName = Fixed(status.name, sizeof status.name);
  for (int i = 0; i < status.numEntries; ++i) {
    RuzPresetEntry e{};
    if (instance.call(kCompGetPresetEntrySelect, {i, reinterpret_cast<intptr_t>(&e)}) != kCompNoErr) break;
    PresetEntry entry;
    entry.index = i;
    entry.kind = e.kind;
    entry.name = Fixed(e.name, sizeof e.name);
    if (e.folder >= 0) entry.name = Fixed(e.folderName, sizeof e.folderName) + "/" + entry.name;
    list.entries.push_back(entry);
  }
  return list;
}

namespace {

// What the plug-in says about a failed preset read or save: the file it was
// about (when it names one other than `known`) and why, or else the result code.
std::string FailureText(const Instance& instance, ComponentResult r, const std::string& known = "") {
  RuzPresetFailure failure{};
  if (instance.call(kCompGetPresetFailureSelect, {reinterpret_cast<intptr_t>(&failure)}) == kCompNoErr) {
    const std::string path = Fixed(failure.path, sizeof failure.path);
    const std::string reason = Fixed(failure.reason, sizeof failure.reason);
    if (!reason.empty()) return (path.empty() || path == known ? "" : " (" + path + ")") + ": " + reason;
  }
  return ": error " + ResultText(r);
}

}  // namespace

void ApplyPresetChoice(Instance& instance, const PresetOptions& options) {
  if (!options.preset.empty()) {
    const PresetList list = ListPresets(instance);
    const PresetEntry& e = FindPreset(list, options.preset);
    const ComponentResult r = instance.call(kCompChoosePresetSelect, {e.index});
    if (r != kCompNoErr) throw HostError("cannot read the preset " + EntryText(e) + FailureText(instance, r));
  }
  for (const std::string& step : options.steps) {
    const ComponentResult r = instance.call(kCompStepPresetSelect, {step == "next" ? 1 : -1});
    if (r != kCompNoErr) {
      const std::string why = FailureText(instance, r);
      const PresetList list = ListPresets(instance);
      throw HostError("--step-preset " + step + ": nothing could be read at flat index " +
                      std::to_string(list.current) + why);
    }
  }
}

void ApplyPresetSave(Instance& instance, const PresetOptions& options) {
  if (options.save.empty()) return;
  std::string path = options.save;
  if (path.size() < 4 || path.compare(path.size() - 4, 4, ".txt") != 0) path += ".txt";
  const ComponentResult r = instance.call(kCompSavePresetSelect, {reinterpret_cast<intptr_t>(path.c_str())});
  if (r != kCompNoErr) throw HostError("cannot save the preset " + path + FailureText(instance, r, path));
}

void AddPresetsCommand(CLI::App& app, HostContext& ctx) {
  auto o = std::make_shared<PresetsCommandOptions>();
  CLI::App* cmd = app.add_subcommand(
      "presets", "list the preset folders' entries (tab-separated: root, INDEX KIND NAME lines, current) after the settings");
  AddSettingsOptions(*cmd, o->settings);
  cmd->callback([o, &ctx] { RunPresets(*o, ctx); });
}

}  // namespace host
