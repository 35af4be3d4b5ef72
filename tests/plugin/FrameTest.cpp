// The block-processing frame: fades, the dry path, the sample-rate set-up,
// block-size independence, the tempo-locked oscillators' phase, non-finite
// input, allocation and denormals on the render path.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "engine/ValueEnums.h"
#include "plugin/Params.h"
#include "tests/plugin/PlugHarness.h"
#include "tests/support/RestBound.h"

using namespace ruztest;

namespace {

double Clamp1(double x) { return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x); }

// Both lines running, filters in the feedback paths, every oscillator modulating in HZ mode.
void HeavySettings(Plug& p) {
  p.SetAll({{kTimeModePU, 2}, {kQV2InputPU, 4}, {kLevel2, 100}, {kDecay, 90}, {kDecay2, 80},
            {kFilter1RoutePU, 1}, {kFilter2RoutePU, 1}, {kFilter1ModePU, 2}, {kFilter1P1, 30},
            {kFilter1P2, 60}, {kFilter2ModePU, 5}, {kFilter2P1, 50}, {kFilter2P2, 40},
            {kTimeLFOtargetPU, 3}, {kLFOdep, 60}, {kLFOrate, 3}, {kTimeLFOModePU, 1},
            {kPanLFOtargetPU, 4}, {kPanLFOdep, 50}, {kPanLFOModePU, 0}, {kFilterLFOtargetPU, 6},
            {kFilterLFOdep, 50}, {kFilterLFOrate, 2}, {kAmpLFOtargetPU, 4}, {kAmpLFOdep, 50},
            {kAmpLFOrate, 4}, {kLatency, 1}, {kSplitGain, 1}, {kGain2, -6}, {kPan1, -30}, {kPan2, 40},
            {kFilter1Spread, 30}, {kMix, 80}});
}

// Noise bursts: half a second of noise, then half a second of silence, repeated.
Stereo Bursts(size_t n, double amp) {
  Stereo s = Noise(n, amp, 7);
  const size_t half = 22050;
  for (size_t i = 0; i < n; ++i)
    if ((i / half) % 2 == 1) s.l[i] = s.r[i] = 0.0;
  return s;
}

bool Subnormal(double v) { return v != 0.0 && std::fabs(v) < DBL_MIN; }

}  // namespace

// With the wet share at 0 the output is the raw input times the fade factor,
// clamped, from the first sample on: the constructor's fade has its bottom in
// the first sample, then fades in over 80 ms; a later kill fades out over 20 ms.
// The factor is the square of a straight ramp, written out here as lines.
TEST(Frame, MixZeroIsTheClampedDryInputTimesTheFade) {
  struct Case {
    double sr;
    int fadeInSamples, fadeOutSamples;
  };
  // The fade-in climbs 1/(0.08 sr) per sample from the bottom's -1/(0.02 sr),
  // a fade-out step being four fade-in steps: 0.08 sr steps to 1 and 4 more,
  // 3532 at 44100 Hz (not 3528). The ramp ends a hair above 1, so a fade-out
  // from there takes its 0.02 sr steps and one more to reach 0 or below. At
  // 96000 Hz the summed ramp lands a hair below 1 after 7684 steps, so the
  // fade-in takes one more.
  const Case cases[] = {{44100.0, static_cast<int>(0.08 * 44100 + 0.08 / 0.02), static_cast<int>(0.02 * 44100 + 1)},
                        {96000.0, static_cast<int>(0.08 * 96000 + 0.08 / 0.02 + 1), static_cast<int>(0.02 * 96000 + 1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sr);
    const double outStep = 1.0 / (0.02 * c.sr), inStep = 1.0 / (0.08 * c.sr);
    Plug p(c.sr);
    p.Set(kMix, 0);
    p.Set(kGain, 12);  // input gain must not reach the dry path

    const int steady = c.fadeInSamples + 2000, total = steady + 4000;
    const Stereo in = Noise(static_cast<size_t>(total), 1.6, 3);
    // The ramp: the bottom at sample 0, the fade-in up to its top, steady, the
    // kill at `steady`, the fade-out to its bottom and the next fade-in.
    const double top = -outStep + c.fadeInSamples * inStep;
    const double bottom = top - c.fadeOutSamples * outStep;
    auto ramp = [&](int i) {
      if (i <= c.fadeInSamples) return -outStep + i * inStep;
      if (i < steady) return 1.0;
      const int k = i - steady + 1;
      if (k <= c.fadeOutSamples) return top - k * outStep;
      return std::min(1.0, bottom + (k - c.fadeOutSamples) * inStep);
    };
    int fadeIn = 0, fadeOut = 0;
    for (int i = 0; i < total; ++i) {
      if (i == steady) {
        EXPECT_FALSE(p->FadeOutPending());
        p->Kill();
      }
      const bool wasIn = p->mFadingIn, wasOut = p->FadeOutPending();
      double l, r;
      p.RenderBlock(&in.l[i], &in.r[i], &l, &r, 1);
      if (i == 0) {
        EXPECT_TRUE(p->mFadingIn) << "the first sample is the bottom of a fade";
      }
      if (wasIn && i < steady) ++fadeIn;
      if (wasOut && i >= steady) ++fadeOut;
      const double g = ramp(i), f = g * g;
      ASSERT_NEAR(l, Clamp1(in.l[i] * f), 1e-11) << "sample " << i;
      ASSERT_NEAR(r, Clamp1(in.r[i] * f), 1e-11) << "sample " << i;
      if (i > c.fadeInSamples && i < steady) {
        ASSERT_EQ(l, Clamp1(in.l[i])) << "steady sample " << i;
      }
    }
    EXPECT_EQ(fadeIn, c.fadeInSamples);
    EXPECT_EQ(fadeOut, c.fadeOutSamples);
  }

  // A kill during the fade-in turns the ramp down from where it stands; a
  // second one while fading out changes nothing. In fade-in steps of 1/3528:
  // the bottom at -4, up to 995 at sample 999, down by 4 per sample from
  // sample 1000 to -1 at sample 1248 (the bottom), up again to 1 (3528) at
  // sample 4777; the kill at 6000 falls from there as above.
  Plug p;
  p.Set(kMix, 0);
  const Stereo in = Noise(12000, 0.9, 4);
  Stereo out(in.size());
  const size_t kills[] = {1000, 1200, 6000};
  size_t pos = 0;
  for (size_t k : kills) {
    p.RenderBlock(&in.l[pos], &in.r[pos], &out.l[pos], &out.r[pos], static_cast<int>(k - pos));
    p->Kill();
    pos = k;
  }
  p.RenderBlock(&in.l[pos], &in.r[pos], &out.l[pos], &out.r[pos], static_cast<int>(in.size() - pos));
  auto steps = [](int i) -> double {  // the ramp in fade-in steps
    if (i <= 999) return i - 4;
    if (i <= 1248) return 995 - 4 * (i - 999);
    if (i <= 4777) return -1 + (i - 1248);
    if (i < 6000) return 3528;
    if (i <= 6882) return 3528 - 4 * (i - 5999);
    return std::min(3528, 3528 - 4 * 883 + (i - 6882));
  };
  for (size_t i = 0; i < in.size(); ++i) {
    const double g = steps(static_cast<int>(i)) / 3528.0;
    ASSERT_NEAR(out.l[i], Clamp1(in.l[i] * g * g), 1e-11) << "sample " << i;
  }
}

// Every rate-dependent value of the set-up, and buffers in proportion to the rate.
TEST(Frame, SampleRateSetUpSizesBuffersAndConstants) {
  const double lengths[8] = {588000, 392000, 270000, 296000, 128000, 66000, 45000, 50000};
  for (double sr : {44100.0, 48000.0, 96000.0, 8000.0, 192000.0, 384000.0}) {
    SCOPED_TRACE(sr);
    Plug p(sr);
    EXPECT_TRUE(p->mBuffersAllocated);
    EXPECT_EQ(p->mLastSampleRate, sr);
    EXPECT_EQ(p->mSRRatio, sr / 44100.0);
    EXPECT_EQ(CParamSmooth::ParamSmoothSRscale, 44100.0 / sr);
    EXPECT_EQ(Filter::mSampleRate.load(), sr);
    EXPECT_EQ(MultiLFO::mSampleRate.load(), sr);
    EXPECT_EQ(p->mFadeOutStep, 1.0 / (0.02 * sr));
    EXPECT_EQ(p->mFadeInStep, 1.0 / (0.08 * sr));
    EXPECT_DOUBLE_EQ(p->mMeterRelease, std::pow(0.01, 1.0 / (0.01953125 * sr)));
    EXPECT_DOUBLE_EQ(p->mTime0Smooth.mA, std::exp(-6.2831854820251465 / ((44100.0 / sr) * 4410.0)));
    // The level LED's smoother is stepped per block: the same coefficient at every rate.
    EXPECT_NEAR(p->mLevelLEDSmooth.mA, std::exp(-6.2831854820251465 / 44.1), 1e-12);
    for (const Filter& f : p->mFilters) EXPECT_EQ(f.mTwoOverSR.load(), 2.0 / sr);
    for (int k = 0; k < 8; ++k) {
      const int n = static_cast<int>(lengths[k] * (sr / 44100.0));
      EXPECT_EQ(p->mDelays[k].mLength, n - 1) << "line " << k;
      EXPECT_NEAR(p->mDelays[k].mLength, lengths[k] * sr / 44100.0, 2.0) << "line " << k;
    }
    // The sizes of the host's initialize follow the new ratio.
    ASSERT_EQ(p.Call(kCompInitializeSelect, {}), kCompNoErr);
    EXPECT_NEAR(p->mSize1Target, (0.3 + 0.01 * 50) * 4 * (sr / 44100.0), 1e-12);
    EXPECT_NEAR(p->mSize2Target, (0.01 * 50 + 0.2) * 5 * (sr / 44100.0), 1e-12);

    // The largest sizes at this rate stay inside the buffers.
    p.SetAll({{kSize, 100}, {kSize2, 100}, {kLFOdep, 100}, {kTimeLFOtargetPU, 4}, {kQV2InputPU, 1},
              {kLevel2, 100}});
    const Stereo out = p.Render(Noise(static_cast<size_t>(sr / 2), 0.5), 512);
    EXPECT_TRUE(AllFinite(out.l) && AllFinite(out.r));
  }
  // The buffer sizes at 48000 Hz (allocated: size truncated, plus one).
  Plug p(48000.0);
  const int blocks48k[8] = {640001, 426667, 293878, 322177, 139320, 71837, 48980, 54422};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(p->mDelays[k].mLength + 2, blocks48k[k]) << "line " << k;

  // At 44100 Hz: a falling meter reaches 1 % (-40 dB) after 0.01953125 x 44100
  // (861.328125) control ticks, a rising one takes a tenth of that
  // coefficient; the fades take 0.02 x 44100 = 882 and 0.08 x 44100 = 3528 steps.
  Plug q;
  const double ticks = 0.01953125 * 44100.0;
  EXPECT_DOUBLE_EQ(q->mMeterRelease, std::pow(0.01, 1.0 / ticks));
  EXPECT_NEAR(std::pow(q->mMeterRelease, ticks), 0.01, 1e-15);
  EXPECT_DOUBLE_EQ(q->mMeterAttack, 0.1 * std::pow(0.01, 1.0 / ticks));
  EXPECT_DOUBLE_EQ(q->mFadeOutStep, 1.0 / (0.02 * 44100.0));
  EXPECT_DOUBLE_EQ(q->mFadeInStep, 1.0 / (0.08 * 44100.0));
}

// The output meter as it moves: at each control tick (every 129 samples) the
// envelope falls toward 1.2 times the last output with the release
// coefficient, 40 dB in 0.01953125 x sr ticks, and rises with a tenth of it.
TEST(Frame, OutputMeterFallsAndRisesAtItsRates) {
  for (double sr : {44100.0, 96000.0}) {
    SCOPED_TRACE(sr);
    Plug p(sr);
    p.Set(kMix, 0);  // the output is the input: a steady 0.5
    Stereo loud(static_cast<size_t>(sr));
    std::fill(loud.l.begin(), loud.l.end(), 0.5);
    std::fill(loud.r.begin(), loud.r.end(), 0.5);
    p.Render(loud, 129);
    EXPECT_NEAR(p->mMeterEnvL, 1.2 * 0.5, 1e-12);
    p.Silence(129, 129);  // its tick may still see the last loud sample
    const double e0 = p->mMeterEnvL;
    const int ticks = 800;
    p.Silence(129 * ticks, 129);
    EXPECT_NEAR(p->mMeterEnvL / e0, std::pow(0.01, ticks / (0.01953125 * sr)), 1e-9);
    // From silence: the first tick that sees 0.6 closes all but a tenth of
    // the release coefficient of the gap.
    p.Silence(static_cast<size_t>(40 * sr), 4096);
    const double quiet = p->mMeterEnvL;
    EXPECT_LT(quiet, 1e-20);
    // Silence up to the next tick, whose sample starts the loud run: that tick
    // sees the last silent output, the one 129 samples later 0.6.
    p.Silence(static_cast<size_t>((129 - p->mControlCounter) % 129), 1);
    ASSERT_EQ(p->mControlCounter, 0);
    Stereo one(129 + 1);
    std::fill(one.l.begin(), one.l.end(), 0.5);
    std::fill(one.r.begin(), one.r.end(), 0.5);
    p.Render(one, 1);
    const double attack = 0.1 * std::pow(0.01, 1.0 / (0.01953125 * sr));
    EXPECT_NEAR(p->mMeterEnvL, (quiet - 0.6) * attack + 0.6, 1e-12);
  }
}

// A reset at an unchanged rate, and any refused rate, leave the instance
// exactly as it was: same buffers, no fade, the same samples as a twin.
TEST(Frame, SameRateResetAndRefusedRatesChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string what;
    double rate;
    bool viaDispatcher;
  };
  const Case cases[] = {
      {"same rate, host reset", 44100.0, true}, {"same rate, direct", 44100.0, false},
      {"zero", 0.0, true},       {"zero, direct", 0.0, false},
      {"negative", -44100.0, true}, {"negative, direct", -44100.0, false},
      {"NaN", nan, true},        {"NaN, direct", nan, false},
      {"infinite", inf, false},  {"100 Hz", 100.0, true},
      {"100 Hz, direct", 100.0, false}, {"7999 Hz", 7999.0, false},
      {"1 MHz", 1e6, true},      {"1 MHz, direct", 1e6, false},
  };
  const Stereo warm = Noise(8000, 0.5, 11);
  const Stereo after = Bursts(30000, 0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug p, twin;
    p.Render(warm, 256);
    twin.Render(warm, 256);
    double* buffers[8];
    for (int k = 0; k < 8; ++k) buffers[k] = p->mDelays[k].mBuffer;

    if (c.rate == 44100.0 && c.viaDispatcher) {
      EXPECT_EQ(p.Call(kCompResetSelect, {}), kCompNoErr);
    } else if (c.viaDispatcher) {
      EXPECT_EQ(p.SetSampleRate(c.rate), kCompErrFormatNotSupported);
    } else {
      p->SetSampleRate(c.rate);
      p->Reset();
      if (c.rate != 44100.0) {
        EXPECT_EQ(p->LastSetupResult(), QuovanEngine::SetupResult::kBadRate);
      }
    }
    EXPECT_FALSE(p->FadeOutPending());
    EXPECT_EQ(p->mLastSampleRate, 44100.0);
    EXPECT_EQ(p->mCurrentSampleRate, 44100.0);
    EXPECT_EQ(Filter::mSampleRate.load(), 44100.0);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(p->mDelays[k].mBuffer, buffers[k]);

    const Stereo a = p.Render(after, 256), b = twin.Render(after, 256);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
  }
}

// A rate that changes between resets rebuilds everything for the new rate;
// free-running oscillators keep their rate in hertz.
TEST(Frame, ChangingRatesKeepFreeOscillatorsInHertz) {
  Plug p;
  p.SetAll({{kPanLFOrate, 1}, {kFilterLFOrate, 1}, {kAmpLFOrate, 1}, {kLFOrate, 1}});
  for (double sr : {96000.0, 48000.0, 8000.0, 192000.0, 44100.0}) {
    SCOPED_TRACE(sr);
    ASSERT_EQ(p.SetSampleRate(sr), kCompNoErr);
    EXPECT_TRUE(p->FadeOutPending());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(p->mLFOs[k].mPhaseInc.load(), 2.0 / sr) << "oscillator " << k;
    EXPECT_EQ(p->mDelays[0].mLength, static_cast<int>(588000.0 * (sr / 44100.0)) - 1);
    const Stereo out = p.Render(Noise(static_cast<size_t>(sr / 4), 0.5), 333);
    EXPECT_TRUE(AllFinite(out.l) && AllFinite(out.r));
    EXPECT_LE(MaxAbs(out.l), 1.0);
  }
}

// The same input cut into different blocks gives the same samples, with the
// default settings and with a heavy one; the control tick keeps its 129-sample
// rhythm across blocks.
TEST(Frame, OutputDoesNotDependOnBlockSize) {
  const Stereo in = Bursts(44100 * 3, 0.7);
  for (bool heavy : {false, true}) {
    SCOPED_TRACE(heavy ? "heavy" : "defaults");
    Stereo ref;
    for (int block : {4096, 1, 7, 64, 129, 512}) {
      SCOPED_TRACE(block);
      Plug p;
      if (heavy) HeavySettings(p);
      const Stereo out = p.Render(in, block);
      EXPECT_EQ(p->mControlCounter, static_cast<int>(in.size() % 129));
      if (ref.size() == 0) {
        ref = out;
        EXPECT_GT(MaxAbs(out.l, 44100), 0.01);
        continue;
      }
      size_t firstDiff = in.size();
      for (size_t i = 0; i < in.size() && firstDiff == in.size(); ++i)
        if (out.l[i] != ref.l[i] || out.r[i] != ref.r[i]) firstDiff = i;
      EXPECT_EQ(firstDiff, in.size()) << "first differing sample";
    }
  }
}

namespace {

// The oscillator's phase after n steps from phase (the step of a free-running cycle).
double Steps(double phase, double inc, int n) {
  for (int i = 0; i < n; ++i) phase = phase >= 1.0 ? phase - 2.0 : phase + inc;
  return phase;
}

// q of the re-phasing rule for cycles of a beat or more.
double CyclePosition(double ppq, double beats) {
  const long long n = static_cast<long long>(ppq);
  const double f = ppq - static_cast<double>(n);
  return (static_cast<double>(n % static_cast<long long>(beats)) + f) / beats;
}

// The T oscillator's phase after a block of n frames: re-phased to q at the
// block's first sample when rephase is set and q is not negative, else running on.
double PhaseAfterBlock(double before, bool rephase, double q, double inc, int n) {
  if (rephase && q >= 0.0) return Steps((q + q) - 1.0, inc, n);
  return Steps(before, inc, n);
}

}  // namespace

// A tempo-locked oscillator re-derives its phase from the host position at the
// first sample after a re-sync: the position in its cycle for cycles of a
// beat or more, a position inside the cycle for shorter ones.
TEST(Frame, TempoLockedPhaseFollowsTheHostPosition) {
  struct Case {
    const char* what;
    int syncMode, scale;
    double ppq;
    double beats;  // 0: cycle shorter than a beat, only the range is checked
  };
  const Case cases[] = {
      {"4 beats at 10.75", 1, 3, 10.75, 4.0},      // q 0.6875, phase 0.375
      {"dotted quarter at 10.75", 2, 5, 10.75, 1.5},  // q 0.5, phase 0
      {"16 beats at 37.5", 1, 1, 37.5, 16.0},
      {"2 beats at -4.0", 1, 4, -4.0, 2.0},        // q 0: the cycle restarts
      {"4 beats at -0.5", 1, 3, -0.5, 4.0},        // q < 0: the phase runs on
      {"eighth at 10.75", 1, 6, 10.75, 0.0},
      {"sixteenth triplet at 10.75", 3, 7, 10.75, 0.0},
      {"sixteenth triplet at 1e9 + 0.1", 3, 7, 1e9 + 0.1, 0.0},
      {"dotted sixteenth at -3.3", 2, 7, -3.3, 0.0},
  };
  const int n = 64;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug p;
    p.SetAll({{kTimeLFOsyncPU, static_cast<double>(c.syncMode)}, {kTimeLFOsyncScale, static_cast<double>(c.scale)},
              {kTimeLFOModePU, 2}});
    const Stereo block(n), one(1);
    // Stopped at 0: the handler's re-sync is used up, nothing else is pending.
    p.SetTransport(120, 0.0, false);
    p.Render(block);
    p.Render(block);
    const double inc = p->mLFOs[0].mPhaseInc;
    const double q = c.beats > 0.0 ? CyclePosition(c.ppq, c.beats) : 0.0;
    // Transport start: the flag is raised at the end of this block (a move
    // back from 0 re-phases at once) ...
    p.SetTransport(120, c.ppq, true);
    double before = p->mLFOs[0].mPhase;
    p.Render(block);
    if (c.beats > 0.0) {
      EXPECT_EQ(p->mLFOs[0].mPhase, PhaseAfterBlock(before, c.ppq < 0.0, q, inc, n));
    }
    // ... and the next block's first sample re-phases.
    before = p->mLFOs[0].mPhase;
    p.Render(one);
    const double got = p->mLFOs[0].mPhase;
    if (c.beats == 0.0) {
      EXPECT_GE(got - inc, -1.0);
      EXPECT_LT(got - inc, 1.0);
    } else {
      EXPECT_EQ(got, PhaseAfterBlock(before, true, q, inc, 1)) << "q " << q;
    }
  }
  // The example of the rule: 4 beats at 10.75 is the phase 0.375.
  EXPECT_EQ((CyclePosition(10.75, 4.0) * 2.0) - 1.0, 0.375);
}

// What raises the re-sync, block by block: the transport start and a forward
// jump of more than half a beat (both at the next block), a backward jump (at once).
TEST(Frame, TempoLockedResyncEvents) {
  struct Block {
    double ppq;
    bool playing;
    bool rephase;  // the block's first sample re-phases
  };
  struct Case {
    const char* what;
    std::vector<Block> blocks;
  };
  const Case cases[] = {
      {"transport start", {{0, false, false}, {0, false, false}, {10.75, true, false}, {10.75, true, true}}},
      {"forward jump over half a beat",
       {{0, false, false}, {2, true, false}, {2, true, true}, {2.2, true, false}, {6.75, true, false},
        {6.8, true, true}, {6.9, true, false}}},
      {"forward jump of exactly half a beat",
       {{0, false, false}, {2, true, false}, {2, true, true}, {2.5, true, false}, {3.0, true, false},
        {3.1, true, false}}},
      {"backward jump", {{0, false, false}, {9, true, false}, {9, true, true}, {9.2, true, false},
                         {6.0, true, true}, {6.1, true, false}}},
      {"jumps while stopped", {{0, false, false}, {5, false, false}, {5, false, true}, {1.0, false, true}}},
  };
  const int n = 32;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug p;
    p.SetAll({{kTimeLFOsyncPU, 1}, {kTimeLFOsyncScale, 3}});
    const Stereo block(n);
    p.SetTransport(120, 0.0, false);
    p.Render(block);  // the handler's re-sync
    const double inc = p->mLFOs[0].mPhaseInc;
    for (size_t b = 0; b < c.blocks.size(); ++b) {
      SCOPED_TRACE(b);
      const Block& blk = c.blocks[b];
      p.SetTransport(120, blk.ppq, blk.playing);
      const double before = p->mLFOs[0].mPhase;
      p.Render(block);
      EXPECT_EQ(p->mLFOs[0].mPhase, PhaseAfterBlock(before, blk.rephase, CyclePosition(blk.ppq, 4.0), inc, n));
    }
  }
}

// Non-finite and huge input samples: the dry path passes them on as the mix
// formula does (NaN stays NaN, infinities clamp), the wet path keeps them out,
// so the instance plays on with finite output as soon as the input is finite.
TEST(Frame, NonFiniteInputDoesNotPoisonTheState) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double bursts[][2] = {{nan, nan}, {inf, -inf}, {-inf, nan}, {1e308, -1e308}, {DBL_MAX, DBL_MAX}};
  for (int gain : {0, 12}) {
    for (const auto& bad : bursts) {
      SCOPED_TRACE(std::to_string(gain) + " dB, " + std::to_string(bad[0]) + " " + std::to_string(bad[1]));
      Plug p;
      HeavySettings(p);
      p.Set(kGain, gain);
      p.Set(kGain2, gain);
      p.Render(Noise(44100, 0.5, 5), 256);
      Stereo burst = Noise(300, 0.5, 6);
      for (size_t i = 0; i < burst.size(); i += 3) burst.l[i] = bad[0], burst.r[i] = bad[1];
      const Stereo during = p.Render(burst, 64);
      for (size_t i = 0; i < burst.size(); ++i) {
        if (std::isnan(burst.l[i])) {
          EXPECT_TRUE(std::isnan(during.l[i])) << i;
        } else if (std::isinf(burst.l[i])) {
          EXPECT_EQ(during.l[i], burst.l[i] > 0 ? 1.0 : -1.0) << i;
        }
      }
      const Stereo out = p.Render(Noise(44100 * 2, 0.5, 8), 256);
      EXPECT_TRUE(AllFinite(out.l) && AllFinite(out.r));
      EXPECT_LE(MaxAbs(out.l), 1.0);
      EXPECT_GT(MaxAbs(out.l, 44100), 0.01) << "the instance still plays";
      bool finite = true;
      ForEachStateValue(*p, true, [&](double v) { finite = finite && std::isfinite(v); });
      EXPECT_TRUE(finite) << "engine state";
      EXPECT_TRUE(std::isfinite(p->mMeterEnvL) && std::isfinite(p->mMeterEnvR));
    }
  }
}

// A state that went bad anyway (here: poisoned on purpose) comes back with the kill button.
TEST(Frame, KillBringsBackAPoisonedState) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Plug p;
  HeavySettings(p);
  p.Render(Noise(44100, 0.5, 5), 256);
  for (double& v : p->mFeedback1) v = nan;
  for (double& v : p->mFeedback2) v = nan;
  p->mSend1L = p->mSend1R = nan;
  for (Filter& f : p->mFilters) f.mS1[0] = f.mS2[1] = f.mLPState[0] = f.mHPState[0] = nan;
  for (VKRDelays& d : p->mDelays) {
    d.mLastOut = nan;
    for (int i = 0; i < d.mLength; i += 97) d.mBuffer[i] = nan;
  }
  p->mLastOutL = p->mLastOutR = nan;
  p->Kill();
  const Stereo out = p.Render(Noise(44100 * 2, 0.5, 9), 128);
  // From the bottom of the fade (well inside the first 20 ms) on, everything is finite.
  const size_t bottom = 1000;
  EXPECT_TRUE(AllFinite(std::vector<double>(out.l.begin() + bottom, out.l.end())));
  EXPECT_TRUE(AllFinite(std::vector<double>(out.r.begin() + bottom, out.r.end())));
  EXPECT_GT(MaxAbs(out.l, 44100), 0.01);
  bool finite = true;
  ForEachStateValue(*p, false, [&](double v) { finite = finite && std::isfinite(v); });
  EXPECT_TRUE(finite);
}

// A kill, and a restored state, leave nothing of the lines behind: with
// silent input the output is exactly zero from the rebuild on, however long
// the decay. The 24 dB modes of both filters give exact zeros on silence (the
// 6 and 18 dB pairs settle at a residue of their anti-denormal offset).
TEST(Frame, KillAndRestoreLeaveSilence) {
  for (const bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "restored state" : "kill");
    Plug p;
    p.SetAll({{kDecay, 100}, {kDecay2, 100}, {kQV2InputPU, 4}, {kLevel2, 100}, {kMix, 100},
              {kFilter1ModePU, kMode24dbLp}, {kFilter2ModePU, kModeLink}});
    const std::vector<uint8_t> saved = p.GetState();
    p.Render(Noise(44100, 0.8, 4), 512);
    if (restore)
      ASSERT_EQ(p.SetState(saved), kCompNoErr);
    else
      p->Kill();
    const Stereo out = p.Silence(44100, 512);
    // A kill rebuilds at the bottom of its 20 ms fade (882 samples); a restore clears at once.
    const size_t from = restore ? 0 : 900;
    EXPECT_EQ(MaxAbs(out.l, from), 0.0);
    EXPECT_EQ(MaxAbs(out.r, from), 0.0);
  }
}

// In the 6 and 18 dB pair modes a kill leaves the residue of the filters'
// anti-denormal offset, which the lines build up at full decay. Each case
// takes one of the offset's paths at its worst (the highest rates, where the
// 18 dB pair's high-pass coefficient sits at its floor; short lines; line 2
// summing line 1's send): from the rebuild on the output stays at rest as the
// torture run takes it, and somewhere comes within a tenth of the bound, which
// is only as strong as it is tight. Without a pair mode rest is exact zero.
TEST(Frame, KillLeavesNoMoreThanTheOffsetBuildsUp) {
  struct Case {
    const char* what;
    double rate;
    std::vector<std::pair<int, double>> settings;
    double tempo;
  };
  constexpr double kLp2 = 1 + kMode24dbLp;  // "Filter2 Mode" counts LINK first
  const Case cases[] = {
      {"6 dB on line 1's input, line 2 summing the send", 44100,
       {{kFilter1ModePU, kMode6dbHpLp}, {kFilter1RoutePU, kRouteInput}, {kFilter2ModePU, kLp2},
        {kFilter2RoutePU, kRouteInput}},
       120},
      {"18 dB on line 1's input", 192000,
       {{kFilter1ModePU, kMode18dbHpLp}, {kFilter1RoutePU, kRouteInput}, {kFilter1P2, 100},
        {kFilter2ModePU, kLp2}, {kFilter2RoutePU, kRouteInput}},
       120},
      {"18 dB in line 1's feedback", 192000,
       {{kFilter1ModePU, kMode18dbHpLp}, {kFilter1RoutePU, kRouteFeedback}, {kFilter1P2, 100},
        {kFilter2ModePU, kLp2}, {kFilter2RoutePU, kRouteOutput}},
       120},
      {"18 dB at line 1's output", 192000,
       {{kFilter1ModePU, kMode18dbHpLp}, {kFilter1RoutePU, kRouteOutput}, {kFilter1P2, 100},
        {kFilter2ModePU, kLp2}},
       120},
      {"6 dB into line 2 by OUTPUT>QV2, latency-corrected", 96000,
       {{kTimeModePU, kTimeDelay1}, {kLatency, 1}, {kFilter1ModePU, kMode6dbHpLp},
        {kFilter1RoutePU, kRouteOutputToQV2}, {kFilter2ModePU, kLp2}, {kFilter2RoutePU, kRouteInput}},
       120},
      {"X-DELAY I at 999 bpm, 18 dB on line 1's input", 192000,
       {{kTimeModePU, kTimeXDelay1}, {kFilter1ModePU, kMode18dbHpLp}, {kFilter1RoutePU, kRouteInput},
        {kFilter1P2, 100}, {kFilter2ModePU, 1 + kMode24dbNotch}, {kFilter2RoutePU, kRouteInput}},
       999},
      {"filter 2 alone, 18 dB in line 2's feedback", 176400,
       {{kFilter1ModePU, kMode24dbLp}, {kFilter2ModePU, 1 + kMode18dbHpLp}, {kFilter2RoutePU, kRouteFeedback},
        {kFilter2P2, 100}},
       120},
      {"filter 2 alone, 6 dB on line 2's input", 192000,
       {{kFilter1ModePU, kMode24dbLp}, {kFilter2ModePU, 1 + kMode6dbHpLp}, {kFilter2RoutePU, kRouteInput}}, 120},
      {"no pair mode", 192000, {{kFilter1ModePU, kMode24dbLp}, {kFilter2ModePU, kModeLink}}, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug p(c.rate);
    p.SetAll({{kDecay, 100}, {kDecay2, 100}, {kMix, 100}, {kLevel2, 100}, {kQV2InputPU, 4}, {kSize, 10},
              {kSize2, 10}});
    for (const auto& [idx, v] : c.settings) p.Set(idx, v);
    p.SetTransport(c.tempo, 0.0, true);
    p.Render(Noise(static_cast<size_t>(c.rate / 2), 0.8, 4), 512);
    p->Kill();
    RestBound bound(*p);
    // The rebuild comes 20 ms after the kill; three seconds take in the 18 dB pair's bump.
    const size_t bottom = static_cast<size_t>(0.021 * c.rate), total = static_cast<size_t>(3 * c.rate);
    double closest = 0.0;
    for (size_t done = 0; done < total; done += 512) {
      const Stereo out = p.Silence(512, 512);
      bound.Advance(*p, 512);
      if (done < bottom) continue;
      const double level = MaxAbs(out);
      ASSERT_LE(level, bound.Rest()) << "at " << done / c.rate << " s";
      if (bound.Level() > 0.0) closest = std::max(closest, level / bound.Level());
    }
    if (bound.Level() > 0.0) {
      EXPECT_GT(closest, 0.1) << "bound " << bound.Level();
    }
  }
}

// What a kill cleared stays gone: neither the audio nor a NaN from before the
// kill comes back when a read distance grows afterwards (a larger size, a
// slower tempo) before the lines have been written all the way round.
TEST(Frame, KilledAudioNeverComesBack) {
  struct Case {
    const char* what;
    int mode;
    bool poison;
    std::vector<std::pair<int, double>> grow;
    double tempoAfter;
  };
  const Case cases[] = {
      {"QUOVAN I, size up", 0, false, {{kSize, 100}}, 120},
      {"QUOVAN II, size up, NaN in the buffers", 1, true, {{kSize, 100}}, 120},
      {"DELAY I, size up", 2, false, {{kSize, 100}}, 120},
      {"DELAY I, slower tempo, NaN in the buffers", 2, true, {}, 40},
      {"line 2, size up", 0, false, {{kSize2, 100}}, 120},
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug p;
    p.SetAll({{kTimeModePU, static_cast<double>(c.mode)}, {kSize, 10}, {kSize2, 10}, {kQV2InputPU, 1},
              {kLevel2, 100}, {kMix, 100}, {kDecay, 90}});
    p.SetTransport(120, 0.0, false);
    p.Render(Noise(88200, 0.8, 1), 512);
    if (c.poison)
      for (VKRDelays& d : p->mDelays)
        for (int i = 0; i < d.mLength; i += 7) d.mBuffer[i] = nan;
    // Without decay, whatever sounds below came from before the kill.
    p.Set(kDecay, 0);
    p.Set(kDecay2, 0);
    p->Kill();
    p.Silence(6000, 512);  // fade-out, rebuild, fade-in
    for (const auto& [idx, v] : c.grow) p.Set(idx, v);
    p.SetTransport(c.tempoAfter, 0.0, false);
    const Stereo out = p.Silence(44100 * 2, 512);
    EXPECT_TRUE(AllFinite(out.l) && AllFinite(out.r));
    EXPECT_LT(MaxAbs(out), 1e-3);
  }
}

// Mono (1-1): the second input is silence and the second output is dropped.
TEST(Frame, MonoIsTheLeftOfAStereoRenderWithSilentRight) {
  const Stereo in = Bursts(44100, 0.6);
  Plug stereo, mono;
  HeavySettings(stereo);
  HeavySettings(mono);
  ASSERT_EQ(mono.Call(kCompSetChannelsSelect, {1, 1}), kCompNoErr);
  ASSERT_EQ(mono.Call(kCompInitializeSelect, {}), kCompNoErr);
  ASSERT_EQ(stereo.Call(kCompInitializeSelect, {}), kCompNoErr);
  Stereo leftOnly = in;
  std::fill(leftOnly.r.begin(), leftOnly.r.end(), 0.0);
  const Stereo ref = stereo.Render(leftOnly, 512);

  std::vector<double> out(in.size(), 0.0);
  for (size_t pos = 0; pos < in.size(); pos += 512) {
    const int n = static_cast<int>(std::min<size_t>(512, in.size() - pos));
    const double* ins[1] = {in.l.data() + pos};
    double* outs[1] = {out.data() + pos};
    RuzRenderArgs args{1, 1, ins, outs, n, nullptr};
    ASSERT_EQ(mono.Call(kCompRenderSelect, {reinterpret_cast<intptr_t>(&args)}), kCompNoErr);
  }
  EXPECT_EQ(out, ref.l);
}

// The level oscillator moves the factors its target names, between 1 - depth
// and 1, and leaves the others at 1; with "Split Gain" off line 2 takes line
// 1's input gain, its own input factor included.
TEST(Frame, LevelOscillatorMovesTheFactorsOfItsTarget) {
  struct Case {
    const char* what;
    int target;
    bool split;
    bool in1, in2, out1, out2;  // which gains move
  };
  const Case cases[] = {
      {"QV 1 OUT", 1, false, false, false, true, false},    {"QV 2 OUT", 2, false, false, false, false, true},
      {"QV 1+2 OUT", 3, false, false, false, true, true},   {"QV 1+2 X OUT", 4, true, false, false, true, true},
      {"QV 1 IN, split off", 5, false, true, true, false, false},
      {"QV 1 IN, split on", 5, true, true, false, false, false},
      {"QV 2 IN, split off", 6, false, false, false, false, false},
      {"QV 2 IN, split on", 6, true, false, true, false, false},
      {"QV 1+2 IN", 7, false, true, true, false, false},
      {"QV 1+2 X IN, split on", 8, true, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug p;
    p.SetAll({{kAmpLFOtargetPU, static_cast<double>(c.target)}, {kAmpLFOdep, 40}, {kAmpLFOrate, 5},
              {kSplitGain, c.split ? 1.0 : 0.0}, {kQV2InputPU, 1}});
    p.Silence(22050);
    const double in[1] = {0.5};
    double out[1];
    double lo[4] = {9, 9, 9, 9}, hi[4] = {-9, -9, -9, -9};
    double sumX = 0.0;
    for (int i = 0; i < 44100; ++i) {
      p.RenderBlock(in, in, out, out, 1);
      // Input gains seen by the lines, relative to the gain knob's smoothed value.
      const double g[4] = {p->mIn1L / 0.5 / p->mGainSmoothed, p->mIn2L / 0.5 / p->mGainSmoothed, p->mAmpOut1,
                           p->mAmpOut2};
      for (int k = 0; k < 4; ++k) lo[k] = std::fmin(lo[k], g[k]), hi[k] = std::fmax(hi[k], g[k]);
      if (c.target == 4) sumX += p->mAmpOut1 + p->mAmpOut2 - 0.6;  // z + off + 1 - z - off: always 1
      if (c.target == 8) sumX += p->mAmpIn1 + p->mAmpIn2 - 0.6;
    }
    const bool moves[4] = {c.in1, c.in2, c.out1, c.out2};
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      if (moves[k]) {
        EXPECT_GE(lo[k], 0.6 - 1e-9);
        EXPECT_LT(lo[k], 0.7);
        EXPECT_GT(hi[k], 0.9);
        EXPECT_LE(hi[k], 1.0 + 1e-9);
      } else {
        EXPECT_NEAR(lo[k], 1.0, 1e-9);
        EXPECT_NEAR(hi[k], 1.0, 1e-9);
      }
    }
    if (c.target == 4 || c.target == 8) {
      EXPECT_NEAR(sumX / 44100.0, 1.0, 1e-9) << "the X targets move oppositely";
    }
  }
}

// A block of no frames runs only the block steps: nothing of the audio state
// moves, but the clock is stamped (it is, once a millisecond has passed since
// the last stamp) and the transport start is noticed.
TEST(Frame, EmptyBlocksRunOnlyTheBlockSteps) {
  Plug p;
  p.Render(Noise(1000, 0.5, 2), 100);
  const int counter = p->mControlCounter;
  const double fb = p->mFeedback1[0], led = p->mLedInputL, fade = p->mFadeGain;
  const double in[1] = {0.25};
  p->mLastProcessClock = -1.0;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  p.SetTransport(120, 4.0, true);
  double dummy = 7.0;
  p.RenderBlock(in, in, &dummy, &dummy, 0);
  EXPECT_EQ(p->mControlCounter, counter);
  EXPECT_EQ(p->mFeedback1[0], fb);
  EXPECT_EQ(p->mFadeGain, fade);
  EXPECT_GE(p->mLastProcessClock, 0.0);
  EXPECT_TRUE(p->mLFOResync);
  EXPECT_EQ(p->mLedInputL, std::fabs(led)) << "the input LED keeps the last block's value";
  EXPECT_EQ(dummy, 7.0);
  // A negative count from a careless caller renders nothing either.
  p.RenderBlock(in, in, &dummy, &dummy, -5);
  EXPECT_EQ(p->mControlCounter, counter);
}

// Two instances at different rates in one process (a host bouncing offline
// at another rate): each keeps filters and oscillators for its own rate.
TEST(Frame, InstancesAtDifferentRatesKeepTheirOwnRates) {
  Plug a(48000.0);
  a.Render(Noise(4800, 0.5, 1), 480);
  Plug b(96000.0);
  b.Render(Noise(4800, 0.5, 1), 480);
  // On a: a route change clears (and so re-rates) its filters, a rate change
  // re-rates an oscillator, a kill rebuilds at the fade bottom.
  a.Set(kFilter1RoutePU, 2);
  a.Set(kLFOrate, 2);
  a->Kill();
  a.Render(Noise(4800, 0.5, 1), 480);
  EXPECT_EQ(a->mFilters[0].mTwoOverSR.load(), 2.0 / 48000.0);
  EXPECT_EQ(a->mFilters[4].mTwoOverSR.load(), 2.0 / 48000.0);
  EXPECT_EQ(a->mLFOs[0].mPhaseInc.load(), 4.0 / 48000.0);
  EXPECT_EQ(b->mFilters[0].mTwoOverSR.load(), 2.0 / 96000.0);
}

namespace {

// In a child process: the address space is capped so that the buffers for
// 768000 Hz cannot be had; the instance then passes its input through with
// its buffers marked absent, and the next reset, with memory back, retries.
// Exits 0 when all holds, else with the number of the first failed check.
void AllocationFailureScenario() {
  Plug p;
  const Stereo in = Noise(4096, 0.5, 2);
  p.Render(in, 512);
  rlimit old{};
  getrlimit(RLIMIT_AS, &old);
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  if (pages <= 0) std::exit(10);
  const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
  rlimit tight{cap, old.rlim_max};
  if (setrlimit(RLIMIT_AS, &tight) != 0) std::exit(11);

  if (p.SetSampleRate(768000.0) != kCompNoErr) std::exit(1);
  if (p->LastSetupResult() != QuovanEngine::SetupResult::kNoMemory) std::exit(2);
  if (p->mBuffersAllocated) std::exit(3);
  for (const VKRDelays& d : p->mDelays)
    if (d.mBuffer) std::exit(4);
  const Stereo out = p.Render(in, 512);
  if (out.l != in.l || out.r != in.r) std::exit(5);

  if (setrlimit(RLIMIT_AS, &old) != 0) std::exit(12);
  p->Reset();
  if (p->LastSetupResult() != QuovanEngine::SetupResult::kOk || !p->mBuffersAllocated) std::exit(6);
  if (p->mLastSampleRate != 768000.0) std::exit(7);
  if (p->mDelays[0].mLength != static_cast<int>(588000.0 * (768000.0 / 44100.0)) - 1) std::exit(8);
  const Stereo again = p.Render(Noise(76800, 0.5, 3), 512);
  if (!AllFinite(again.l) || MaxAbs(again.l) > 1.0) std::exit(9);
  std::exit(0);
}

}  // namespace

TEST(Frame, AllocationFailurePassesThroughAndRetries) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space cap does not work beside a sanitizer's shadow memory";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(AllocationFailureScenario(), ::testing::ExitedWithCode(0), "");
#endif
}

// Hosts often render in place: the output buffers are the input buffers.
TEST(Frame, InPlaceRenderGivesTheSameOutput) {
  const Stereo in = Bursts(44100, 0.6);
  Plug a, b;
  HeavySettings(a);
  HeavySettings(b);
  const Stereo ref = a.Render(in, 256);
  Stereo buf = in;
  for (size_t pos = 0; pos < buf.size(); pos += 256) {
    const int n = static_cast<int>(std::min<size_t>(256, buf.size() - pos));
    b.RenderBlock(&buf.l[pos], &buf.r[pos], &buf.l[pos], &buf.r[pos], n);
  }
  EXPECT_EQ(buf.l, ref.l);
  EXPECT_EQ(buf.r, ref.r);
}

// The render path allocates nothing: steady blocks, a fade bottom, transport
// and tempo changes, mono and stereo renders through the dispatcher.
TEST(Frame, RenderPathAllocatesNothing) {
  Plug p;
  HeavySettings(p);
  p.SetAll({{kTimeLFOsyncPU, 1}, {kPanLFOsyncPU, 2}});
  ASSERT_EQ(p.Call(kCompInitializeSelect, {}), kCompNoErr);
  const Stereo in = Noise(44100, 0.5, 4);
  p.Render(in, 512);
  Stereo out(in.size());
  long count = 0;
  {
    AllocationCounter counter;
    for (int block : {1, 64, 4096}) {
      for (size_t pos = 0; pos + block <= 20000; pos += block) {
        if (pos == 4096) p->Kill();
        p.SetTransport(pos < 10000 ? 120.0 : 97.0, pos / 22050.0 * 2.0, pos > 2000);
        p.RenderBlock(in.l.data() + pos, in.r.data() + pos, out.l.data() + pos, out.r.data() + pos, block);
      }
    }
    const double* ins[2] = {in.l.data(), in.r.data()};
    double* outs[2] = {out.l.data(), out.r.data()};
    RuzTransport tr{};
    tr.tempo = 133;
    tr.ppqPos = 3.0;
    tr.playing = 1;
    RuzRenderArgs args{2, 2, ins, outs, 512, &tr};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(p.Call(kCompRenderSelect, {reinterpret_cast<intptr_t>(&args)}), kCompNoErr);
    count = counter.Count();
  }
  EXPECT_EQ(count, 0);
  ASSERT_EQ(p.Call(kCompUninitializeSelect, {}), kCompNoErr);
  ASSERT_EQ(p.Call(kCompSetChannelsSelect, {1, 1}), kCompNoErr);
  ASSERT_EQ(p.Call(kCompInitializeSelect, {}), kCompNoErr);
  {
    AllocationCounter counter;
    const double* ins[1] = {in.l.data()};
    double* outs[1] = {out.l.data()};
    RuzRenderArgs args{1, 1, ins, outs, 1024, nullptr};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(p.Call(kCompRenderSelect, {reinterpret_cast<intptr_t>(&args)}), kCompNoErr);
    count = counter.Count();
  }
  EXPECT_EQ(count, 0);
}

// A long tail on silent input never leaves subnormal numbers in the state or
// the output. It dies away to the filters' floor: the one-pole modes keep
// their tiny DC, the state-variable modes a limit cycle near 1e-27 (the
// anti-denormal pair zeroes the high-pass term while the integrators still
// hold such values), and delay lines outside a filtered loop reach exact zero.
// Inside the render call the flush-to-zero guard hides any subnormal, so the
// filters' own offsets are checked on copies of the filters outside it.
TEST(Frame, SilentTailHasNoSubnormals) {
  struct Case {
    const char* what;
    int mode;   // Filter1 Mode (Filter2 follows)
    int route;  // Filter1 Route
    double floor;
    bool buffersZero;
  };
  const Case cases[] = {{"24db LP, IN+FB", 2, 0, 1e-20, false}, {"24db PEAK, OUTPUT", 6, 2, 1e-20, true},
                        {"24db BP, INPUT", 4, 3, 1e-20, false},  {"6db HP/LP, IN+FB", 0, 0, 1e-9, false},
                        {"18db HP/LP, FEEDBACK", 1, 1, 1e-9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug p;
    p.SetAll({{kFilter1ModePU, static_cast<double>(c.mode)}, {kFilter1RoutePU, static_cast<double>(c.route)},
              {kQV2InputPU, 2}, {kLevel2, 100}, {kDecay, 0}, {kDecay2, 0}, {kSize, 10}, {kSize2, 10}, {kMix, 100}});
    p.Render(Noise(22050, 0.8, 2), 512);
    bool subnormal = false;
    Stereo block(4096);
    for (size_t done = 0; done < 44100 * 40; done += block.size()) {
      const Stereo out = p.Render(block, 4096);
      for (size_t i = 0; i < out.size(); ++i) subnormal = subnormal || Subnormal(out.l[i]) || Subnormal(out.r[i]);
      ForEachStateValue(*p, false, [&](double v) { subnormal = subnormal || Subnormal(v); });
    }
    ForEachStateValue(*p, true, [&](double v) { subnormal = subnormal || Subnormal(v); });
    EXPECT_FALSE(subnormal);
    EXPECT_TRUE(FilterTailsStayNormal(*p, 10.0));
    const Stereo tail = p.Silence(44100);
    EXPECT_LT(MaxAbs(tail.l), c.floor);
    EXPECT_LT(MaxAbs(tail.r), c.floor);
    if (c.buffersZero) {
      double m = 0.0;
      for (const VKRDelays& d : p->mDelays)
        for (int i = 0; i < d.mLength; ++i) m = std::fmax(m, std::fabs(d.mBuffer[i]));
      EXPECT_EQ(m, 0.0);
    }
  }
}
