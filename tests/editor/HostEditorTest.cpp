// The plug-in's editor through the host's editor command, as a user drives
// it: the controls it lists, knob gestures and what the host hears of them,
// fractional values from the host, and the menus that clicks open.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/editor/HostRun.h"

namespace {

using edhost::RunHost;
using edhost::Temp;

struct Control {
  int l = 0, t = 0, r = 0, b = 0, param = 0;
  bool hidden = false;
  std::string value;
};

// The lines of a section of the output ("controls:", "values:", ...), each without its indent.
std::vector<std::string> Section(const std::string& out, const std::string& title) {
  std::vector<std::string> lines;
  const size_t at = out.find("\n" + title + "\n");
  if (at == std::string::npos) return lines;
  std::istringstream in(out.substr(at + title.size() + 2));
  std::string line;
  while (std::getline(in, line) && line.rfind("  ", 0) == 0) lines.push_back(line.substr(2));
  return lines;
}

std::vector<Control> Controls(const std::string& out) {
  std::vector<Control> list;
  for (const std::string& line : Section(out, "controls:")) {
    Control c;
    int i = 0;
    char value[64] = {0};
    if (std::sscanf(line.c_str(), "%d: (%d, %d, %d, %d) param %d", &i, &c.l, &c.t, &c.r, &c.b, &c.param) != 6)
      continue;
    c.hidden = line.find(" hidden") != std::string::npos;
    const size_t v = line.rfind(" value ");
    if (v != std::string::npos && std::sscanf(line.c_str() + v, " value %63s", value) == 1) c.value = value;
    list.push_back(c);
  }
  return list;
}

// "Decay" -> the text of its final value.
std::map<std::string, std::string> Values(const std::string& out) {
  std::map<std::string, std::string> values;
  for (const std::string& line : Section(out, "values:")) {
    const size_t q = line.find('"', 1), eq = line.find(" = ");
    if (line.empty() || line[0] != '"' || q == std::string::npos || eq == std::string::npos) continue;
    values[line.substr(1, q - 1)] = line.substr(eq + 3);
  }
  return values;
}

// Runs the editor command with a script (one action per line) and extra options.
edhost::HostRun RunScript(const std::string& name, const std::string& script, const std::string& options = "") {
  const std::string events = Temp(name + ".txt"), png = Temp(name + ".png");
  std::ofstream(events) << script;
  edhost::HostRun r = RunHost("editor --png '" + png + "' --events '" + events + "' " + options);
  std::remove(events.c_str());
  std::remove(png.c_str());
  return r;
}

TEST(HostEditorControls, AFreshEditorListsItsControlsInStackOrder) {
  const edhost::HostRun r = RunScript("fresh", "", "--controls");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("warning: editor"), std::string::npos) << r.out;  // every bitmap found
  const std::vector<Control> list = Controls(r.out);
  ASSERT_EQ(list.size(), 105u) << r.out;
  struct { int pos, l, t, r, b, param; const char* value; } cases[] = {
      {0, 0, 0, 722, 324, -1, "0"},                     // background
      {1, 427, 91, 483, 157, 6, "0.65"},                // Mix
      {5, 123, 192, 173, 212, 39, "0"},                 // Latency Correction
      {7, 123, 192, 173, 212, 28, "0"},                 // Size Sync display
      {16, 135, 297, 390, 310, -1, "0"},                // value display
      {39, 181, 110, 325, 254, 5, "0.65"},              // Decay
      {44, 386, 156, 476, 176, 40, "0.5"},              // Pan 1
      {47, 36, 193, 108, 275, 7, "0.49403114869018117"},  // Size
      {57, 427, 188, 483, 254, 1, "0.4"},               // F1 P1
      {75, 123, 192, 173, 212, 28, "0"},                // Size Sync pop-up
      {76, 514, 33, 624, 53, 10, "0"},                  // Time Mode pop-up
      {82, 430, 297, 660, 310, -1, "0"},                // preset menu button
      {83, 514, 33, 624, 53, -1, "0"},                  // Time Mode remote
      {100, 327, 42, 381, 62, -1, "0"},                 // T-LFO Targets remote
      {104, 327, 21, 381, 41, -1, "0"},                 // A-LFO Wave remote
  };
  for (const auto& c : cases) {
    const Control& got = list[static_cast<size_t>(c.pos)];
    EXPECT_EQ(got.l, c.l) << c.pos;
    EXPECT_EQ(got.t, c.t) << c.pos;
    EXPECT_EQ(got.r, c.r) << c.pos;
    EXPECT_EQ(got.b, c.b) << c.pos;
    EXPECT_EQ(got.param, c.param) << c.pos;
    EXPECT_EQ(got.value, c.value) << c.pos;
  }
}

TEST(HostEditorControls, KnobGesturesReachTheHostAndKeepExactValues) {
  const edhost::HostRun r = RunScript("decay", "press 253 150\ndrag 253 130\nrelease 253 130\n", "--values");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Section(r.out, "host notifications:"),
            (std::vector<std::string>{"begin \"Decay\" (5, kDecay)", "change \"Decay\" (5, kDecay) 0.65",
                                      "change \"Decay\" (5, kDecay) 0.7194444444444444", "end \"Decay\" (5, kDecay)"}));
  EXPECT_EQ(Values(r.out)["Decay"], "71.94444");

  const edhost::HostRun back = RunScript("decay2", "press 253 150\ndrag 253 130\nrelease 253 130\n"
                                                   "double-click 253 150\nclick 72 120\n", "--values");
  ASSERT_EQ(back.status, 0) << back.out;
  EXPECT_EQ(Values(back.out)["Decay"], "65");
  EXPECT_EQ(Values(back.out)["Gain"], "0");  // not -3.55e-15 after a trip through the knob's position
}

TEST(HostEditorControls, AFractionalValueShowsAndComesBackAsTheValueItActsAs) {
  const edhost::HostRun r = RunScript("fraction", "set \"Time Mode=2.7\"\nmenu-dismiss\nclick 569 43\n", "--values");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("  2 [x] \"DELAY I\"\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[x] \"DELAY II\""), std::string::npos) << r.out;
  EXPECT_EQ(Values(r.out)["Time Mode"], "2");
}

TEST(HostEditorControls, ClicksOpenThePresetMenuAndTheSizeSyncList) {
  const edhost::HostRun r =
      RunScript("menus", "click 545 303\nclick 431 298\nset \"Time Mode=DELAY I\"\nclick 148 202\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> requests = Section(r.out, "requests:");
  size_t preset = 0;
  for (const std::string& line : requests) preset += line == "menu at (430, 297, 660, 310)";
  EXPECT_EQ(preset, 2u) << r.out;
  EXPECT_NE(r.out.find("  menu at (123, 192, 173, 212)\n    0 [x] \"1/4\"\n    1 [ ] \"2/4\""), std::string::npos)
      << r.out;
  const std::vector<std::string> notes = Section(r.out, "host notifications:");
  ASSERT_GE(notes.size(), 2u) << r.out;
  EXPECT_EQ(notes.front(), "begin \"Size Sync\" (28, kSizeSyncPU)");
  EXPECT_EQ(notes.back(), "end \"Size Sync\" (28, kSizeSyncPU)");
}

}  // namespace
