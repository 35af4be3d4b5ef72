#include "host/Presets.h"

#include <algorithm>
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

// Copies a fixed-size field up to its terminator, or all of it when there is none, so a completely
// filled field is not read past its end.
std::string Fixed(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Length of the valid UTF-8 character at s[i], 0 when the byte starts none
// (a stray continuation, an overlong form, a surrogate, past U+10FFFF, cut short).
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t len = 4;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte; the others are 80 to BF
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
  }
  return len;
}

// The listing's two-character escapes.
const char* NamedEscape(unsigned char c) {
  switch (c) {
    case '\\': return "\\\\";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    default: return nullptr;
  }
}

void AppendHex(std::string& out, unsigned char c) {
  static const char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[c >> 4];
  out += kDigits[c & 0xF];
}

// A name as the listing prints it, so that no file name can break a line or
// add a field: backslash, tab, line feed and carriage return as \\, \t, \n and
// \r, other control characters (the C1 ones too) and bytes that are not UTF-8
// as \xHH; valid UTF-8 as it is.
std::string Listed(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    const size_t len = Utf8Length(raw, i);
    if (len == 0) {
      AppendHex(out, c);
      ++i;
    } else if (const char* named = NamedEscape(c)) {
      out += named;
      ++i;
    } else if (c < 0x20 || c == 0x7F || (c == 0xC2 && static_cast<unsigned char>(raw[i + 1]) < 0xA0)) {
      for (size_t k = 0; k < len; ++k) AppendHex(out, static_cast<unsigned char>(raw[i + k]));
      i += len;
    } else {
      out.append(raw, i, len);
      i += len;
    }
  }
  return out;
}

// The raw name a listed form stands for; false when `text` holds a backslash
// that starts none of the listing's escapes (then it has no listed reading).
bool FromListed(const std::string& text, std::string* raw) {
  raw->clear();
  auto hex = [](char h) {
    if (h >= '0' && h <= '9') return h - '0';
    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *raw += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': *raw += '\\'; break;
      case 't': *raw += '\t'; break;
      case 'n': *raw += '\n'; break;
      case 'r': *raw += '\r'; break;
      case 'x': {
        if (i + 2 >= text.size()) return false;
        const int a = hex(text[i + 1]), b = hex(text[i + 2]);
        if (a < 0 || b < 0) return false;
        *raw += static_cast<char>(a * 16 + b);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// A --preset value in a message: as typed, unless it holds what would break
// the message's line; then as the listing would print it.
std::string Shown(const std::string& given) {
  std::string plain = given;
  plain.erase(std::remove(plain.begin(), plain.end(), '\\'), plain.end());
  return Listed(plain) == plain ? given : Listed(given);
}

std::string EntryText(const PresetEntry& e) {
  return "#" + std::to_string(e.index) + " " + KindText(e.kind) + " " + Listed(e.name);
}

// The entry a --preset value names; usage errors name the candidates. A name
// is read as given and, when it holds only the listing's escapes, as listed:
// an entry matched by either reading is a hit, so that a raw name that looks
// like an escape is never taken for another preset without a word.
const PresetEntry& FindPreset(const PresetList& list, const std::string& wanted) {
  const std::string shown = Shown(wanted);
  std::vector<const PresetEntry*> hits;
  if (!wanted.empty() && wanted[0] == '#') {
    const std::string digits = wanted.substr(1);
    char* end = nullptr;
    const long index = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0')
      throw UsageError("--preset " + shown + ": # must be followed by a flat index");
    for (const PresetEntry& e : list.entries)
      if (e.index == index) hits.push_back(&e);
    if (hits.empty())
      throw UsageError("--preset " + shown + ": no such index; the list has 0 to " +
                       std::to_string(static_cast<long>(list.entries.size()) - 1));
  } else {
    std::string unescaped;
    const bool listed = FromListed(wanted, &unescaped);
    for (const PresetEntry& e : list.entries)
      if (e.name == wanted || (listed && e.name == unescaped)) hits.push_back(&e);
  }
  std::string candidates;
  auto add = [&](const PresetEntry& e) { candidates += (candidates.empty() ? "" : ", ") + EntryText(e); };
  if (hits.size() == 1 && hits[0]->kind != kRuzPresetTitle) return *hits[0];
  if (hits.size() == 1) throw UsageError("--preset " + shown + " is a title, not a preset");
  if (hits.size() > 1) {
    for (const PresetEntry* e : hits) add(*e);
    throw UsageError("--preset " + shown + " is ambiguous: " + candidates + " (choose one by #INDEX)");
  }
  for (const PresetEntry& e : list.entries)
    if (e.kind != kRuzPresetTitle) add(e);
  throw UsageError("no preset named '" + shown + "'; presets: " + (candidates.empty() ? "none" : candidates));
}

void PrintList(const PresetList& list) {
  std::printf("root\t%s\n", Listed(list.root).c_str());
  for (const PresetEntry& e : list.entries)
    std::printf("%d\t%s\t%s\n", e.index, KindText(e.kind), Listed(e.name).c_str());
  std::printf("current\t%d\t%s\n", list.current, Listed(list.currentName).c_str());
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

namespace {

// Refuses an empty value, naming the valid forms.
CLI::Validator NotEmpty(const std::string& valid) {
  return CLI::Validator(
      [valid](const std::string& value) {
        return value.empty() ? "cannot be empty; valid: " + valid : std::string();
      },
      "");
}

}  // namespace

void AddPresetOptions(CLI::App& command, PresetOptions& options) {
  command.add_option("--preset", options.preset,
                     "load the preset NAME (Name or Folder/Name, as `presets` lists it with its escapes, or raw) "
                     "or the flat index #INDEX, after --state-in and before --set; a NAME whose raw and listed "
                     "readings name different presets is ambiguous: choose by #INDEX")
      ->type_name("NAME|#INDEX")
      ->check(NotEmpty("NAME (as `presets` lists it) or #INDEX"));
  command.add_option("--step-preset", options.steps, "step to the next or previous preset, repeatable; after --preset")
      ->type_name("next|prev")
      ->check(CLI::IsMember({"next", "prev"}))
      ->allow_extra_args(false);
  command.add_option("--save-preset", options.save,
                     "save the settings as a preset FILE (\".txt\" added if missing), after everything else; "
                     "it becomes the current preset when it lies in the preset folders")
      ->type_name("FILE")
      ->check(NotEmpty("a FILE path such as \"User Presets/Name.txt\""));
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
    // A refused entry ends the list and keeps what was read so far, so an entry's index equals its
    // position in the vector.
    if (instance.call(kCompGetPresetEntrySelect, {i, reinterpret_cast<intptr_t>(&e)}) != kCompNoErr) break;
    PresetEntry entry;
    entry.index = i;
    entry.kind = e.kind;
    entry.name = Fixed(e.name, sizeof e.name);
    // A negative folder means the entry has none. Deep in the folder Bass is listed and matched as
    // Bass/Deep.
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
  cmd->footer(
      "Output, one line each, fields separated by tabs:\n"
      "  root PATH | INDEX title|user|factory NAME | current INDEX NAME\n"
      "NAME is the preset's name or Folder/Name. In PATH and NAME a backslash is printed as \\\\, a tab as \\t,\n"
      "a line feed as \\n, a carriage return as \\r, any other control character and every byte that is not\n"
      "valid UTF-8 as \\xHH (hexadecimal); other UTF-8 text as it is. So a file named a\\tb (a backslash and\n"
      "a t) is listed as a\\\\tb.\n"
      "--preset takes a NAME as listed or raw: it is read both ways (as listed only when its backslashes are\n"
      "all such escapes), and one preset must match; when the two readings match different presets the\n"
      "NAME is refused as ambiguous, and #INDEX chooses one.");
  AddSettingsOptions(*cmd, o->settings);
  cmd->callback([o, &ctx] { RunPresets(*o, ctx); });
}

}  // namespace host
