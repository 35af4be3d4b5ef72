#include "engine/CParamSmooth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

void setRate(double sr) { CParamSmooth::ParamSmoothSRscale = 44100.0 / sr; }

TEST(Smoother, FreshSmootherTakesNinetyNinePercent) {
  CParamSmooth s;
  EXPECT_EQ(s.mA, 1.0 - 0.99);
  EXPECT_EQ(s.step(1.0), 0.99);
  EXPECT_EQ(s.mTarget, 1.0);
}

// 2 pi in single precision, widened: the constant of the time scale.
constexpr double kTwoPiSingle = static_cast<double>(static_cast<float>(2.0 * std::numbers::pi));

TEST(Smoother, CoefficientsAtTwoRates) {
  struct Case { double sr, T, a; };
  // At 88200 Hz the scale 44100 / 88200 halves T.
  const Case cases[] = {{44100.0, 44.1, std::exp(-kTwoPiSingle / 44.1)},
                        {88200.0, 44.1, std::exp(-kTwoPiSingle / 22.05)},
                        {96000.0, 4410.0, std::exp(-kTwoPiSingle / (44100.0 / 96000.0 * 4410.0))}};
  for (const Case& c : cases) {
    setRate(c.sr);
    CParamSmooth s;
    s.setTime(c.T);
    EXPECT_NEAR(s.mA, c.a, 1e-15) << c.sr;
    EXPECT_EQ(s.mB, 1.0 - s.mA);
  }
  EXPECT_EQ(kTwoPiSingle, 6.2831854820251465);
}

TEST(Smoother, ZeroTimeFollowsAtOnce) {
  setRate(96000.0);
  CParamSmooth s;
  s.setTime(0.0);
  EXPECT_EQ(s.mA, 0.0);
  EXPECT_EQ(s.mB, 1.0);
  EXPECT_EQ(s.step(0.7), 0.7);
  EXPECT_EQ(s.step(-3.0), -3.0);
}

// The step response passes 1 - 1/e after T/2pi samples at 44100 Hz; at other
// rates the sample count scales by 44100 / rate (fewer samples at higher rates).
TEST(Smoother, StepResponseReachesTimeConstant) {
  const double target = 1.0 - std::exp(-1.0);
  for (double sr : {44100.0, 88200.0, 96000.0, 22050.0}) {
    for (double T : {44.1, 1323.0, 4410.0}) {
      setRate(sr);
      CParamSmooth s;
      s.setTime(T);
      s.mZ = 0.0;
      const double tau = (44100.0 / sr) * T / (2.0 * std::numbers::pi);  // samples
      const int before = static_cast<int>(std::floor(tau));
      double z = 0.0;
      for (int n = 0; n < before; ++n) z = s.step(1.0);
      EXPECT_LT(z, target) << sr << " " << T;
      z = s.step(1.0);
      EXPECT_GE(z, target) << sr << " " << T;
      EXPECT_EQ(s.mTarget, 1.0);
    }
  }
}

TEST(Smoother, HigherRateSpansFewerSamples) {
  setRate(44100.0);
  CParamSmooth a;
  a.setTime(4410.0);
  setRate(88200.0);
  CParamSmooth b;
  b.setTime(4410.0);
  // One step at 88200 Hz decays as much as two at 44100 Hz.
  EXPECT_NEAR(b.mA, a.mA * a.mA, 1e-12);
}

TEST(Smoother, NewTimeKeepsTheGlide) {
  setRate(44100.0);
  CParamSmooth s;
  s.setTime(44.1);
  for (int n = 0; n < 5; ++n) s.step(2.0);
  const double z = s.mZ;
  setRate(192000.0);
  s.setTime(44.1);
  EXPECT_EQ(s.mZ, z);
  EXPECT_EQ(s.mTarget, 2.0);
  s.step(2.0);
  EXPECT_GT(s.mZ, z);
  EXPECT_LT(s.mZ, 2.0);
}

}  // namespace
