#include "engine/Filter.h"

#include <algorithm>
#include <cmath>

constinit Relaxed<double> Filter::mSampleRate{44100.0};

namespace {
// One-pole coefficients at 88200 Hz for the inputs 0, 0.05, ... 1.0.
constexpr double srScaleArr[21] = {
    0.0001, 0.0255, 0.051, 0.077, 0.106, 0.137, 0.169, 0.202, 0.2375, 0.275, 0.31,
    0.355,  0.4,    0.45,  0.5,   0.56,  0.63,  0.7,   0.78,  0.88,   0.99};
}  // namespace

void Filter::clear() {
  const double own = mOwnRate;
  const double sr = own > 0.0 ? own : mSampleRate.load();
  // (sr/44100 - 1)^0.75 has no real value below 44100 Hz: the coefficients
  // there are the 44100 Hz ones.
  mRateScale = sr <= 44100.0 ? 1.0 : std::pow(sr / 44100.0 - 1.0, 0.75) + 1.0;
  mLPState[0] = mLPState[1] = mLPState[2] = 0.0;
  mHPState[0] = mHPState[1] = mHPState[2] = 0.0;
  mS1[0] = mS1[1] = 0.0;
  mS2[0] = mS2[1] = 0.0;
  mTwoOverSR = 2.0 / sr;
}

double Filter::CalcCF(double x) const {
  x = !(x >= 0.001) ? 0.001 : (x < 0.999 ? x : 0.999);  // not a number: the bottom
  const int mode = mMode;
  if (mode == 0 || mode == 1) {
    const double X = 20.0 * x;
    const int n = static_cast<int>(X);  // X > 0: truncation is floor
    const double f = X - n;
    const double t = (1.0 - f) * srScaleArr[n] + f * srScaleArr[std::min(n + 1, 20)];
    const double rs = mRateScale;
    const double a = (2.0 - rs) * x + (rs - 1.0) * t;
    // Far above 88200 Hz the linear extrapolation in rs turns negative, where
    // a one-pole section diverges.
    return a > 1e-5 ? a : 1e-5;
  }
  const double fc = std::pow(19950.0, x) + 50.0;
  double w = fc * mTwoOverSR;  // cutoff relative to half the sample rate
  // Below about 39.6 kHz the top cutoffs pass half the rate, where the
  // tangent approximation has its pole; at 44100 Hz and above w <= 0.8982.
  w = w < 0.9 ? w : 0.9;
  const double w2 = w * w;
  return ((0.104719689 * w2 - 4.456340011) * w2 + 16.25477937) * w /
         ((w2 - 11.34797665) * w2 + 10.34811394);
}

void Filter::setRes(double r, double s) {
  double k;
  if (mOutsideLoop) {
    k = 0.066;
  } else {
    k = 0.8 * (s * s) + 0.2;
    r = r * (1.0 - 0.4 * s);
  }
  const auto bandPeak = [&] {
    const double t = 0.35 * std::sqrt(r);
    const double c = t < 0.35 ? 1.35 - t : 1.0;
    mResGain = c / (k * (r * r + r) + 1.0);
    r = r + 1.0;
  };
  switch (mMode) {
    case 2:
    case 3:
      r = 1.5 * r;
      mResGain = 1.0 / (k * (r * r + r) + 1.05);
      r = r + 1.0;
      break;
    case 4:
      r = 4.0 * (r * r);
      bandPeak();
      break;
    case 5:
      r = 1.5 * r + 0.75;
      mResGain = 1.0;
      break;
    case 6:
      r = 3.6 * (r * r) + 0.4;
      bandPeak();
      break;
    default:  // one-pole modes have no resonance
      break;
  }
  mDamp[0] = 1.0 / (0.54 * r);
  mDamp[1] = 1.0 / (1.31 * r);
}
