#pragma once
// The editor command: one instance, its editor opened offscreen through the
// bundle's view entry, settings and a script of user actions, then the
// window's pixels as PNG and what the editor showed and asked.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "host/App.h"

namespace host {

void AddEditorCommand(CLI::App& app, HostContext& ctx);

// One line of an action script split into words: blanks separate, double
// quotes group (with \" and \\ inside), '#' outside quotes starts a comment.
// Throws UsageError naming `where` for an unterminated quote.
std::vector<std::string> SplitScriptLine(const std::string& line, const std::string& where);

}  // namespace host
