#pragma once
// The command-line application: options shared by every command, the
// commands themselves and the conversion of failures into one-line messages
// and exit codes (2 for usage, 1 for the rest).
#include <CLI/CLI.hpp>

#include <string>

namespace host {

struct HostContext {
  std::string bundleOption;  // --bundle
  std::string bundlePath() const;  // the option, RUZERUVODO_BUNDLE or beside the executable
};

void AddCommonOptions(CLI::App& app, HostContext& ctx);
// --version: after AddCommonOptions, so that --bundle is known when it runs.
void AddVersionFlag(CLI::App& app, HostContext& ctx);  // host/Commands.cpp
void AddListCommand(CLI::App& app, HostContext& ctx);
void AddParamsCommand(CLI::App& app, HostContext& ctx);
void AddRenderCommand(CLI::App& app, HostContext& ctx);
void AddEditorCommand(CLI::App& app, HostContext& ctx);  // host/EditorCommand.cpp
void AddPresetsCommand(CLI::App& app, HostContext& ctx);  // host/Presets.cpp

// Parses and runs; returns the exit code.
int RunApp(CLI::App& app, int argc, char** argv);

// "ruzeruvodo-host: error: <message>" on standard error.
void PrintError(const std::string& message);

}  // namespace host
