// The preset file: what the reader takes from a file (by position, in single
// precision, clamped, defaults for what is missing or unreadable) and the
// exact bytes the writer puts down, whatever the process locale.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "presets/PresetFile.h"
#include "tests/plugin/CommaLocale.h"
#include "tests/presets/PresetTree.h"

namespace {

using ruztest::PresetText;
using ruztest::PresetTree;

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// The first n value lines of a file, header included.
std::string FirstLines(const std::string& text, int n) {
  size_t at = 0;
  for (int i = 0; i <= n; ++i) at = text.find('\n', at) + 1;
  return text.substr(0, at);
}

const double kOld = 5.0;  // Gain before each read: neither its default nor any file's value

struct ReadCase {
  const char* what;
  std::string content;
  bool accepted;
  std::vector<std::pair<int, double>> expect;  // values after the read
};

std::vector<ReadCase> ReadCases() {
  const std::string plain = PresetText({{kGain, "-10.500000"}, {kDecay, "12.000000"}, {kAmpLFOsyncPU, "2.000000"}});
  std::string wrongKeys = plain;
  for (int i = 0; i < kNumParams; ++i) wrongKeys = Replace(wrongKeys, std::string(" ") + kParamKeys[i] + ",", " x,");
  std::string reordered = "RUZERUvodo_Preset 2.0\n";
  for (int i = 0; i < kNumParams; ++i)
  {
    reordered += ' ';
    reordered += kParamKeys[kNumParams - 1 - i];
    reordered += i == kGain ? ", -3.000000\n" : ", 0.000000\n";
  }
  std::string twenty = FirstLines(PresetText({{kGain, "1.000000"}, {kTimeLFOtargetPU, "1.000000"}}), 20);
  std::string noFinalLineFeed = plain.substr(0, plain.size() - 1);
  return {
      {"all pairs", plain, true, {{kGain, -10.5}, {kDecay, 12}, {kAmpLFOsyncPU, 2}, {kLevel1, 0}}},
      {"wrong keys load by position", wrongKeys, true, {{kGain, -10.5}, {kDecay, 12}}},
      {"reordered keys load by position", reordered, true, {{kGain, -3}, {kAmpLFOsyncPU, 0}}},
      {"above the range", PresetText({{kGain, "500"}, {kGain2, "-500"}}), true, {{kGain, 12}, {kGain2, -30}}},
      {"single precision", PresetText({{kLFOrate, "123.456789"}, {kPanLFOrate, "0.010000"}}), true,
       {{kLFOrate, 123.456787109375}, {kPanLFOrate, 0.01}}},
      {"20 lines: the rest takes defaults", twenty, true,
       {{kGain, 1}, {kTimeLFOtargetPU, 1}, {kLevel1, 100}, {kAmpLFOdep, 40}, {kAmpLFOsyncScale, 3}}},
      // A value read in full counts even when the file ends right after it.
      {"no final line feed", noFinalLineFeed, true, {{kGain, -10.5}, {kAmpLFOsyncPU, 2}}},
      {"header only", "RUZERUvodo_Preset 2.0\n", true, {{kGain, 0}, {kLevel1, 100}}},
      {"header only, no line feed", "RUZERUvodo_Preset 2.0", true, {{kGain, 0}, {kLevel1, 100}}},
      {"magic word longer", Replace(plain, "RUZERUvodo_Preset", "RUZERUvodo_Presets"), false, {{kGain, kOld}}},
      {"magic word shorter", Replace(plain, "RUZERUvodo_Preset", "RUZERUvodo_Prese"), false, {{kGain, kOld}}},
      {"magic word in other case", Replace(plain, "RUZERUvodo_Preset", "ruzeruvodo_preset"), false, {{kGain, kOld}}},
      {"empty", "", false, {{kGain, kOld}}},
      // No number: the default, and the next pair still starts at the next word.
      {"NaN", PresetText({{kGain, "nan"}, {kFilter1P1, "3.000000"}}), true, {{kGain, 0}, {kFilter1P1, 3}}},
      {"not a number", PresetText({{kGain, "abc"}, {kFilter1P1, "3.000000"}}), true, {{kGain, 0}, {kFilter1P1, 3}}},
      {"infinities clamp", PresetText({{kGain, "inf"}, {kGain2, "-inf"}, {kMix, "1e50"}}), true,
       {{kGain, 12}, {kGain2, -30}, {kMix, 100}}},
      {"CRLF line ends", Replace(plain, "\n", "\r\n"), true, {{kGain, -10.5}, {kDecay, 12}, {kAmpLFOsyncPU, 2}}},
  };
}

using PresetRead = PresetTree;

TEST_F(PresetRead, Files) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.what);
    File("User Presets/T.txt", c.content);
    auto p = Open();
    ASSERT_EQ((*p)->mPresetFiles.at(1), "T.txt");
    (*p)->GetParam(kGain)->Set(kOld);
    const bool pending = (*p)->ReadPreset(1, -1);
    EXPECT_EQ(pending, c.accepted);
    EXPECT_EQ((*p)->mPresetPending, c.accepted);
    for (const auto& [idx, v] : c.expect) EXPECT_EQ((*p)->GetParam(idx)->Value(), v) << kParamKeys[idx];
    if (c.accepted) {
      EXPECT_STREQ((*p)->mPendingPresetName, "T");
    }
  }
}

// A file removed after the scan: the lists are made again and nothing is read;
// a preset read before and still waiting for the audio stays pending.
TEST_F(PresetRead, RemovedAfterTheScan) {
  File("User Presets/A.txt", PresetText({{kGain, "-1.000000"}}));
  File("User Presets/B.txt", PresetText({{kGain, "-2.000000"}}));
  auto p = Open();
  ASSERT_EQ((*p)->mNumPresets, 4);
  const int b = (*p)->mPresetFiles[1] == "B.txt" ? 1 : 2;
  std::filesystem::remove(Root() / "User Presets/B.txt");
  EXPECT_FALSE((*p)->ReadPreset(b, -1));
  EXPECT_EQ((*p)->mNumPresets, 3);
  EXPECT_EQ((*p)->GetParam(kGain)->Value(), 0.0);

  File("User Presets/B.txt", PresetText({{kGain, "-2.000000"}}));
  (*p)->mNumPresets = (*p)->ScanPresets();
  const int a = (*p)->mPresetFiles[1] == "A.txt" ? 1 : 2;
  ASSERT_TRUE((*p)->ReadPreset(a, -1));
  std::filesystem::remove(Root() / "User Presets/B.txt");
  EXPECT_TRUE((*p)->ReadPreset(3 - a, -1));
  EXPECT_TRUE((*p)->mPresetPending);
  EXPECT_EQ((*p)->GetParam(kGain)->Value(), -1.0);
  EXPECT_STREQ((*p)->mPendingPresetName, "A");
}

// Title entries are never files, even when a tree holds one under their name.
TEST_F(PresetRead, TitlesAreNotRead) {
  File("User Presets/title", PresetText({{kGain, "-7.000000"}}));
  File("Factory Presets/title", PresetText({{kGain, "-7.000000"}}));
  Preset("Factory Presets/F.txt");
  auto p = Open();
  ASSERT_EQ((*p)->mFactoryTitleIndex, 1);
  EXPECT_FALSE((*p)->ReadPreset(0, -1));
  EXPECT_FALSE((*p)->ReadPreset(1, -1));
  EXPECT_FALSE((*p)->ReadPreset(3, -1));  // past the list
  EXPECT_EQ((*p)->GetParam(kGain)->Value(), 0.0);
  EXPECT_FALSE((*p)->mPresetPending);
}

// ---- the writer ----

// What the writer must put down for the plug-in's current values, built with
// the C library's own "%.6f" in the C locale.
std::string ExpectedBytes(RUZERUvodo& p) {
  std::string text = "RUZERUvodo_Preset 2.0\n";
  for (int i = 0; i < kNumParams; ++i) {
    char v[64];
    std::snprintf(v, sizeof v, "%.6f", p.GetParam(i)->Value());
    text += ' ';
    text += kParamKeys[i];
    text += ", ";
    text += v;
    text += '\n';
  }
  return text;
}

using PresetWrite = PresetTree;

TEST_F(PresetWrite, ExactBytesInAnyLocale) {
  Folder("User Presets");
  auto p = Open();
  (*p).SetAll({{kGain, -10.5}, {kTimeModePU, 3}, {kLFOrate, 0.37}, {kPan1, -42}});
  const std::string expected = ExpectedBytes(**p);
  ASSERT_EQ(expected.compare(22, 19, " kGain, -10.500000\n"), 0);
  EXPECT_NE(expected.find(" kTimeModePU, 3.000000\n"), std::string::npos);

  const auto path = Root() / "User Presets/Mine.txt";
  ASSERT_TRUE((*p)->SavePresetAs(path.c_str()));
  EXPECT_EQ(Slurp(path), expected);

  ruztest::CommaLocale locale;
  if (!locale.Active()) GTEST_SKIP() << "no decimal-comma locale can be made here";
  const auto commaPath = Root() / "User Presets/Comma.txt";
  ASSERT_TRUE((*p)->SavePresetAs(commaPath.c_str()));
  EXPECT_EQ(Slurp(commaPath), expected);
  // And it reads back with its decimals.
  (*p)->GetParam(kGain)->Set(0.0);
  ASSERT_TRUE((*p)->ReadPreset((*p)->mCurrentPreset, -1));
  EXPECT_EQ((*p)->GetParam(kGain)->Value(), -10.5);
}

// Save, then read the same file: whole numbers come back exactly, other
// values as the nearest float to their six decimals.
TEST_F(PresetWrite, RoundTrip) {
  Folder("User Presets");
  auto p = Open();
  (*p).SetAll({{kGain, -10.5}, {kSize, 65}, {kFilter2ModePU, 5}, {kAmpLFOsyncPU, 3}});
  (*p)->GetParam(kLFOrate)->Set(123.456789);
  (*p)->GetParam(kPanLFOrate)->Set(0.01);
  const auto path = Root() / "User Presets/RT.txt";
  ASSERT_TRUE((*p)->SavePresetAs(path.c_str()));
  for (int i = 0; i < kNumParams; ++i) (*p)->GetParam(i)->SetToDefault();
  ASSERT_TRUE((*p)->ReadPreset(1, -1));
  EXPECT_EQ((*p)->GetParam(kGain)->Value(), -10.5);
  EXPECT_EQ((*p)->GetParam(kSize)->Value(), 65.0);
  EXPECT_EQ((*p)->GetParam(kFilter2ModePU)->Value(), 5.0);
  EXPECT_EQ((*p)->GetParam(kAmpLFOsyncPU)->Value(), 3.0);
  EXPECT_EQ((*p)->GetParam(kLFOrate)->Value(), 123.456787109375);
  EXPECT_EQ((*p)->GetParam(kPanLFOrate)->Value(), 0.01);
}

// A save that cannot be written completely leaves the old file as it was, no
// partial or temporary file, the lists and the current preset unchanged, and
// reports the failure. Run in a child with a small file-size limit (which
// stops root as well as anyone).
TEST_F(PresetWrite, FailedSaveKeepsTheOldFile) {
  const std::string old = "RUZERUvodo_Preset 2.0\n kGain, 1.000000\n";
  File("User Presets/Old.txt", old);
  const auto path = Root() / "User Presets/Old.txt";
  auto scenario = [&] {
    auto p = Open();
    const int before = (*p)->mNumPresets;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{200, 200};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) std::exit(10);
    if ((*p)->SavePresetAs(path.c_str())) std::exit(2);
    if (Slurp(path) != old) std::exit(3);
    if (Listing("User Presets").size() != 1) std::exit(4);
    if ((*p)->mNumPresets != before || (*p)->mCurrentPreset != 0 || (*p)->mPresetPending) std::exit(5);
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
  // Nowhere to write: the same.
  auto p = Open();
  EXPECT_FALSE((*p)->SavePresetAs((Root() / "User Presets/missing/New.txt").c_str()));
}

// The saved file is the one selected, even when an earlier-scanned entry or a
// factory preset has the same file name; saved outside the trees, nothing is
// loaded and the saved name is shown and kept.
TEST_F(PresetWrite, SelectsTheSavedFile) {
  File("Factory Presets/Same.txt", PresetText({{kGain, "-20.000000"}}));
  Folder("User Presets");
  auto p = Open();
  (*p).Set(kGain, -4);
  ASSERT_TRUE((*p)->SavePresetAs((Root() / "User Presets/Same.txt").c_str()));
  EXPECT_EQ((*p)->mCurrentPreset, 1);
  EXPECT_EQ((*p)->GetParam(kGain)->Value(), -4.0);
  EXPECT_STREQ((*p)->mPresetName.Get(), "Same");

  const auto outside = mDir / "Elsewhere.txt";
  (*p).Set(kGain, -6);
  ASSERT_TRUE((*p)->SavePresetAs(outside.c_str()));
  EXPECT_EQ((*p)->mCurrentPreset, 1);
  EXPECT_EQ((*p)->GetParam(kGain)->Value(), -6.0);
  EXPECT_STREQ((*p)->mPresetName.Get(), "Elsewhere");
  EXPECT_FALSE((*p)->mPresetPending);
}

// The reader on bytes alone, as a fuzzer drives it.
TEST(PresetParse, BytesWithoutAPlugIn) {
  presetfile::Slot slots[3];
  const char text[] = "RUZERUvodo_Preset 2.0\n a, 1.5x\n b, -\n c";
  ASSERT_TRUE(presetfile::Parse(text, sizeof text - 1, slots, 3));
  EXPECT_EQ(slots[0].kind, presetfile::Slot::kNumber);
  EXPECT_EQ(slots[0].value, 1.5);
  EXPECT_EQ(slots[1].kind, presetfile::Slot::kNoNumber);
  EXPECT_EQ(slots[2].kind, presetfile::Slot::kMissing);
  EXPECT_FALSE(presetfile::Parse("RUZERUvodo_Preset", 16, slots, 3));
  EXPECT_FALSE(presetfile::Parse(nullptr, 0, slots, 3));
}

}  // namespace
