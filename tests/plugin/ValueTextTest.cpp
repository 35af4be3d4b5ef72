// The display line's texts as the change handler composes them: prefix,
// number and suffix, the same under a decimal-comma locale, and composed
// without allocating (the handler also runs on the render thread).
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "tests/plugin/CommaLocale.h"
#include "tests/plugin/PlugHarness.h"

namespace {

using ruztest::AllocationCounter;
using ruztest::Plug;

struct TextCase {
  const char* what;
  std::vector<std::pair<int, double>> before;  // set first
  int touched;
  double value;
  const char* text;
};

const TextCase kCases[] = {
    {"gain", {}, kGain, -6.5, "GAIN: -6.5 dB"},
    {"gain 2", {}, kGain2, 3.2, "GAIN 2: 3.2 dB"},
    {"mix", {}, kMix, 30, "MIX: 30% wet  70% dry"},
    {"pan", {}, kPan1, -20, "PAN1: 100% L  80% R"},
    {"decay", {}, kDecay, 64, "DECAY 1: 64 %"},
    {"slow rate", {}, kLFOrate, 0.1, "Time LFO RATE: 0.100 Hz"},
    {"rate", {}, kFilterLFOrate, 0.11, "Filter LFO RATE: 0.11 Hz"},
    {"rate rounding up", {}, kLFOrate, 999.7, "Time LFO RATE: 1000 Hz"},
    {"kHz rate", {}, kLFOrate, 1000, "Time LFO RATE: 1.00 kHz"},
    {"pan rate", {}, kPanLFOrate, 2.5, "Pan LFO RATE: 2.50 Hz"},
    {"one-pole high-pass", {{kFilter1ModePU, kMode6dbHpLp}}, kFilter1P2, 40, "F1 Hi Pass: 40 %"},
    {"resonance", {{kFilter1ModePU, kMode24dbBp}}, kFilter1P2, 40, "F1 Resonance: 40 %"},
    {"size percent", {{kTimeModePU, kTimeQuovan1}}, kSize, 50, "SIZE: 50 %"},
    {"size of a bar", {{kTimeModePU, kTimeDelay1}, {kSizeSyncPU, kSizeSync2_4}}, kSize, 50, "SIZE: 50% of 1/2"},
    {"size in ms", {{kTimeModePU, kTimeDelay1}, {kSizeSyncPU, kSizeSyncMs}}, kSize, 100, "SIZE: 1000 ms"},
    {"dotted size", {{kTimeModePU, kTimeDelay1}, {kSizeSyncPU, kSizeSyncDotted}}, kSize, 50, "SIZE: 1/8."},
};

void ExpectTexts() {
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Plug p;
    for (const auto& [idx, v] : c.before) p.Set(idx, v);
    p->mLastTouchedParam = c.touched;
    // Stored as double, as a preset or a state restore does (a host's float
    // would move 0.1 above the 0.1 Hz boundary).
    p->GetParam(c.touched)->Set(c.value);
    p->OnParamChange(c.touched);
    EXPECT_STREQ(p->mValueTextBuf, c.text);
  }
}

TEST(ValueText, PrefixNumberAndSuffix) { ExpectTexts(); }

// A host may run with a locale whose decimal mark is a comma; the plug-in's
// texts keep their point.
TEST(ValueText, PointUnderACommaLocale) {
  ruztest::CommaLocale locale;
  if (!locale.Active()) GTEST_SKIP() << "no decimal-comma locale can be made here";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", -6.5);
  ASSERT_STREQ(probe, "-6,5");
  ExpectTexts();
}

// Whichever parameter is last touched, a pass of the handler over all 58
// (preset activation, also on the render thread) allocates nothing.
TEST(ValueText, HandlerPassAllocatesNothing) {
  Plug p;
  p.SetAll({{kTimeModePU, kTimeDelay1}, {kSizeSyncPU, kSizeSyncMs}, {kPanLFOsyncPU, kSyncDotted}});
  for (int touched = 0; touched < kNumParams; ++touched) {
    SCOPED_TRACE(touched);
    p->mLastTouchedParam = touched;
    long count = 0;
    {
      AllocationCounter counter;
      p->OnParamReset();
      count = counter.Count();
    }
    EXPECT_EQ(count, 0);
  }
}

}  // namespace
