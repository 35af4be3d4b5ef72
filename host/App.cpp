/*
 * Runs the CLI11 parser and turns whatever it throws into a message on standard error and an exit
 * code. RunApp sorts the exceptions by type and gets the wording for unknown arguments and
 * unconvertible values from two helpers, which inspect the parser's state after the failure. These
 * helpers list valid options or commands from the registered ones, so new commands appear in the
 * messages without changes here.
 */
#include "host/App.h"

#include <cstdio>

#include "host/Bundle.h"
#include "host/HostError.h"

namespace host {

std::string HostContext::bundlePath() const { return FindBundlePath(bundleOption); }

void PrintError(const std::string& message) {
  // Flushing first keeps earlier normal output ahead of the error when both streams go to the same
  // place.
  std::fflush(stdout);
  std::fprintf(stderr, "ruzeruvodo-host: error: %s\n", message.c_str());
}

// Call this before adding commands: CLI11 subcommands copy the fallthrough setting from their
// parent when they are created.
void AddCommonOptions(CLI::App& app, HostContext& ctx) {
  app.add_option("--bundle", ctx.bundleOption,
                 "the plug-in bundle (default: $RUZERUVODO_BUNDLE, else RUZERUvodo.component beside the host's folder)")
      ->type_name("PATH");
  // --bundle may also follow the command name.
  app.fallthrough();
  app.require_subcommand(1);
}

namespace {

// "unknown option '--foo' for render; valid: --in, --signal, ..." or the list of commands.
std::string UnexpectedArgumentsText(CLI::App& app, const CLI::ExtrasError& e) {
  // Without an argument this returns just the commands found on the command line; the call with {}
  // further down returns all registered ones.
  std::vector<CLI::App*> subs = app.get_subcommands();
  CLI::App* cmd = subs.empty() ? nullptr : subs.back();
  // Leftovers may be held by the command or by the application, so the command is asked first.
  std::vector<std::string> extras = cmd ? cmd->remaining() : std::vector<std::string>();
  if (extras.empty()) extras = app.remaining();
  std::string first = extras.empty() ? std::string() : extras.front();
  if (first.empty()) return std::string(e.what()) + " (see --help)";

  std::string valid;
  auto add = [&](const std::string& s) { valid += (valid.empty() ? "" : ", ") + s; };
  // A word without a leading dash after a command is a stray argument, for which a list of options
  // would not help.
  if (!cmd || first[0] != '-') {
    if (!cmd) {
      for (const CLI::App* sub : app.get_subcommands({})) add(sub->get_name());
      return (first[0] == '-' ? "unknown option '" : "unknown command '") + first + "'; valid commands: " + valid;
    }
    return "unexpected argument '" + first + "' for " + cmd->get_name() + " (see " + cmd->get_name() + " --help)";
  }
  for (const CLI::Option* opt : cmd->get_options()) add(opt->get_name());
  for (const CLI::Option* opt : app.get_options())
    if (opt->get_name() != "--help") add(opt->get_name());
  return "unknown option '" + first + "' for " + cmd->get_name() + "; valid: " + valid;
}

// "--seconds cannot be 'abc'; valid: S, length of a built-in signal ..." for
// a value CLI11 could not convert, or "" when the message names no option.
std::string ConversionText(CLI::App& app, const CLI::ConversionError& e) {
  // Relies on CLI11's wording: "Could not convert: --seconds = abc" splits into the name --seconds
  // and the value abc. With any other wording the result is empty and RunApp prints the library's
  // own text.
  const std::string prefix = "Could not convert: ";
  std::string msg = e.what();
  size_t eq = msg.find(" = ");
  if (msg.rfind(prefix, 0) != 0 || eq == std::string::npos) return {};
  std::string name = msg.substr(prefix.size(), eq - prefix.size()), value = msg.substr(eq + 3);
  std::vector<CLI::App*> subs = app.get_subcommands();
  // The command's own option is preferred, then one shared by the application.
  const CLI::Option* opt = subs.empty() ? nullptr : subs.back()->get_option_no_throw(name);
  if (!opt) opt = app.get_option_no_throw(name);
  if (!opt) return {};
  return name + " cannot be '" + value + "'; valid: " + opt->get_type_name() + ", " + opt->get_description();
}

}  // namespace

// The order of the handlers matters: help requests, ExtrasError and ConversionError all derive
// from ParseError, and bad_alloc from std::exception, so the general types must come later. CLI11
// runs callbacks inside parse, so exceptions thrown by a callback are handled here too.
int RunApp(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
    return kExitOk;
  } catch (const CLI::CallForHelp& e) {
    // For a help request CLI11's exit prints the help text and returns 0, so this isn't reported
    // as an error.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ExtrasError& e) {
    PrintError(UnexpectedArgumentsText(app, e));
    return kExitUsage;
  } catch (const CLI::ConversionError& e) {
    std::string text = ConversionText(app, e);
    PrintError(text.empty() ? std::string(e.what()) + " (see --help)" : text);
    return kExitUsage;
  } catch (const CLI::ParseError& e) {
    // A required-argument error with no command parsed means that the command itself is missing.
    // Any leftover word is probably a mistyped command or option, so it is named in the message.
    if (app.get_subcommands().empty() && dynamic_cast<const CLI::RequiredError*>(&e)) {
      std::string commands;
      for (const CLI::App* sub : app.get_subcommands({})) commands += (commands.empty() ? "" : ", ") + sub->get_name();
      std::vector<std::string> extras = app.remaining();
      if (extras.empty())
        PrintError("a command is required: " + commands + " (see --help)");
      else if (extras.front()[0] == '-')
        PrintError("unknown option '" + extras.front() + "'; valid: --bundle, --help, then a command: " + commands);
      else
        PrintError("unknown command '" + extras.front() + "'; valid commands: " + commands);
      return kExitUsage;
    }
    std::string msg = e.what();
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    // Line breaks inside the library's message become blanks to keep the error on one line.
    for (char& c : msg)
      if (c == '\n') c = ' ';
    PrintError(msg + " (see --help)");
    return kExitUsage;
  } catch (const HostError& e) {
    PrintError(e.what());
    return e.exitCode();
  } catch (const std::bad_alloc&) {
    PrintError("out of memory");
    return kExitFailure;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return kExitFailure;
  }
}

}  // namespace host
