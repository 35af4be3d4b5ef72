#include "host/App.h"

#include <cstdio>

#include "host/Bundle.h"
#include "host/HostError.h"

namespace host {

std::string HostContext::bundlePath() const { return FindBundlePath(bundleOption); }

void PrintError(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "ruzeruvodo-host: error: %s\n", message.c_str());
}

void AddCommonOptions(CLI::App& app, HostContext& ctx) {
  app.add_option("--bundle", ctx.bundleOption,
                 "the plug-in bundle (default: $RUZERUVODO_BUNDLE, else RUZERUvodo.component beside the host's folder)")
      ->type_name("PATH");
  // --bundle may also follow the command name.
  app.fallthrough();
  app.require_subcommand(1);
}

int RunApp(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
    return kExitOk;
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string msg = e.what();
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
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
