#include "engine/MultiLFO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

MultiLFO makeLFO(int shape, int pol, double hz, double sr = 44100.0) {
  MultiLFO::mSampleRate = sr;
  MultiLFO l;
  l.mShape = shape;
  l.setPol(pol);
  l.setRate(hz);
  return l;
}

TEST(LFORate, PhaseStepAndChaoticStep) {
  MultiLFO l = makeLFO(1, 0, 1.0);
  EXPECT_EQ(l.mPhaseInc, 2.0 / 44100.0);
  EXPECT_EQ(l.mLorDt, 2.9 * (2.0 / 44100.0));
  l.setRate(1000.0);
  EXPECT_EQ(l.mLorDt, 0.08);
  MultiLFO::mSampleRate = 96000.0;  // a new rate applies at the next setRate only
  EXPECT_EQ(l.mPhaseInc, 2000.0 / 44100.0);
  l.setRate(1.0);
  EXPECT_EQ(l.mPhaseInc, 2.0 / 96000.0);
}

TEST(LFOPhase, SetPhaseMapsCyclePosition) {
  MultiLFO l = makeLFO(2, 0, 1.0);
  l.setPhase(0.25);
  EXPECT_EQ(l.mPhase, -0.5);
  l.setPhase(0.0);
  EXPECT_EQ(l.mPhase, -1.0);
  l.setPhase(-1.0);
  EXPECT_EQ(l.mPhase, -1.0);
  l.setPhase(1.0);
  EXPECT_EQ(l.mPhase, 1.0);
}

TEST(LFOPhase, WrapTakesOneSampleWithoutStep) {
  MultiLFO l = makeLFO(2, 0, 1.0);
  l.mPhaseInc = 0.001;
  l.mPhase = 0.9995;
  l.nextSample();
  EXPECT_DOUBLE_EQ(l.mPhase, 1.0005);
  EXPECT_EQ(l.mOutA, l.mPhase);
  l.nextSample();
  EXPECT_DOUBLE_EQ(l.mPhase, -0.9995);
  l.nextSample();
  EXPECT_DOUBLE_EQ(l.mPhase, -0.9985);
}

// A cycle lasts 2 / mPhaseInc steps plus the wrap sample; the wave keeps its
// phase: the sine starts its cycle at the wrap and crosses zero mid-cycle.
TEST(LFOWaves, PeriodAndPhaseOfEachWave) {
  const double sr = 44100.0, hz = 5.0;  // 8820 steps per cycle, plus the wrap
  for (int shape = 1; shape <= 4; ++shape) {
    MultiLFO l = makeLFO(shape, 0, hz, sr);
    l.setPhase(0.0);
    std::vector<int> wraps;
    std::vector<double> out;
    double prev = l.mPhase;
    for (int n = 0; n < 3 * 8822; ++n) {
      l.nextSample();
      if (l.mPhase < prev) wraps.push_back(n);
      prev = l.mPhase;
      out.push_back(l.mOutA);
    }
    ASSERT_EQ(wraps.size(), 3u) << shape;
    EXPECT_EQ(wraps[0], 8820) << shape;  // phase reaches 1.0 on sample 8819
    EXPECT_EQ(wraps[1] - wraps[0], 8821) << shape;
    EXPECT_EQ(wraps[2] - wraps[1], 8821) << shape;
    // Sample n (0-based) of the first cycle has phase -1 + (n + 1) * inc.
    const double inc = 2.0 * hz / sr;
    for (int n : {0, 2204, 4409, 6614, 8818}) {
      const double p = -1.0 + (n + 1) * inc;
      double v = 0.0;
      switch (shape) {
        case 1: v = std::sin(std::numbers::pi * p); break;
        case 2: v = p; break;
        case 3: v = -p; break;
        case 4: v = p >= 0.0 ? 1.0 : -1.0; break;
      }
      EXPECT_NEAR(out[n], v, 1e-9) << "shape " << shape << " n " << n;
    }
  }
}

// With a rate that does not divide the sample rate the cycle length varies by
// a sample but keeps the mean 2 / mPhaseInc + 1.
TEST(LFOWaves, MeanPeriodAtAnyRate) {
  for (double sr : {44100.0, 192000.0}) {
    MultiLFO l = makeLFO(2, 0, 3.7, sr);
    const double inc = l.mPhaseInc;
    double prev = l.mPhase;
    int first = -1, last = -1, cycles = -1;
    for (int n = 0; n < 25 * static_cast<int>(sr / 3.7); ++n) {
      l.nextSample();
      if (l.mPhase < prev) {
        if (first < 0) first = n;
        last = n;
        ++cycles;
      }
      prev = l.mPhase;
      ASSERT_LT(l.mPhase, 1.0 + inc);
      ASSERT_GE(l.mPhase, -1.0);
    }
    ASSERT_GE(cycles, 20);
    EXPECT_NEAR(static_cast<double>(last - first) / cycles, 2.0 / inc + 1.0, 0.1) << sr;
  }
}

TEST(LFOWaves, PulseAtZeroPhaseIsHigh) {
  MultiLFO l = makeLFO(4, 0, 1.0);
  l.mPhaseInc = 0.0;
  l.mPhase = 0.0;
  l.nextSample();
  EXPECT_EQ(l.mOutA, 1.0);
  l.mPhase = -1e-12;
  l.nextSample();
  EXPECT_EQ(l.mOutA, -1.0);
}

TEST(LFOPolarity, OffsetAndScale) {
  struct Case { int pol; double v, out; };
  const Case cases[] = {{0, 0.5, 0.5},   {1, 0.5, -0.5},  {2, 0.5, 0.75},  {2, -1.0, 0.0},
                        {2, 0.0, 0.5},   {3, 0.5, -0.25}, {3, 0.0, -0.5},   {3, -1.0, -1.0}};
  for (const Case& c : cases) {
    MultiLFO l = makeLFO(2, c.pol, 1.0);
    l.mPhaseInc = 0.0;
    l.mPhase = c.v;
    l.nextSample();
    EXPECT_EQ(l.mOutA, c.out) << "pol " << c.pol << " v " << c.v;
    EXPECT_EQ(l.mOutB, c.out);
    EXPECT_EQ(l.mRawOut, c.v);
  }
  MultiLFO down = makeLFO(3, 3, 1.0);  // RAMP DOWN, NEGATIVE, phase 0.5
  down.mPhaseInc = 0.0;
  down.mPhase = 0.5;
  down.nextSample();
  EXPECT_EQ(down.mOutA, -0.75);
  down.setPol(7);  // unknown polarity: offset and scale stay
  EXPECT_EQ(down.mPolarity, 7);
  EXPECT_EQ(down.mPolOffset, -1.0);
  EXPECT_EQ(down.mPolScale, 0.5);
}

TEST(LFOPolarity, NormalisedOutputForTheLED) {
  MultiLFO sine = makeLFO(1, 1, 1.0);  // INVERT
  sine.setPhase(0.3);
  sine.nextSample();
  const double v = sine.mRawOut;
  EXPECT_EQ(sine.mOutA, -v);
  EXPECT_EQ(sine.getNormOut(), (v + 1.0) * 0.5);
  sine.setPol(2);  // POSITIVE: the output itself
  sine.nextSample();
  EXPECT_EQ(sine.getNormOut(), sine.mOutA);
  for (int pol = 0; pol < 4; ++pol) {
    MultiLFO chaos = makeLFO(0, pol, 3.0);
    for (int n = 0; n < 1000; ++n) chaos.nextSample();
    EXPECT_EQ(chaos.getNormOut(), chaos.mOutA) << pol;
  }
}

TEST(LFOChaos, FreshOscillatorWithoutRateHolds) {
  MultiLFO l;
  l.mShape = 0;
  for (int n = 0; n < 10; ++n) l.nextSample();
  EXPECT_EQ(l.mOutA, 0.0);
  EXPECT_EQ(l.mOutB, 0.06790000200271606);
  EXPECT_EQ(l.mRawOut, 0.0);
}

TEST(LFOChaos, DeterministicAndIgnoresPolarity) {
  MultiLFO a = makeLFO(0, 0, 2.0), b = makeLFO(0, 3, 2.0);
  for (int n = 0; n < 100000; ++n) {
    a.nextSample();
    b.nextSample();
    ASSERT_EQ(a.mOutA, b.mOutA);
    ASSERT_EQ(a.mOutB, b.mOutB);
  }
  MultiLFO c = a;  // a copy continues the same path
  for (int n = 0; n < 1000; ++n) { a.nextSample(); c.nextSample(); }
  EXPECT_EQ(a.mLorX, c.mLorX);
  EXPECT_EQ(a.mLorZ, c.mLorZ);
}

// The chaotic wave moves irregularly, never goes negative and stays bounded
// over long runs at every step size up to the 0.08 cap.
TEST(LFOChaos, BoundedIrregularAndNonNegative) {
  for (double hz : {0.05, 1.0, 20.0, 1000.0}) {
    MultiLFO l = makeLFO(0, 0, hz);
    double maxA = 0.0, maxB = 0.0, minA = 1e9;
    int directionChanges = 0;
    double prev = 0.0, prevDiff = 0.0;
    const int len = hz < 1.0 ? 4000000 : 1000000;
    for (int n = 0; n < len; ++n) {
      l.nextSample();
      ASSERT_GE(l.mOutA, 0.0);
      ASSERT_GE(l.mOutB, 0.0);
      maxA = std::max(maxA, l.mOutA);
      maxB = std::max(maxB, l.mOutB);
      if (n > len / 2) minA = std::min(minA, l.mOutA);
      const double diff = l.mOutB - prev;
      if (diff * prevDiff < 0.0) ++directionChanges;
      prevDiff = diff;
      prev = l.mOutB;
    }
    EXPECT_LT(maxA, hz < 1.0 ? 0.9 : 1.2) << hz;
    EXPECT_LT(maxB, 1.5) << hz;
    EXPECT_GT(maxA, 0.3) << hz;  // it really moves
    EXPECT_LT(minA, 0.1) << hz;
    EXPECT_GT(directionChanges, 4) << hz;
  }
}

TEST(LFOWaves, UnknownWaveHoldsOutputs) {
  MultiLFO l = makeLFO(2, 0, 100.0);
  l.nextSample();
  const double a = l.mOutA;
  l.mShape = 9;
  l.nextSample();
  EXPECT_EQ(l.mOutA, a);
}

}  // namespace
