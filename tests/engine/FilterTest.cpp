#include "engine/Filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <vector>

namespace {

using cd = std::complex<double>;
constexpr double kPi = std::numbers::pi;

Filter makeFilter(double sr, int mode) {
  Filter::mSampleRate = sr;
  Filter f;
  f.mMode = mode;
  f.clear();
  return f;
}

bool isSubnormal(double v) { return std::fpclassify(v) == FP_SUBNORMAL; }

bool anyStateSubnormal(const Filter& f) {
  for (double v : {f.mLPState[0], f.mLPState[1], f.mLPState[2], f.mHPState[0], f.mHPState[1],
                   f.mHPState[2], f.mS1[0], f.mS1[1], f.mS2[0], f.mS2[1]})
    if (isSubnormal(v)) return true;
  return false;
}

// Gain of a steady sine: RMS of output over input after the transient.
double measureGain(Filter& f, double freq, double sr) {
  const double w = 2.0 * kPi * freq / sr;
  const int warm = 65536, len = 65536;
  double in2 = 0.0, out2 = 0.0;
  for (int n = 0; n < warm + len; ++n) {
    const double x = 0.5 * std::sin(w * n);
    const double y = f.process(x);
    if (n >= warm) { in2 += x * x; out2 += y * y; }
  }
  return std::sqrt(out2 / in2);
}

// Frequency response derived independently of the code: one-pole sections
// a / (1 - (1 - a) z^-1), and for the state-variable modes the analog
// prototype (LP 1, BP s, HP s^2 over s^2 + R s + 1) through the bilinear
// transform s = j tan(w/2) / g, which is what trapezoidal integrators give.
double analyticGain(const Filter& f, double freq, double sr) {
  const double w = 2.0 * kPi * freq / sr;
  const int mode = f.mMode;
  if (mode == 0 || mode == 1) {
    const cd zi = std::polar(1.0, -w);
    const double a = f.mCF, b = f.mCFHP;
    const cd la = a / (1.0 - (1.0 - a) * zi);
    const cd hb = 1.0 - b / (1.0 - (1.0 - b) * zi);
    return mode == 0 ? std::abs(la * hb) : std::abs(std::pow(la * hb, 3));
  }
  const cd s = cd(0.0, std::tan(w / 2.0) / f.mCF);
  const cd d1 = s * s + f.mDamp[0].load() * s + 1.0;
  const cd d2 = s * s + f.mDamp[1].load() * s + 1.0;
  cd h;
  switch (mode) {
    case 2: h = 1.0 / (d1 * d2); break;
    case 3: h = (s * s) * (s * s) / (d1 * d2); break;
    case 4: h = (s * s + s + 1.0) * s / (d1 * d2); break;
    case 5: h = (s * s + 1.0) * (s * s + 1.0) / (d1 * d2); break;
    default: h = (s * s + s + 1.0) * (s * s + s + 1.0) / (d1 * d2); break;
  }
  return std::abs(h * f.mResGain.load());
}

// ---------------------------------------------------------------- coefficients

// The state-variable coefficient as the filter's formula gives it: the
// cutoff 19950^x + 50 Hz relative to half the rate, through the rational
// approximation of tan(pi w / 2).
double RationalTan(double x, double sr) {
  const double w = (std::pow(19950.0, x) + 50.0) * (2.0 / sr);
  const double w2 = w * w;
  return ((0.104719689 * w2 - 4.456340011) * w2 + 16.25477937) * w / ((w2 - 11.34797665) * w2 + 10.34811394);
}

TEST(FilterCoefficients, CalcCFValues) {
  struct Case { double sr; int mode; double x, expected, tol; };
  // One-pole coefficients between 44100 Hz (x itself) and 88200 Hz (the
  // table, 0.31 at x = 0.5 and 0.355 at 0.55), linear in the rate scale.
  const double rs48 = std::pow(48000.0 / 44100.0 - 1.0, 0.75) + 1.0;
  const Case cases[] = {
      {44100.0, 0, 0.5, 0.5, 1e-15},
      {44100.0, 0, 0.0, 0.001, 1e-15},  // clamped to 0.001 .. 0.999
      {44100.0, 0, 1.0, 0.999, 1e-15},
      {44100.0, 1, 0.37, 0.37, 1e-15},
      {88200.0, 0, 0.5, 0.31, 1e-15},
      {88200.0, 0, 0.52, 0.6 * 0.31 + 0.4 * 0.355, 1e-12},
      {48000.0, 1, 0.5, (2.0 - rs48) * 0.5 + (rs48 - 1.0) * 0.31, 1e-15},
      {44100.0, 2, 0.5, RationalTan(0.5, 44100.0), 1e-15},
      {44100.0, 2, 0.5, std::tan(kPi * (std::sqrt(19950.0) + 50.0) / 44100.0), 3e-5 * 0.0136247},
      {44100.0, 2, 0.999, RationalTan(0.999, 44100.0), 1e-14},
      {44100.0, 6, 0.999, RationalTan(0.999, 44100.0), 1e-14},
      {44100.0, 6, 1.0, RationalTan(0.999, 44100.0), 1e-14},
      {96000.0, 3, 0.0, RationalTan(0.001, 96000.0), 1e-15},
      {22050.0, 0, 0.3, 0.3, 1e-15},  // below 44100 Hz: the 44100 Hz coefficients
      {8000.0, 1, 0.8, 0.8, 1e-15},
  };
  for (const Case& c : cases) {
    const Filter f = makeFilter(c.sr, c.mode);
    EXPECT_NEAR(f.CalcCF(c.x), c.expected, c.tol) << c.sr << " mode " << c.mode << " x " << c.x;
  }
}

TEST(FilterCoefficients, StateVariableCoefficientIsPrewarpedTangent) {
  const Filter f = makeFilter(44100.0, 2);
  for (double x : {0.001, 0.3, 0.6, 0.9, 0.999}) {
    const double fc = std::pow(19950.0, x) + 50.0;
    const double exact = std::tan(kPi * fc / 44100.0);
    EXPECT_NEAR(f.CalcCF(x) / exact, 1.0, 5e-5) << x;
  }
}

TEST(FilterCoefficients, ClearSetsRateScale) {
  struct Case { double sr, scale; };
  auto scale = [](double sr) { return std::pow(sr / 44100.0 - 1.0, 0.75) + 1.0; };
  const Case cases[] = {{44100.0, 1.0},           {88200.0, 2.0},           {48000.0, scale(48000.0)},
                        {96000.0, scale(96000.0)}, {192000.0, scale(192000.0)}, {22050.0, 1.0},
                        {8000.0, 1.0}};
  for (const Case& c : cases) {
    const Filter f = makeFilter(c.sr, 0);
    EXPECT_NEAR(f.mRateScale, c.scale, 1e-15) << c.sr;
    EXPECT_EQ(f.mTwoOverSR, 2.0 / c.sr);
  }
}

TEST(FilterCoefficients, ClearRestartsStatesAndKeepsCoefficients) {
  Filter f = makeFilter(44100.0, 6);
  f.mOutsideLoop = true;
  f.setRes(0.7, 0.0);
  f.mCF = 0.3;
  f.mCFHP = 0.02;
  for (int n = 0; n < 100; ++n) f.process(n % 2 ? 0.9 : -0.4);
  const double damp0 = f.mDamp[0], gain = f.mResGain;
  f.clear();
  EXPECT_EQ(f.mS1[0], 0.0); EXPECT_EQ(f.mS1[1], 0.0);
  EXPECT_EQ(f.mS2[0], 0.0); EXPECT_EQ(f.mS2[1], 0.0);
  EXPECT_EQ(f.mCF, 0.3);
  EXPECT_EQ(f.mCFHP, 0.02);
  EXPECT_EQ(f.mDamp[0], damp0);
  EXPECT_EQ(f.mResGain, gain);
  EXPECT_EQ(f.mMode, 6);
}

TEST(FilterCoefficients, SetResDampingAndGain) {
  struct Case { int mode; bool outside; double r, s, gain, damp0, damp1; };
  const Case cases[] = {
      // r = 0 inside the loop: unit quality factors and gain 1/1.05
      {2, false, 0.0, 0.7, 1.0 / 1.05, 1.0 / 0.54, 1.0 / 1.31},
      // outside the loop k = 0.066; r scaled by 1.5 then raised by 1
      {3, true, 1.0, 0.0, 1.0 / (0.066 * (2.25 + 1.5) + 1.05), 1.0 / (0.54 * 2.5), 1.0 / (1.31 * 2.5)},
      // inside the loop k = 1 and r = 0.6 at full decay
      {2, false, 1.0, 1.0, 1.0 / (0.81 + 0.9 + 1.05), 1.0 / (0.54 * 1.9), 1.0 / (1.31 * 1.9)},
      // band-pass: c = 1.35 at a scaled r of 0, 1.0 from a scaled r of 1
      {4, false, 0.0, 0.3, 1.35, 1.0 / 0.54, 1.0 / 1.31},
      {4, true, 0.5, 0.0, 1.0 / (0.066 * 2.0 + 1.0), 1.0 / (0.54 * 2.0), 1.0 / (1.31 * 2.0)},
      // notch: gain exactly 1, damping from 1.5 r + 0.75 without the +1
      {5, false, 0.0, 0.5, 1.0, 1.0 / (0.54 * 0.75), 1.0 / (1.31 * 0.75)},
      {5, true, 1.0, 0.0, 1.0, 1.0 / (0.54 * 2.25), 1.0 / (1.31 * 2.25)},
      // peak: scaled r at least 0.4, so c at most 1.35 - 0.35 sqrt(0.4)
      {6, true, 0.0, 0.0, (1.35 - 0.35 * std::sqrt(0.4)) / (0.066 * (0.16 + 0.4) + 1.0), 1.0 / (0.54 * 1.4),
       1.0 / (1.31 * 1.4)},
  };
  for (const Case& c : cases) {
    Filter f = makeFilter(44100.0, c.mode);
    f.mOutsideLoop = c.outside;
    f.setRes(c.r, c.s);
    EXPECT_NEAR(f.mResGain, c.gain, 1e-12) << "mode " << c.mode << " r " << c.r;
    EXPECT_NEAR(f.mDamp[0], c.damp0, 1e-12) << "mode " << c.mode << " r " << c.r;
    EXPECT_NEAR(f.mDamp[1], c.damp1, 1e-12) << "mode " << c.mode << " r " << c.r;
  }
  // Band and peak gain correction never exceeds 1.35 and reaches 1.0.
  for (int mode : {4, 6}) {
    for (double r = 0.0; r <= 1.0; r += 0.05) {
      Filter f = makeFilter(44100.0, mode);
      f.mOutsideLoop = true;
      f.setRes(r, 0.0);
      const double rs = mode == 4 ? 4.0 * r * r : 3.6 * r * r + 0.4;
      const double c = f.mResGain * (0.066 * (rs * rs + rs) + 1.0);
      EXPECT_LE(c, (mode == 4 ? 1.35 : 1.35 - 0.35 * std::sqrt(0.4)) + 1e-12);
      if (rs >= 1.0) {
        EXPECT_NEAR(c, 1.0, 1e-12) << r;
      }
    }
  }
}

TEST(FilterCoefficients, SetResInOnePoleModesKeepsGain) {
  Filter f = makeFilter(44100.0, 1);
  f.mResGain = 0.25;
  f.mOutsideLoop = true;
  f.setRes(0.5, 0.0);
  EXPECT_EQ(f.mResGain, 0.25);
  EXPECT_NEAR(f.mDamp[0], 1.0 / (0.54 * 0.5), 1e-12);
}

// Every rate the host may choose gives finite coefficients in the range the
// sections are stable for; the state-variable one rises with the cutoff.
TEST(FilterCoefficients, FiniteAndInRangeAtEveryRate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double sr : {8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                    192000.0, 384000.0}) {
    const Filter one = makeFilter(sr, 0);
    const Filter svf = makeFilter(sr, 2);
    double last = 0.0;
    std::vector<double> xs = {-1.0, nan, 2.0};
    for (int k = 0; k <= 1000; ++k) xs.push_back(k / 1000.0);
    for (double x : xs) {
      const double a = one.CalcCF(x), g = svf.CalcCF(x);
      ASSERT_TRUE(a >= 1e-5 && a <= 0.999) << sr << " x " << x << " a " << a;
      ASSERT_TRUE(g > 0.0 && g < 6.32) << sr << " x " << x << " g " << g;
      if (x >= 0.0 && x <= 1.0) {
        EXPECT_GE(g, last) << sr << " x " << x;
        last = g;
      }
    }
  }
}

// -------------------------------------------------------------------- response

struct ResponseCase { double sr; int mode; double cut, hp, r; bool outside; };

void PrintTo(const ResponseCase& c, std::ostream* os) {
  *os << "sr " << c.sr << " mode " << c.mode << " cut " << c.cut << " r " << c.r
      << (c.outside ? " outside" : " inside");
}

class FilterResponse : public ::testing::TestWithParam<ResponseCase> {};

Filter makeConfigured(const ResponseCase& c) {
  Filter f = makeFilter(c.sr, c.mode);
  f.mOutsideLoop = c.outside;
  if (c.mode >= 2) f.setRes(c.r, 0.5);
  f.mCF = f.CalcCF(c.cut);
  f.mCFHP = f.CalcCF(c.hp);
  return f;
}

TEST_P(FilterResponse, MeasuredSineGainMatchesAnalytic) {
  const ResponseCase c = GetParam();
  for (double freq : {40.0, 150.0, 600.0, 1100.0, 2500.0, 7000.0, 15000.0}) {
    Filter f = makeConfigured(c);
    const double expected = analyticGain(f, freq, c.sr);
    const double measured = measureGain(f, freq, c.sr);
    EXPECT_NEAR(measured, expected, 0.01 * expected + 1e-6)
        << "sr " << c.sr << " mode " << c.mode << " f " << freq;
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllModes, FilterResponse,
    ::testing::Values(ResponseCase{44100.0, 0, 0.3, 0.05, 0.0, false},
                      ResponseCase{96000.0, 0, 0.3, 0.05, 0.0, false},
                      ResponseCase{44100.0, 1, 0.4, 0.02, 0.0, false},
                      ResponseCase{96000.0, 1, 0.4, 0.02, 0.0, false},
                      ResponseCase{44100.0, 2, 0.7, 0.0, 0.5, false},
                      ResponseCase{96000.0, 2, 0.7, 0.0, 1.0, true},
                      ResponseCase{44100.0, 3, 0.7, 0.0, 0.5, false},
                      ResponseCase{96000.0, 3, 0.7, 0.0, 1.0, true},
                      ResponseCase{44100.0, 4, 0.7, 0.0, 0.5, false},
                      ResponseCase{96000.0, 4, 0.7, 0.0, 1.0, true},
                      ResponseCase{44100.0, 5, 0.7, 0.0, 0.5, false},
                      ResponseCase{96000.0, 5, 0.7, 0.0, 1.0, true},
                      ResponseCase{44100.0, 6, 0.7, 0.0, 0.5, false},
                      ResponseCase{96000.0, 6, 0.7, 0.0, 1.0, true}));

// The shapes a listener expects, cutoff about 1072 Hz (x = 0.7) at 44100 Hz.
TEST(FilterShape, EachModeDoesWhatItsNameSays) {
  const double sr = 44100.0;
  auto configured = [&](int mode) {
    return makeConfigured(ResponseCase{sr, mode, 0.7, 0.0, 0.4, false});
  };
  auto gainAt = [&](int mode, double freq) {
    Filter f = configured(mode);
    return measureGain(f, freq, sr);
  };
  const double fc = std::pow(19950.0, 0.7) + 50.0;
  const double centre = std::atan(configured(2).mCF) * sr / kPi;  // where s = j
  const double g2 = configured(2).mResGain, g5 = configured(5).mResGain;
  EXPECT_NEAR(centre, fc, 0.01 * fc);

  EXPECT_NEAR(gainAt(2, fc / 10.0), g2, 0.05 * g2);  // low-pass: pass band at its gain
  EXPECT_LT(gainAt(2, fc * 10.0), 1e-3 * g2);        // 24 dB per octave above
  EXPECT_NEAR(gainAt(3, fc * 10.0), g2, 0.05 * g2);  // high-pass mirrors it
  EXPECT_LT(gainAt(3, fc / 10.0), 1e-3 * g2);
  const double bpPeak = gainAt(4, centre);
  EXPECT_GT(bpPeak, 5.0 * gainAt(4, fc / 10.0));     // band-pass, 12 dB per octave skirts
  EXPECT_GT(bpPeak, 5.0 * gainAt(4, fc * 10.0));
  EXPECT_EQ(g5, 1.0);
  EXPECT_LT(gainAt(5, centre), 1e-3);                 // notch: deep at the centre,
  EXPECT_NEAR(gainAt(5, fc / 10.0), 1.0, 0.05);       // unity away from it
  EXPECT_NEAR(gainAt(5, fc * 10.0), 1.0, 0.05);
  EXPECT_GT(gainAt(6, centre), 2.0 * gainAt(6, fc / 10.0));  // peak raised above its skirts
  EXPECT_GT(gainAt(6, centre), 2.0 * gainAt(6, fc * 10.0));
}

// ------------------------------------------------------------- paired lanes

struct PairCase { double sr; int modeA, modeB; double cut, r; bool outside; };

void PrintTo(const PairCase& c, std::ostream* os) {
  *os << "sr " << c.sr << " modes " << c.modeA << "/" << c.modeB << " cut " << c.cut << " r " << c.r
      << (c.outside ? " outside" : " inside");
}

class FilterPair : public ::testing::TestWithParam<PairCase> {};

// Two filters through processPair against two others through process(), fed
// the same inputs: each lane gives its own filter's output, bit for bit. The
// lanes get different inputs and opposite settings (cutoff x and 1 - x,
// resonance r and 1 - r), and the cutoffs move at every control tick.
TEST_P(FilterPair, EachLaneIsItsOwnFilterBitForBit) {
  const PairCase c = GetParam();
  auto configure = [&](int mode, double cut, double r, double hp) {
    Filter f = makeFilter(c.sr, mode);
    f.mOutsideLoop = c.outside;
    if (mode >= 2) f.setRes(r, 0.6);
    f.mCF = f.CalcCF(cut);
    f.mCFHP = f.CalcCF(hp);
    return f;
  };
  Filter a = configure(c.modeA, c.cut, c.r, 0.02), b = configure(c.modeB, 1.0 - c.cut, 1.0 - c.r, 0.3);
  Filter refA = a, refB = b;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> noise(-1.0, 1.0), sweep(0.0, 1.0);
  const int len = 6000;
  int firstDiff = -1;
  for (int n = 0; n < len && firstDiff < 0; ++n) {
    if (n > 0 && n % 129 == 0 && n < len / 2) {
      const double cutA = sweep(rng), cutB = sweep(rng);
      a.mCF = refA.mCF = a.CalcCF(cutA);
      b.mCF = refB.mCF = b.CalcCF(cutB);
    }
    // Noise, an impulse now and then, and a silent tail.
    const double xa = n < len / 2 ? (n % 500 == 7 ? 1.0 : noise(rng)) : 0.0;
    const double xb = n < len / 2 ? 0.5 * noise(rng) : 0.0;
    double ya = 0.0, yb = 0.0;
    Filter::processPair(a, b, xa, xb, ya, yb);
    const double ra = refA.process(xa), rb = refB.process(xb);
    if (std::memcmp(&ya, &ra, sizeof ya) != 0 || std::memcmp(&yb, &rb, sizeof yb) != 0) {
      firstDiff = n;
      ADD_FAILURE() << "sample " << n << ": left " << ya << " vs " << ra << ", right " << yb << " vs " << rb;
    }
  }
  EXPECT_EQ(firstDiff, -1);
  // The states, too: the next sample after the run starts from the same place.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(a.mLPState[k], refA.mLPState[k]);
    EXPECT_EQ(b.mHPState[k], refB.mHPState[k]);
  }
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(a.mS1[k], refA.mS1[k]);
    EXPECT_EQ(b.mS2[k], refB.mS2[k]);
  }
}

std::vector<PairCase> PairCases() {
  std::vector<PairCase> cases;
  for (double sr : {44100.0, 96000.0})
    for (int mode = 0; mode <= 6; ++mode)
      for (double cut : {0.0, 1.0})
        for (double r : {0.0, 1.0}) cases.push_back({sr, mode, mode, cut, r, mode % 2 == 0});
  for (int mode = 0; mode <= 6; ++mode) cases.push_back({44100.0, mode, mode, 0.5, 0.5, mode % 2 != 0});
  // Lanes in different modes take the single-filter path.
  cases.push_back({44100.0, 2, 5, 0.3, 0.7, false});
  cases.push_back({96000.0, 1, 6, 0.8, 0.2, true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllModesBothRatesExtremes, FilterPair, ::testing::ValuesIn(PairCases()));

// ------------------------------------------------------------------- stability

// White noise through every resonant mode at its strongest resonance, with the
// cutoff fixed at the ends of its range or jumping at every control tick.
TEST(FilterStability, MaximumResonanceOverLongNoiseRun) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-1.0, 1.0), cut(0.0, 1.0);
  for (double sr : {44100.0, 192000.0}) {
    for (int mode = 2; mode <= 6; ++mode) {
      for (bool outside : {false, true}) {
        for (double x : {0.001, 0.5, 0.999, -1.0}) {
          Filter f = makeFilter(sr, mode);
          f.mOutsideLoop = outside;
          f.setRes(1.0, 0.999);
          f.mCF = f.CalcCF(x);
          double peak = 0.0;
          for (int n = 0; n < 2 * 44100; ++n) {
            if (x < 0.0 && n % 129 == 0) f.mCF = f.CalcCF(cut(rng));
            const double y = f.process(noise(rng));
            ASSERT_TRUE(std::isfinite(y)) << "mode " << mode << " n " << n;
            peak = std::max(peak, std::fabs(y));
          }
          EXPECT_LT(peak, 50.0) << "sr " << sr << " mode " << mode << " x " << x;
        }
      }
    }
  }
}

// A mode switch can leave a state-variable coefficient (up to about 6.2) or
// anything else in mCF; the one-pole sections must not diverge on it.
TEST(FilterStability, OnePoleModesSurviveForeignCoefficients) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  for (int mode : {0, 1}) {
    for (double a : {6.19, 1.0, 2.5, 0.0, -0.5}) {
      for (double b : {6.19, 0.0, -1.0}) {
        Filter f = makeFilter(44100.0, mode);
        f.mCF = a;
        f.mCFHP = b;
        double peak = 0.0;
        for (int n = 0; n < 100000; ++n) peak = std::max(peak, std::fabs(f.process(noise(rng))));
        EXPECT_LT(peak, 10.0) << "mode " << mode << " a " << a << " b " << b;
      }
    }
  }
}

// At rates far from 44100 Hz the coefficient limits keep every mode stable.
TEST(FilterStability, StableAtExtremeRates) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> noise(-1.0, 1.0), cut(0.0, 1.0);
  for (double sr : {8000.0, 22050.0, 192000.0, 384000.0}) {
    for (int mode = 0; mode <= 6; ++mode) {
      Filter f = makeFilter(sr, mode);
      f.mOutsideLoop = true;
      if (mode >= 2) f.setRes(1.0, 0.0);
      f.mCFHP = f.CalcCF(0.001);
      double peak = 0.0;
      for (int n = 0; n < 200000; ++n) {
        if (n % 129 == 0) f.mCF = f.CalcCF(n % 2580 < 129 ? 0.999 : cut(rng));
        peak = std::max(peak, std::fabs(f.process(noise(rng))));
      }
      EXPECT_LT(peak, 50.0) << "sr " << sr << " mode " << mode;
    }
  }
}

// ---------------------------------------------------------------- denormals

TEST(FilterSilence, SilenceAfterClearIsExactlyZeroInStateVariableModes) {
  for (int mode = 2; mode <= 6; ++mode) {
    Filter f = makeFilter(44100.0, mode);
    f.setRes(0.8, 0.5);
    f.mCF = f.CalcCF(0.6);
    for (int n = 0; n < 10000; ++n) ASSERT_EQ(f.process(0.0), 0.0) << "mode " << mode;
  }
}

TEST(FilterSilence, OnePoleModesSettleAtMinusOffset) {
  for (int mode : {0, 1}) {
    Filter f = makeFilter(44100.0, mode);
    f.mCF = f.CalcCF(0.4);
    f.mCFHP = f.CalcCF(0.05);
    double y = 0.0;
    for (int n = 0; n < 200000; ++n) y = f.process(0.0);
    EXPECT_NEAR(y, -1e-11, 1e-20) << "mode " << mode;
  }
}

// After an impulse the tail dies away without any state ever becoming a
// subnormal number (which would slow every later sample many times over).
TEST(FilterSilence, ImpulseTailLeavesNoSubnormalState) {
  for (int mode = 0; mode <= 6; ++mode) {
    for (double x : {0.001, 0.5, 0.999}) {
      Filter f = makeFilter(44100.0, mode);
      f.mOutsideLoop = true;
      if (mode >= 2) f.setRes(1.0, 0.0);
      f.mCF = f.CalcCF(x);
      f.mCFHP = f.CalcCF(mode < 2 ? 0.5 : 0.001);
      f.process(1.0);
      double late = 0.0;
      const int len = 10 * 44100;
      for (int n = 0; n < len; ++n) {
        const double y = f.process(0.0);
        ASSERT_FALSE(isSubnormal(y) || anyStateSubnormal(f)) << "mode " << mode << " x " << x << " n " << n;
        if (n > len - 44100) late = std::max(late, std::fabs(mode < 2 ? y + 1e-11 : y));
      }
      // State-variable tails end below 1e-20 (the offsets hold them near 1e-27).
      EXPECT_LT(late, 1e-20) << "mode " << mode << " x " << x;
    }
  }
}

TEST(FilterProcess, UnknownModePassesSignal) {
  Filter f = makeFilter(44100.0, 9);
  EXPECT_EQ(f.process(0.25), 0.25);
  EXPECT_EQ(f.mInput, 0.25);
}

}  // namespace
