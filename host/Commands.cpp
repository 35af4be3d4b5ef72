// The list and params commands: what the bundle registers and what its
// parameters look like through the entry.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/App.h"
#include "host/Bundle.h"
#include "host/HostError.h"
#include "host/Instance.h"
#include "host/Params.h"

namespace host {
namespace {

// Prints what a bundle states in its registration and what the loaded plug-in reports, as aligned
// text or as JSON. The Add functions at the end only register callbacks with CLI11. The work runs
// later, during parsing, and takes the bundle path from the shared HostContext at that moment, so
// the context has to outlive the parse. The version flag stops at the registration text, while
// list and params go on to load the library and create an instance.
const char* KindText(int kind) {
  switch (kind) {
    case kRuzParamDouble: return "double";
    case kRuzParamInt: return "int";
    case kRuzParamEnum: return "enum";
    default: return "?";
  }
}

// Returns the text with its surrounding quotes, ready to paste into JSON. The loop variable is
// unsigned so that bytes from 0x80 up fail the c < 0x20 test and pass through unchanged, which
// keeps UTF-8 sequences whole; as negative chars they would be escaped.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string VersionText(int32_t v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d.%d.%d (0x%08X)", (v >> 16) & 0xFFFF, (v >> 8) & 0xFF, v & 0xFF,
                static_cast<uint32_t>(v));
  return buf;
}

void RunList(const HostContext& ctx) {
  std::string path = ctx.bundlePath();
  Registration reg = ReadRegistration(path);
  auto line = [](const char* key, const std::string& value) { std::printf("%-18s %s\n", key, value.c_str()); };
  line("bundle:", path);
  line("type:", FourCCText(reg.type));
  line("subtype:", FourCCText(reg.subtype));
  line("manufacturer:", FourCCText(reg.manufacturer));
  line("name:", reg.name);
  line("manufacturer name:", reg.manufacturerName);
  line("version:", reg.version);
  // Zero counts as "no number given", here and in the comparison with the plug-in's version below.
  if (reg.versionNumber) line("version number:", VersionText(reg.versionNumber));
  line("bundle id:", reg.bundleId);
  line("library:", reg.library);
  line("entry:", reg.entry);
  line("view entry:", reg.viewEntry);
  // Pushes the registration part out before the library is loaded, so it is already visible if one
  // of the next steps throws or crashes.
  std::fflush(stdout);

  // A listing is only worth something if a host could open what it lists.
  Bundle bundle(path);
  // Declared after the bundle, so it is destroyed first, while the bundle it was made from still
  // exists.
  Instance instance(bundle);
  RuzPluginInfo info = instance.pluginInfo();
  line("effect name:", info.effectName);
  line("maker:", info.makerName);
  line("channels:", info.channelIO);
  line("plug-in version:", VersionText(info.version));
  line("latency:", std::to_string(info.latency) + " samples");
  line("parameters:", std::to_string(info.numParams));
  line("state as chunk:", info.stateAsChunk ? "yes" : "no");
  line("MIDI:", info.doesMidi ? "yes" : "no");
  if (!reg.viewEntry.empty() && !bundle.viewEntry())
    std::fprintf(stderr, "warning: the library does not export the view entry %s\n", reg.viewEntry.c_str());
  // Disagreements between plug-in and registration are only warnings on standard error; the
  // function still returns normally and the listing on standard output keeps its form.
  if (info.uniqueID != reg.subtype || info.makerID != reg.manufacturer)
    std::fprintf(stderr, "warning: the plug-in reports the codes %s/%s, the registration %s/%s\n",
                 FourCCText(info.uniqueID).c_str(), FourCCText(info.makerID).c_str(), FourCCText(reg.subtype).c_str(),
                 FourCCText(reg.manufacturer).c_str());
  if (reg.versionNumber && info.version != reg.versionNumber)
    std::fprintf(stderr, "warning: the plug-in reports version %s, the registration %s\n",
                 VersionText(info.version).c_str(), VersionText(reg.versionNumber).c_str());
}

// Both output forms walk the same table. The instance stays alive throughout because the JSON form
// also asks it for the display text of each default value.
void RunParams(const HostContext& ctx, bool json) {
  Bundle bundle(ctx.bundlePath());
  Instance instance(bundle);
  ParamTable table = ParamTable::FromInstance(instance);
  if (json) {
    std::printf("[\n");
    for (const ParamDescription& p : table.all()) {
      const RuzParamInfo& i = p.info;
      std::printf("  {\"index\": %d, \"identifier\": %s, \"name\": %s, \"kind\": \"%s\", \"unit\": %s, ", p.index,
                  JsonString(ParamIdentifier(p.index)).c_str(), JsonString(i.name).c_str(), KindText(i.kind),
                  JsonString(i.label).c_str());
      std::printf("\"min\": %s, \"max\": %s, \"default\": %s, \"step\": %s, \"shape\": %s, \"precision\": %d, ",
                  FormatNumber(i.minValue).c_str(), FormatNumber(i.maxValue).c_str(),
                  FormatNumber(i.defaultValue).c_str(), FormatNumber(i.step).c_str(), FormatNumber(i.shape).c_str(),
                  i.displayPrecision);
      std::printf("\"defaultText\": %s, \"valueTexts\": [", JsonString(instance.valueText(p.index, i.defaultValue)).c_str());
      for (size_t v = 0; v < p.valueTexts.size(); ++v)
        std::printf("%s%s", v ? ", " : "", JsonString(p.valueTexts[v]).c_str());
      // The comma depends on the table being ordered by index without gaps: with three parameters,
      // 0 and 1 get one and 2 does not.
      std::printf("]}%s\n", p.index + 1 < table.size() ? "," : "");
    }
    std::printf("]\n");
    return;
  }
  std::printf("%5s  %-19s  %-18s  %-6s  %-4s  %8s  %8s  %8s  %s\n", "index", "identifier", "name", "kind", "unit",
              "min", "max", "default", "value texts");
  for (const ParamDescription& p : table.all()) {
    const RuzParamInfo& i = p.info;
    std::string texts;
    for (size_t v = 0; v < p.valueTexts.size(); ++v) texts += (v ? " | " : "") + p.valueTexts[v];
    std::printf("%5d  %-19s  %-18s  %-6s  %-4s  %8s  %8s  %8s  %s\n", p.index, ParamIdentifier(p.index), i.name,
                KindText(i.kind), i.label, FormatNumber(i.minValue).c_str(), FormatNumber(i.maxValue).c_str(),
                FormatNumber(i.defaultValue).c_str(), texts.c_str());
  }
}

}  // namespace

void AddVersionFlag(CLI::App& app, HostContext& ctx) {
  // Only the registration is read, as `list` reads it: the version a host
  // shows before it loads anything.
  app.set_version_flag(
      "--version",
      [&ctx]() -> std::string {
        const std::string host = std::string("ruzeruvodo-host ") + RUZ_HOST_VERSION;
        const std::string path = ctx.bundlePath();
        Registration reg;
        try {
          reg = ReadRegistration(path);
        } catch (const HostError& e) {
          // The exception replaces the returned string, so the host's own version is printed here
          // or it would be lost.
          std::printf("%s\n", host.c_str());
          struct stat st;
          // Separates a path that does not exist from a bundle that is there but whose
          // registration cannot be read.
          const bool found = ::stat(path.c_str(), &st) == 0;
          throw HostError(std::string(found ? "plug-in version unknown: " : "plug-in not found: ") + e.what());
        }
        std::string version = reg.version;
        if (version.empty() && reg.versionNumber) {
          version = VersionText(reg.versionNumber);
          // Keeps only the dotted part: "1.2.3 (0x00010203)" becomes "1.2.3".
          version.erase(version.find(' '));
        }
        if (version.empty()) version = "unknown";
        const std::string name = reg.name.empty() ? std::string() : reg.name + ", ";
        return host + "\nplug-in " + version + " (" + name + "bundle " + path + ")";
      },
      "print the host's version and the plug-in's (from the bundle's registration), and exit");
}

void AddListCommand(CLI::App& app, HostContext& ctx) {
  CLI::App* cmd = app.add_subcommand("list", "show what the bundle's registration says and check that it opens");
  cmd->callback([&ctx] { RunList(ctx); });
}

void AddParamsCommand(CLI::App& app, HostContext& ctx) {
  // CLI11 writes the flag during parsing, after this function has returned, so a local bool would
  // be gone by then. The callback's copy of the shared pointer keeps the target alive.
  auto json = std::make_shared<bool>(false);
  CLI::App* cmd = app.add_subcommand("params", "list the parameters as the host sees them through the entry");
  cmd->add_flag("--json", *json, "print JSON instead of a table");
  cmd->callback([&ctx, json] { RunParams(ctx, *json); });
}

}  // namespace host
