// The display line through the host, one run per row: settings as host
// automation, a press on a knob, more automation, then the line's text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/editor/HostRun.h"
#include "tests/editor/TextTable.h"

namespace {

std::string SetLines(const edtext::Settings& settings) {
  std::string s;
  for (const auto& [idx, v] : settings) {
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", v);
    s += "set " + std::to_string(idx) + "=" + number + "\n";
  }
  return s;
}

// The text of the display line, control 16.
std::string DisplayLine(const std::string& out) {
  for (const std::string& line : edhost::Section(out, "texts shown:"))
    if (line.rfind("16: ", 0) == 0) return line.substr(4);
  return "(no display line)";
}

TEST(HostEditorText, TheDisplayLineShowsTheLastTouchedParameter) {
  int n = 0;
  for (const edtext::TextRow& row : edtext::TextRows()) {
    SCOPED_TRACE(row.what);
    std::string script = SetLines(row.before);
    if (row.press.x >= 0) script += "click " + std::to_string(row.press.x) + " " + std::to_string(row.press.y) + "\n";
    script += SetLines(row.after);
    const edhost::HostRun r = edhost::RunScript("text" + std::to_string(n++), script);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(DisplayLine(r.out), row.text) << script;
  }
}

}  // namespace
