// Stepping through the presets, the menu's check mark, the names presets are
// shown under, and activation: at once while the audio is idle, at the bottom
// of the fade-out while it runs, under the lock and without allocating there.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "editor/RUZERUvodo_ctrls.h"
#include "tests/presets/PresetTree.h"
#include "tests/support/EntryInstance.h"

namespace {

using ruztest::AllocationCounter;
using ruztest::PresetText;
using ruztest::PresetTree;
using ruztest::Stereo;

// A preset whose Gain says which one it is.
std::string Tagged(int tag) { return PresetText({{kGain, std::to_string(-tag) + ".000000"}}); }

struct StepCase {
  const char* what;
  int user, factory;  // presets directly in each tree (0: an empty tree)
  int from, direction, to;
};

using PresetSteps = PresetTree;

TEST_F(PresetSteps, ArrowsSkipTheFactoryTitleAndWrap) {
  const StepCase cases[] = {
      {"next from nothing chosen", 3, 2, 0, 1, 1},
      {"next over the factory title", 3, 2, 3, 1, 5},
      {"next past the end", 3, 2, 6, 1, 1},
      {"previous over the factory title", 3, 2, 5, -1, 3},
      {"previous below the first", 3, 2, 1, -1, 6},
      {"empty user tree: next from nothing", 0, 3, 0, 1, 2},
      {"empty user tree: next past the end", 0, 3, 4, 1, 2},
      {"empty user tree: previous below the first", 0, 3, 2, -1, 4},
      {"empty factory tree: next past the end", 3, 0, 3, 1, 1},
      {"empty factory tree: previous below the first", 3, 0, 1, -1, 3},
      {"a stale index past the list wraps", 3, 2, 9, 1, 1},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Folder("User Presets");
    Folder("Factory Presets");
    // Tags by flat index: the order within a tree is the listing's.
    for (int i = 0; i < c.user; ++i) File("User Presets/u" + std::to_string(i) + ".txt", "");
    for (int i = 0; i < c.factory; ++i) File("Factory Presets/f" + std::to_string(i) + ".txt", "");
    auto p = Open();
    for (int k = 1; k < (*p)->mNumPresets; ++k)
      if (k != (*p)->mFactoryTitleIndex)
        File((k < (*p)->mFactoryTitleIndex ? "User Presets/" : "Factory Presets/") + (*p)->mPresetFiles[k], Tagged(k));
    (*p)->mCurrentPreset = c.from;
    if (c.direction > 0) (*p)->IncPreset();
    else (*p)->DecPreset();
    EXPECT_EQ((*p)->mCurrentPreset, c.to);
    // Idle audio: read and activated at once.
    EXPECT_EQ((*p)->GetParam(kGain)->Value(), -c.to);
    EXPECT_EQ((*p)->mGain, std::exp(0.1151292546497 * -c.to));
    EXPECT_EQ((*p)->mPresetName.Get(), (*p)->mPresetFiles[c.to].substr(0, 2));
    EXPECT_FALSE((*p)->mPresetPending);
  }
}

TEST_F(PresetSteps, NothingListedReadsNothing) {
  auto p = Open();
  (*p).Set(kGain, -3);
  (*p)->IncPreset();
  (*p)->DecPreset();
  EXPECT_EQ((*p)->GetParam(kGain)->Value(), -3.0);
  EXPECT_STREQ((*p)->mPresetName.Get(), "default");
  EXPECT_FALSE((*p)->mPresetPending);
}

// The one check mark moves between the root menu and a sub-menu.
TEST_F(PresetSteps, CheckMarkInASubMenu) {
  for (int i = 0; i < 4; ++i) Preset("User Presets/u" + std::to_string(i) + ".txt");
  Preset("Factory Presets/Pads/P1.txt");
  Preset("Factory Presets/Pads/P2.txt");
  auto p = Open();
  ASSERT_EQ((*p)->mFolderFirst, std::vector<int>{6});
  const IPresetMenu& menu = *(*p)->mPresetMenu;
  auto checked = [](const IPopupMenu& m) {
    int n = 0;
    for (int i = 0; i < m.GetNItems(); ++i) n += m.IsItemChecked(i) ? 1 : 0;
    return n;
  };
  (*p)->mCurrentPreset = 6;
  (*p)->IncPreset();
  ASSERT_EQ((*p)->mCurrentPreset, 7);
  EXPECT_EQ((*p)->mCurrentFolder, 0);
  EXPECT_TRUE(menu.mSubMenus[0].IsItemChecked(1));
  EXPECT_EQ(checked(menu.mSubMenus[0]), 1);
  EXPECT_EQ(checked(menu.mMenu), 0);
  EXPECT_EQ(menu.mChosenIndex, 7);
  EXPECT_EQ(menu.mChosenFolder, 0);

  (*p)->mCurrentPreset = 5;
  (*p)->DecPreset();  // the last user preset, root item 4
  EXPECT_EQ((*p)->mCurrentPreset, 4);
  EXPECT_TRUE(menu.mMenu.IsItemChecked(4));
  EXPECT_EQ(checked(menu.mMenu), 1);
  EXPECT_EQ(checked(menu.mSubMenus[0]), 0);
}

// Names are cut to 38 bytes, never inside a UTF-8 character.
TEST_F(PresetSteps, NameLengths) {
  const struct {
    std::string file, name;
  } cases[] = {
      {std::string(45, 'a') + ".txt", std::string(38, 'a')},
      {std::string(38, 'b') + ".txt", std::string(38, 'b')},
      {std::string(37, 'c') + "\xC3\xA9" + "dd.txt", std::string(37, 'c')},
      {"Big.Room.txt", "Big.Room"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Preset("User Presets/" + c.file);
    auto p = Open();
    (*p)->IncPreset();
    EXPECT_EQ((*p)->mPresetName.Get(), c.name);
  }
}

// With no pop-up choice (dismissed, or no editor) the menu reads nothing: the
// edits since the last preset stay.
TEST_F(PresetSteps, DismissedMenuKeepsEdits) {
  File("User Presets/A.txt", Tagged(1));
  auto p = Open();
  (*p)->IncPreset();
  ASSERT_EQ((*p)->GetParam(kGain)->Value(), -1.0);
  (*p).Set(kGain, -9);
  (*p)->DoPresetMenu();
  EXPECT_EQ((*p)->GetParam(kGain)->Value(), -9.0);
  EXPECT_FALSE((*p)->mPresetPending);
  (*p)->mPresetMenu = nullptr;
  (*p)->DoPresetMenu();
  EXPECT_EQ((*p)->GetParam(kGain)->Value(), -9.0);
}

// ---- activation ----

class PresetActivation : public PresetTree {
protected:
  void SetUp() override {
    PresetTree::SetUp();
    File("User Presets/A.txt", PresetText({{kGain, "-1.000000"}, {kMix, "20.000000"}}));
    File("User Presets/B.txt", PresetText({{kGain, "-2.000000"}, {kMix, "30.000000"}}));
    mPlug = Open();
    mA = (*mPlug)->mPresetFiles[1] == "A.txt" ? 1 : 2;
    mB = 3 - mA;
  }
  // Audio running: half a second of blocks, the fade-in long done.
  void Run() {
    mPlug->Render(Stereo(22050), 512);
    ASSERT_FALSE((*mPlug)->mFadingIn);
    mStartGain = (*mPlug)->mFadeGain;
  }
  // Samples until the fade-out that starts at the next sample reaches its bottom.
  int SamplesToBottom() const {
    const double step = 1.0 / (0.02 * 44100.0);
    double g = mStartGain;
    int k = 0;
    do {
      g = g - step;
      ++k;
    } while (g > 0.0);
    return k;
  }
  void RenderSamples(int n) {
    double l = 0, r = 0;
    for (int i = 0; i < n; ++i) {
      const double z = 0.0;
      mPlug->RenderBlock(&z, &z, &l, &r, 1);
    }
  }
  std::unique_ptr<ruztest::Plug> mPlug;
  int mA = 1, mB = 2;
  double mStartGain = 1.0;  // where the fade-in ended
};

// Before the first block the audio counts as idle whatever the clock says;
// afterwards it is idle once the clock has run half the sample rate in ticks.
TEST_F(PresetActivation, IdleBeforeTheFirstBlock) {
  RUZERUvodo& p = **mPlug;
  EXPECT_TRUE(p.AudioIdle(0.0));
  Run();
  const double stamp = p.mLastProcessClock;
  EXPECT_FALSE(p.AudioIdle(stamp + 22050.0));
  EXPECT_TRUE(p.AudioIdle(stamp + 22051.0));
}

TEST_F(PresetActivation, RunningAudioChangesAtTheFadesBottom) {
  RUZERUvodo& p = **mPlug;
  Run();
  p.mCurrentPreset = mA;
  ASSERT_TRUE(p.SetMenuCheck());
  // Read but not active: the parameters hold it, the engine and name do not.
  EXPECT_TRUE(p.mPresetPending);
  EXPECT_EQ(p.GetParam(kGain)->Value(), -1.0);
  EXPECT_EQ(p.mGain, 1.0);
  EXPECT_STREQ(p.mPresetName.Get(), "default");
  const int bottom = SamplesToBottom();
  RenderSamples(bottom - 1);
  EXPECT_TRUE(p.mPresetPending);
  EXPECT_EQ(p.mGain, 1.0);
  RenderSamples(1);
  EXPECT_FALSE(p.mPresetPending);
  EXPECT_EQ(p.mGain, std::exp(0.1151292546497 * -1.0));
  EXPECT_EQ(p.mWet, 0.2);
  EXPECT_STREQ(p.mPresetName.Get(), "A");
}

// A second choice before the bottom: its values and its name are activated.
TEST_F(PresetActivation, SecondChoiceBeforeTheBottom) {
  RUZERUvodo& p = **mPlug;
  Run();
  p.mCurrentPreset = mA;
  p.SetMenuCheck();
  RenderSamples(100);
  p.mCurrentPreset = mB;
  p.SetMenuCheck();
  RenderSamples(SamplesToBottom());
  EXPECT_FALSE(p.mPresetPending);
  EXPECT_EQ(p.mGain, std::exp(0.1151292546497 * -2.0));
  EXPECT_STREQ(p.mPresetName.Get(), "B");
}

// The name activated is the one read with the values, not whatever the current
// index names by then (a rescan or a failed read may have moved it).
TEST_F(PresetActivation, NameComesWithTheValues) {
  RUZERUvodo& p = **mPlug;
  Run();
  ASSERT_TRUE(p.ReadPreset(mA, -1));
  p.mCurrentPreset = mB;
  ASSERT_TRUE(p.ActivatePreset());
  EXPECT_STREQ(p.mPresetName.Get(), "A");
  EXPECT_EQ(p.mGain, std::exp(0.1151292546497 * -1.0));
}

// The activation at the fade's bottom, with a value text to compose, makes
// no allocation on the render thread.
TEST_F(PresetActivation, BottomActivationAllocatesNothing) {
  RUZERUvodo& p = **mPlug;
  Run();
  p.mLastTouchedParam = kMix;
  p.mCurrentPreset = mB;
  p.SetMenuCheck();
  ASSERT_TRUE(p.mPresetPending);
  long count = 0;
  {
    AllocationCounter counter;
    RenderSamples(SamplesToBottom() + 10);
    count = counter.Count();
  }
  EXPECT_FALSE(p.mPresetPending);
  EXPECT_STREQ(p.mValueTextBuf, "MIX: 30% wet  70% dry");
  EXPECT_EQ(count, 0);
}

// Presets chosen on the main thread while a render thread runs: every
// activation happens once, on either thread, and the last choice wins.
TEST_F(PresetActivation, WithARenderThread) {
  RUZERUvodo& p = **mPlug;
  std::atomic<bool> stop{false};
  std::thread render([&] {
    Stereo block(64), out(64);
    while (!stop.load()) mPlug->RenderBlock(block.l.data(), block.r.data(), out.l.data(), out.r.data(), 64);
  });
  for (int i = 0; i < 200; ++i) {
    p.IncPreset();
    std::this_thread::yield();
  }
  while (p.mPresetPending) std::this_thread::yield();
  stop = true;
  render.join();
  const int last = p.mCurrentPreset;
  EXPECT_EQ(p.GetParam(kGain)->Value(), last == mA ? -1.0 : -2.0);
  EXPECT_STREQ(p.mPresetName.Get(), last == mA ? "A" : "B");
  EXPECT_EQ(p.mGain, std::exp(0.1151292546497 * (last == mA ? -1.0 : -2.0)));
}

// A host restores its state while a chosen preset still waits for the fade's
// bottom: the restored state is all that counts, there and in the next save.
// Through the module's entry, as a host does it.
TEST_F(PresetSteps, RestoreCancelsAPendingPreset) {
  File("User Presets/Loud.txt", PresetText({{kGain, "9.000000"}, {kMix, "80.000000"}}));
  ruztest::EntryInstance entry;
  ASSERT_EQ(entry.call(kCompSetMaxFramesSelect, {512}), kCompNoErr);
  ASSERT_EQ(entry.call(kCompInitializeSelect, {}), kCompNoErr);
  ASSERT_EQ(entry.setParameter(kGain, -3.0f), kCompNoErr);
  const std::vector<uint8_t> saved = entry.getState();
  ASSERT_FALSE(saved.empty());
  const float mix = entry.getParameter(kMix);

  std::vector<double> inL(512, 0.1), inR(512, -0.1), outL(512), outR(512);
  const double* in[2] = {inL.data(), inR.data()};
  double* out[2] = {outL.data(), outR.data()};
  auto render = [&](int frames) {
    for (int done = 0; done < frames; done += 512) ASSERT_EQ(entry.render(in, out, 512, nullptr), kCompNoErr);
  };
  auto status = [&] {
    RuzPresetStatus s{};
    EXPECT_EQ(entry.call(kCompGetPresetStatusSelect, {reinterpret_cast<intptr_t>(&s)}), kCompNoErr);
    return s;
  };
  render(22050);  // the audio runs, its fade-in long done
  ASSERT_EQ(entry.call(kCompChoosePresetSelect, {1}), kCompNoErr);
  ASSERT_EQ(status().pending, 1) << "the audio counted as idle: nothing waits for the fade";
  ASSERT_EQ(entry.setState(saved), kCompNoErr);
  render(4096);  // well past the 20 ms fade's bottom

  const RuzPresetStatus after = status();
  EXPECT_EQ(after.pending, 0);
  EXPECT_STREQ(after.name, "default");
  EXPECT_EQ(entry.getParameter(kGain), -3.0f);
  EXPECT_EQ(entry.getParameter(kMix), mix);
  EXPECT_EQ(entry.getState(), saved);
}

}  // namespace

namespace {

// The entry's preset calls refuse malformed calls and report what was read.
TEST_F(PresetSteps, EntryCalls) {
  File("User Presets/A.txt", Tagged(1));
  File("User Presets/Bad.txt", "not a preset");
  auto p = Open();
  auto call = [&](int32_t what, std::initializer_list<intptr_t> args) { return p->Call(what, args); };
  RuzPresetEntry entry{};
  RuzPresetStatus status{};
  EXPECT_EQ(call(kCompGetPresetEntrySelect, {0, 0}), kCompErrParam);
  EXPECT_EQ(call(kCompGetPresetEntrySelect, {99, reinterpret_cast<intptr_t>(&entry)}), kCompErrInvalidParameter);
  EXPECT_EQ(call(kCompStepPresetSelect, {0}), kCompErrParam);
  EXPECT_EQ(call(kCompSavePresetSelect, {0}), kCompErrParam);
  EXPECT_EQ(call(kCompGetPresetStatusSelect, {}), kCompErrParam);
  EXPECT_EQ(call(kCompGetPresetFailureSelect, {0}), kCompErrParam);
  const int a = (*p)->mPresetFiles[1] == "A.txt" ? 1 : 2;
  EXPECT_EQ(call(kCompChoosePresetSelect, {3 - a}), kCompErrInvalidPropertyValue);
  RuzPresetFailure failure{};
  ASSERT_EQ(call(kCompGetPresetFailureSelect, {reinterpret_cast<intptr_t>(&failure)}), kCompNoErr);
  EXPECT_EQ(failure.path, (Root() / "User Presets/Bad.txt").string());
  EXPECT_STREQ(failure.reason, "not a preset file: it does not begin with RUZERUvodo_Preset");
  EXPECT_EQ(call(kCompChoosePresetSelect, {a}), kCompNoErr);
  ASSERT_EQ(call(kCompGetPresetFailureSelect, {reinterpret_cast<intptr_t>(&failure)}), kCompNoErr);
  EXPECT_STREQ(failure.reason, "");  // a read that worked leaves no reason behind
  ASSERT_EQ(call(kCompGetPresetStatusSelect, {reinterpret_cast<intptr_t>(&status)}), kCompNoErr);
  EXPECT_EQ(status.current, a);
  EXPECT_EQ(status.numEntries, 4);
  EXPECT_STREQ(status.name, "A");
  ASSERT_EQ(call(kCompGetPresetEntrySelect, {3, reinterpret_cast<intptr_t>(&entry)}), kCompNoErr);
  EXPECT_EQ(entry.kind, kRuzPresetTitle);
  EXPECT_STREQ(entry.name, "-- Factory Presets --");
}

}  // namespace

namespace {

// The editor's paths: a choice in a sub-menu loads that preset; a dismissed
// menu reads nothing, so edits made since stay.
TEST_F(PresetSteps, MenuChoiceAndDismissal) {
  File("User Presets/A.txt", Tagged(1));
  File("User Presets/Pads/P1.txt", Tagged(2));
  File("User Presets/Pads/P2.txt", Tagged(3));
  auto p = Open();
  IGraphics& g = OpenWindow(*p);
  g.QueueMenuAnswer({"Pads", "P2"});
  (*p)->DoPresetMenu();
  const int f = (*p)->FindPresetDir((*p)->mCurrentPreset);
  ASSERT_EQ(f, 0);
  EXPECT_EQ((*p)->mPresetFiles[(*p)->mCurrentPreset], "P2.txt");
  EXPECT_EQ((*p)->mCurrentFolder, 0);
  EXPECT_EQ((*p)->GetParam(kGain)->Value(), -3.0);
  EXPECT_STREQ((*p)->mPresetName.Get(), "P2");

  (*p).Set(kGain, -9);
  g.QueueMenuDismiss();
  (*p)->DoPresetMenu();
  EXPECT_EQ((*p)->GetParam(kGain)->Value(), -9.0);
  EXPECT_EQ((*p)->mPresetFiles[(*p)->mCurrentPreset], "P2.txt");
}

// The Save button: the panel opens on the user folder with "NewPreset" and
// "txt"; a confirmed path is written, listed, selected and loaded; a cancel
// changes nothing.
TEST_F(PresetSteps, SaveButton) {
  Folder("User Presets");
  auto p = Open();
  IGraphics& g = OpenWindow(*p);
  (*p).Set(kGain, -7.5);
  const auto path = Root() / "User Presets/Saved.txt";
  g.QueueFileAnswer(path.c_str());
  (*p)->SavePreset();
  ASSERT_FALSE(g.GetRequests().empty());
  const std::string shown = g.GetRequests().back().lines.at(0);
  EXPECT_NE(shown.find("save"), std::string::npos) << shown;
  EXPECT_NE(shown.find((Root() / "User Presets").string()), std::string::npos) << shown;
  EXPECT_NE(shown.find("NewPreset"), std::string::npos) << shown;
  EXPECT_NE(shown.find("txt"), std::string::npos) << shown;
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ((*p)->mNumPresets, 3);
  EXPECT_EQ((*p)->mCurrentPreset, 1);
  EXPECT_STREQ((*p)->mPresetName.Get(), "Saved");
  EXPECT_TRUE((*p)->mPresetMenu->mMenu.IsItemChecked(1));
  EXPECT_TRUE((*p)->mSaveButton->GetRedraw());
  EXPECT_TRUE((*p)->mPresetNameText->GetRedraw());

  (*p).Set(kGain, -2);
  g.QueueFileCancel();
  (*p)->SavePreset();
  EXPECT_EQ((*p)->mNumPresets, 3);
  EXPECT_EQ((*p)->GetParam(kGain)->Value(), -2.0);
  EXPECT_EQ(Listing("User Presets").size(), 1u);

  // A file name that is only the extension names no preset: refused.
  g.QueueFileAnswer((Root() / "User Presets/.txt").c_str());
  (*p)->SavePreset();
  EXPECT_EQ(Listing("User Presets").size(), 1u);
  EXPECT_EQ((*p)->mNumPresets, 3);
  EXPECT_STREQ((*p)->mPresetName.Get(), "Saved");
}

}  // namespace
