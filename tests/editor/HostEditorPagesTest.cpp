// Pages through the host: which controls are shown after clicks on the tabs,
// the step buttons, the Split Gain switch and host automation of the time and
// filter modes; what the steppers and the Info button tell the host; and the
// Size knob's frame after its stepping changes with the window open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/editor/HostRun.h"

namespace {

using edhost::RunScript;

// What decides the shown controls.
struct PageState {
  // Choices count from 0, so qv 1 is QV2 and lfo 0 to 3 are TIME, PAN, FILTER and LEVEL. f2Mode is
  // one higher than the matching f1Mode because LINK takes 0. A state of all zeros describes the
  // editor as it first opens.
  int qv = 0, lfo = 0, timeMode = 0, split = 0, f1Mode = 0, f2Mode = 0;  // f2Mode 0: LINK
  int sync[4] = {0, 0, 0, 0};                                            // T, P, F, A; 0: HZ
};

// The positions shown for a state, from the layout's stacks.
std::set<int> Shown(const PageState& s) {
  // These positions, with the two ranges added below, stay visible in every state. Position 0, the
  // background, is left out here and in ShownInRun.
  std::set<int> shown = {1, 2, 3, 4, 74};
  for (int i = 8; i <= 21; ++i) shown.insert(i);   // tabs, steppers, meters, bottom bar, buttons
  for (int i = 76; i <= 88; ++i) shown.insert(i);  // main pop-ups, preset button, their remotes
  const int line1[] = {39, 41, 43, 44, 47, 56, 57}, line2[] = {38, 40, 42, 45, 46, 54, 55};
  for (int i : s.qv ? line2 : line1) shown.insert(i);
  // Position 48 needs both QV2 and Split Gain. On QV1 the switch changes nothing, so 49 stays.
  shown.insert(s.qv && s.split ? 48 : 49);
  // Positions 5, 6 and 7 take turns. The first two time modes show 6 on either line page; later
  // modes show 7 with its pop-up 75 on QV1, and 5 on QV2.
  if (s.timeMode <= 1) shown.insert(6);
  else if (s.qv == 0) shown.insert({7, 75});
  else shown.insert(5);
  // Undoes the offset for LINK. With f1Mode 4, an f2Mode of 0 follows to 4 and shows 52 and 53 on
  // QV2, while an f2Mode of 1 means mode 0 and shows 50 and 51.
  const int f2Eff = s.f2Mode == 0 ? s.f1Mode : s.f2Mode - 1;
  const int mode = s.qv ? f2Eff : s.f1Mode;
  if (mode <= 1) shown.insert({50, 51});
  else shown.insert({52, 53});
  // Each page is listed with its free-running rate knob, as in HZ mode; the sync step below swaps
  // that knob when needed.
  const std::vector<int> pages[4] = {{25, 35, 37, 58, 62, 65, 67, 89, 93, 100, 101},
                                     {24, 32, 34, 59, 66, 70, 71, 90, 94, 99, 102},
                                     {23, 29, 31, 60, 63, 68, 72, 91, 95, 98, 103},
                                     {22, 26, 28, 61, 64, 69, 73, 92, 96, 97, 104}};
  const int rateKnob[4] = {37, 34, 31, 28}, syncKnob[4] = {36, 33, 30, 27};
  for (int i : pages[s.lfo]) shown.insert(i);
  // Only the sync setting of the page in view matters. With FILTER shown and sync[2] = 2, position
  // 31 goes and 30 comes in.
  if (s.sync[s.lfo] != 0) {
    shown.erase(rateKnob[s.lfo]);
    shown.insert(syncKnob[s.lfo]);
  }
  return shown;
}

// Reads the visible positions from the host's listing in the form Shown returns, so the two sets
// compare directly. The index in the list is the stack position.
std::set<int> ShownInRun(const std::string& out) {
  std::set<int> shown;
  const std::vector<edhost::Control> list = edhost::Controls(out);
  for (size_t i = 1; i < list.size(); ++i)
    if (!list[i].hidden) shown.insert(static_cast<int>(i));
  return shown;
}

TEST(HostEditorPages, AfterConstructionTheDefaultPagesAreShown) {
  const edhost::HostRun r = RunScript("pages-fresh", "", "--controls");
  ASSERT_EQ(r.status, 0) << r.out;
  std::set<int> hidden;
  const std::vector<edhost::Control> list = edhost::Controls(r.out);
  ASSERT_EQ(list.size(), 105u);
  // Unlike ShownInRun this starts at 0, so a hidden background would also break the comparison.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].hidden) hidden.insert(static_cast<int>(i));
  // Written out by hand rather than derived from Shown, so a mistake in that model can't hide one
  // in the editor. The 50 entries leave 105 - 1 - 50 = 54 visible positions.
  const std::set<int> expected = {5,  7,  22, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 38, 40,
                                  42, 45, 46, 48, 52, 53, 54, 55, 59, 60, 61, 63, 64, 66, 68, 69, 70,
                                  71, 72, 73, 75, 90, 91, 92, 94, 95, 96, 97, 98, 99, 102, 103, 104};
  EXPECT_EQ(hidden, expected);
  EXPECT_EQ(list.size() - 1 - hidden.size(), 54u);
  EXPECT_EQ(ShownInRun(r.out), Shown(PageState{}));
  const std::vector<std::string> texts = edhost::Section(r.out, "texts shown:");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "15: default"), texts.end()) << r.out;
}

TEST(HostEditorPages, TabsButtonsAndModesShowTheirControls) {
  // Tabs: line pages in bands of 24 pixels from y = 33, oscillator pages in bands of 16 from y = 20.
  const std::string qv2 = "click 100 70\n", qv1 = "click 100 40\n", split = "click 130 95\n";
  // The y values fall inside the tab bands: (40 - 20) / 16 gives 1 for PAN, (58 - 20) / 16 gives 2
  // for FILTER and (75 - 20) / 16 gives 3 for LEVEL. For the line pages, (70 - 33) / 24 gives 1,
  // which is QV2.
  const std::string pan = "click 460 40\n", filter = "click 460 58\n", level = "click 460 75\n",
                    time = "click 460 25\n";
  const std::string lfoStep = "click 390 52\n", qvStep = "click 45 55\n";
  struct Row {
    const char* what;
    std::string script;
    PageState state;
  };
  // Leaves all sync settings at HZ; the tempo-locked case sets its own afterwards.
  auto state = [](int qv, int lfo, int timeMode, int split, int f1, int f2) {
    PageState s;
    s.qv = qv;
    s.lfo = lfo;
    s.timeMode = timeMode;
    s.split = split;
    s.f1Mode = f1;
    s.f2Mode = f2;
    return s;
  };
  PageState filterLocked = state(0, 2, 0, 0, 0, 0);
  // Index 2 is the FILTER page, the one this state shows. Shown only tests for a value other than
  // 0, so any tempo lock would give the same set.
  filterLocked.sync[2] = 2;
  // Modes are set both before and after a page click, because the page switch must apply the
  // current mode and a mode change must respect the current page.
  const Row rows[] = {
      {"QV2", qv2, state(1, 0, 0, 0, 0, 0)},
      {"QV2 with Split Gain", qv2 + split, state(1, 0, 0, 1, 0, 0)},
      {"QV1 with Split Gain", qv2 + split + qv1, state(0, 0, 0, 1, 0, 0)},
      {"DELAY I on QV1", "set \"Time Mode=DELAY I\"\n", state(0, 0, 2, 0, 0, 0)},
      {"DELAY I on QV2", "set \"Time Mode=DELAY I\"\n" + qv2, state(1, 0, 2, 0, 0, 0)},
      {"QV2, another delay mode, back to QV1", "set \"Time Mode=DELAY I\"\n" + qv2 + "set \"Time Mode=X-DELAY I\"\n" + qv1,
       state(0, 0, 5, 0, 0, 0)},
      {"QUOVAN II on QV2", qv2 + "set \"Time Mode=QUOVAN II\"\n", state(1, 0, 1, 0, 0, 0)},
      {"24db BP on QV1", "set \"Filter1 Mode=24db BP\"\nset \"Filter2 Mode=6db HP/LP\"\n", state(0, 0, 0, 0, 4, 1)},
      {"24db BP, QV2 on 6db", "set \"Filter1 Mode=24db BP\"\nset \"Filter2 Mode=6db HP/LP\"\n" + qv2,
       state(1, 0, 0, 0, 4, 1)},
      {"24db BP linked, QV2", "set \"Filter1 Mode=24db BP\"\n" + qv2, state(1, 0, 0, 0, 4, 0)},
      {"PAN", pan, state(0, 1, 0, 0, 0, 0)},
      {"FILTER", filter, state(0, 2, 0, 0, 0, 0)},
      {"LEVEL", level, state(0, 3, 0, 0, 0, 0)},
      {"back to TIME", level + time, state(0, 0, 0, 0, 0, 0)},
      {"FILTER tempo-locked", "set \"F-LFO Sync Mode=DOTTED\"\n" + filter, filterLocked},
      {"LFO step from TIME", lfoStep, state(0, 1, 0, 0, 0, 0)},
      {"LFO step from LEVEL", level + lfoStep, state(0, 0, 0, 0, 0, 0)},
      {"QV step twice", qvStep + qvStep, state(0, 0, 0, 0, 0, 0)},
      {"QV step with Split Gain", split + qvStep, state(1, 0, 0, 1, 0, 0)},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Every row starts a new host run with default settings, so no page or mode carries over from
    // the row before.
    const edhost::HostRun r = RunScript("pages" + std::to_string(n++), row.script, "--controls");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ShownInRun(r.out), Shown(row.state));
  }
}

TEST(HostEditorPages, StepButtonsWrapAndTellTheHostInfoOnlyAsksForThePage) {
  // Starts on the last page of both steppers, LEVEL (3) and QV2 (1), so a single click on each
  // must wrap to 0.
  const edhost::HostRun r = RunScript("steppers", "click 390 52\nclick 45 55\n",
                                      "--set \"LFO Page=LEVEL\" --set \"QV Page=QV2\" --controls --values");
  ASSERT_EQ(r.status, 0) << r.out;
  // One click must produce a complete gesture of begin, change and end, and the first gesture must
  // close before the second begins.
  EXPECT_EQ(edhost::Section(r.out, "host notifications:"),
            (std::vector<std::string>{"begin \"LFO Page\" (25, kLFOPagePU)", "change \"LFO Page\" (25, kLFOPagePU) 0",
                                      "end \"LFO Page\" (25, kLFOPagePU)", "begin \"QV Page\" (21, kQVswitch)",
                                      "change \"QV Page\" (21, kQVswitch) 0", "end \"QV Page\" (21, kQVswitch)"}));
  const auto values = edhost::Values(r.out);
  EXPECT_EQ(values.at("LFO Page"), "0");
  EXPECT_EQ(values.at("QV Page"), "0");
  const std::vector<edhost::Control> list = edhost::Controls(r.out);
  ASSERT_EQ(list.size(), 105u);
  // The tabs are separate controls from the step buttons, so they have to follow the parameter
  // when a stepper changes it.
  EXPECT_EQ(list[9].value, "0");   // the line page tabs show QV1
  EXPECT_EQ(list[10].value, "0");  // the oscillator tabs show TIME
  EXPECT_EQ(ShownInRun(r.out), Shown(PageState{}));

  // An untouched run is the reference for the final values: the Info click may ask for a page but
  // must not alter a parameter.
  const edhost::HostRun plain = RunScript("info0", "", "--values");
  const edhost::HostRun info = RunScript("info", "click 610 240\n", "--values");
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_EQ(edhost::Section(info.out, "requests:"),
            (std::vector<std::string>{std::string("open URL \"") + RUZ_MAKER_INFO_URL + "\"", "-> recorded"}));
  EXPECT_NE(info.out.find("host notifications: none"), std::string::npos) << info.out;
  EXPECT_EQ(edhost::Values(info.out), edhost::Values(plain.out));
}

// The Size knob's frame when Time Mode and Size Sync change its stepping while
// the window is open equals the frame drawn for the same settings from the start.
TEST(HostEditorPages, TheSizeKnobRedrawsWhenItsSteppingChanges) {
  struct Pair {
    // before holds the options the window opens with, script the changes made while it is open,
    // and same the options that reach those final settings from the start.
    std::string before, script, same;
  };
  const Pair pairs[] = {
      {"", "set \"Time Mode=DELAY I\"\nset \"Size Sync=STRAIGHT\"\ntick\n",
       "--set \"Time Mode=DELAY I\" --set \"Size Sync=STRAIGHT\""},
      {"--set \"Time Mode=DELAY I\" --set \"Size Sync=STRAIGHT\"", "set \"Time Mode=QUOVAN I\"\ntick\n",
       "--set \"Size Sync=STRAIGHT\""},
      {"--set \"Time Mode=DELAY I\" --set \"Size Sync=STRAIGHT\"", "set \"Size Sync=2/4\"\ntick\n",
       "--set \"Time Mode=DELAY I\" --set \"Size Sync=2/4\""},
  };
  int n = 0;
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.script);
    // Two passes first: the window's opening leaves controls with the
    // redraw-again flag dirty for one more pass, which would hide the fault.
    const std::string script = "tick\ntick\n" + p.script;
    const std::string events = edhost::Temp("size" + std::to_string(n) + ".txt");
    const std::string live = edhost::Temp("live" + std::to_string(n) + ".png");
    const std::string fresh = edhost::Temp("fresh" + std::to_string(n) + ".png");
    ++n;
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before the host reads it.
    std::ofstream(events) << script;
    const edhost::HostRun a = edhost::RunHost("editor --png '" + live + "' --events '" + events + "' " + p.before);
    const edhost::HostRun b = edhost::RunHost("editor --png '" + fresh + "' " + p.same);
    ASSERT_EQ(a.status, 0) << a.out;
    ASSERT_EQ(b.status, 0) << b.out;
    const std::vector<char> pa = edhost::ReadAll(live), pb = edhost::ReadAll(fresh);
    // Two files that both failed to load would compare equal, so an empty read has to fail by
    // itself.
    EXPECT_FALSE(pa.empty());
    // Compares the whole window's image byte for byte. EXPECT_TRUE keeps a mismatch from printing
    // the contents of both files.
    EXPECT_TRUE(pa == pb);
    std::remove(events.c_str());
    std::remove(live.c_str());
    std::remove(fresh.c_str());
  }
}

}  // namespace
