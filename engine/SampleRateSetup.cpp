// Sample-rate set-up: class-wide rates, delay buffers, coefficients, base
// lengths and cleared state for a rate, and the size and time-oscillator
// depth values that the change handler recomputes.
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/QuovanEngine.h"

QuovanEngine::QuovanEngine() = default;

QuovanEngine::SetupResult QuovanEngine::SetupSampleRate(double sr) {
  if (!IsSupportedSampleRate(sr)) return SetupResult::kBadRate;

  // Keep the render thread off the buffers while they are replaced. A render
  // call that has already started finishes its block first.
  mRebuilding.store(true, std::memory_order_seq_cst);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (mInRender.load(std::memory_order_seq_cst)) {
    if (std::chrono::steady_clock::now() > deadline) {
      mRebuilding.store(false, std::memory_order_seq_cst);
      return SetupResult::kBusy;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }

  Filter::mSampleRate = sr;
  MultiLFO::mSampleRate = sr;
  const double ratio = sr / 44100.0;
  mSRRatio = ratio;
  const double smoothScale = 44100.0 / sr;
  CParamSmooth::ParamSmoothSRscale = smoothScale;
  // Each object also keeps this instance's rate, so that a later clear or rate
  // change takes it even after another instance has reset at another rate.
  for (auto& f : mFilters) f.setSampleRate(sr);
  for (auto& l : mLFOs) l.setSampleRate(sr);

  if (mBuffersAllocated) ReleaseBuffers();
  bool allocated = true;
  for (int k = 0; k < 8 && allocated; ++k) allocated = mDelays[k].init(kBufferLengths[k] * ratio);
  if (!allocated) ReleaseBuffers();
  mBuffersAllocated = allocated;

  mMeterRelease = std::pow(0.01, 1.0 / (0.01953125 * sr));
  mMeterAttack = 0.1 * mMeterRelease;
  mFadeInStep = 1.0 / (0.08 * sr);
  mFadeOutStep = 1.0 / (0.02 * sr);

  mGainSmooth.setTime(44.1, smoothScale);
  mGain2Smooth.setTime(44.1, smoothScale);
  mWetSmooth.setTime(44.1, smoothScale);
  mShownLFOSmooth.setTime(44.1, smoothScale);
  mSize1Smooth.setTime(1323.0, smoothScale);
  mSize2Smooth.setTime(1323.0, smoothScale);
  mAmpLFOSmooth.setTime(1323.0, smoothScale);
  mTime0Smooth.setTime(4410.0, smoothScale);
  mTime1Smooth.setTime(4410.0, smoothScale);
  mTime4Smooth.setTime(4410.0, smoothScale);
  mTime5Smooth.setTime(4410.0, smoothScale);
  mPanLFOSmooth.setTime(4410.0, smoothScale);
  mFilterLFOSmooth.setTime(88.2, smoothScale);
  mLevelLEDSmooth.setTime(44.1 * ratio, smoothScale);

  SetMainSize();
  mPendingClears.store(0, std::memory_order_relaxed);
  ClearBuffers();
  ResetCFs();
  RaiseFadeOut();

  mRebuilding.store(false, std::memory_order_seq_cst);
  return allocated ? SetupResult::kOk : SetupResult::kNoMemory;
}

void QuovanEngine::ReleaseBuffers() {
  for (auto& d : mDelays) d.release();
  mBuffersAllocated = false;
}

void QuovanEngine::SetMainSize() {
  const int mode = mTimeMode;
  switch (mode) {
    case kTimeQuovan1:
      mBaseDelays[0] = 4297; mBaseDelays[1] = 1669; mBaseDelays[2] = 2753; mBaseDelays[3] = 3581;
      return;
    case kTimeQuovan2:
      mBaseDelays[0] = 2207; mBaseDelays[1] = 3217; mBaseDelays[2] = 10093; mBaseDelays[3] = 647;
      return;
    default: break;
  }
  constexpr double kMinute = 2646000.0;
  double modeFactor = 1.0;
  switch (mode) {
    case kTimeDelay1: modeFactor = 1.5; break;
    case kTimeDelay2: modeFactor = 1.25; break;
    case kTimeDelay3: modeFactor = 1.05; break;
    case kTimeXDelay1: modeFactor = 1.0; break;
    case kTimeXDelay2: modeFactor = 0.5; break;
    default: return;  // a mode outside the list keeps every length
  }
  if (mode == kTimeXDelay2) {
    mBaseDelays[2] = 1669; mBaseDelays[3] = 2753;
  } else {
    mBaseDelays[2] = 359; mBaseDelays[3] = 647;
  }
  mDelayLenL = kMinute * modeFactor;
  mDelayLenR = kMinute;

  double note = 1.0;
  switch (mSizeSyncMode.load()) {
    case kSizeSyncStraight: note = 0.125; break;
    case kSizeSyncDotted: note = 0.1875; break;
    case kSizeSyncTriplet: note = 0.08333333333333333; break;
    default: note = 1.0; break;
  }
  mDelayLenL *= note;
  mDelayLenR *= note;
  mBaseDelays[2] *= note;
  mBaseDelays[3] *= note;
}

void QuovanEngine::ResetCFs() {
  const double cf1 = mFilters[0].CalcCF(mF1Cut);
  const double cf2 = mFilters[4].CalcCF(mF2Cut);
  for (int k = 0; k < 4; ++k) mFilters[k].mCF = cf1;
  mFilters[4].mCF = cf2;
  mFilters[5].mCF = cf2;
  SetHighPass(1);
  SetHighPass(2);
}

// Coefficients of a line's left and right filters for the position x and the
// line's spread: left x + spread, right x - spread, computed by the line's
// first filter (the filters of a line share one mode).
void QuovanEngine::SetLinePair(int line, double x, Relaxed<double> Filter::*coefficient) {
  const double spread = line == 1 ? mF1Spread : mF2Spread;
  const Filter& first = mFilters[line == 1 ? 0 : 4];
  const double left = first.CalcCF(x + spread);
  const double right = first.CalcCF(x - spread);
  if (line == 1) {
    mFilters[0].*coefficient = left;
    mFilters[2].*coefficient = left;
    mFilters[1].*coefficient = right;
    mFilters[3].*coefficient = right;
  } else {
    mFilters[4].*coefficient = left;
    mFilters[5].*coefficient = right;
  }
}

// The one-pole high-pass coefficients of a line.
void QuovanEngine::SetHighPass(int line) {
  SetLinePair(line, line == 1 ? mF1HP : mF2HP, &Filter::mCFHP);
}

// The unmodulated cutoff coefficients of a line with its spread, for its
// current mode (the control tick adds the filter oscillator).
void QuovanEngine::SetLineCutoffs(int line) {
  SetLinePair(line, line == 1 ? mF1Cut : mF2Cut, &Filter::mCF);
}

void QuovanEngine::ClearFilters() {
  for (auto& f : mFilters) f.clear();
}

void QuovanEngine::ClearBuffers() {
  ClearFilters();
  for (auto& d : mDelays) d.clear();
}

void QuovanEngine::CalcSize() {
  const double S = mSizeValue;
  const double ratio = mSRRatio;
  double target = (0.3 + 0.01 * S) * 4.0 * ratio;
  if (mTimeMode >= kTimeDelay1) {
    switch (mSizeSyncMode.load()) {
      case kSizeSync1_4:
      case kSizeSync2_4:
      case kSizeSync4_4: target = mSizeBeats * 0.01 * S * ratio; break;
      case kSizeSyncMs: {
        const double s = 0.01 * S;
        target = (s * s) * ratio;
        break;
      }
      case kSizeSyncStraight:
      case kSizeSyncDotted:
      case kSizeSyncTriplet: target = std::pow(2.0, S - 1.0) * ratio; break;
      default: break;
    }
  }
  mSize1Target = target;
}

void QuovanEngine::CalcTimeLFOdep() {
  const double d = mTModDepth;
  double d1 = 0.0, echo = 0.0, d2 = 0.0;
  switch (mLFOTargets[0].load()) {
    case kTargetQV1: d1 = d; echo = 0.07 * d; break;
    case kTargetQV2: d2 = d; break;
    case kTargetQV12: d1 = d; echo = 0.07 * d; d2 = d; break;
    case kTargetQV12X: d1 = d; echo = 0.07 * d; d2 = -d; break;
    default: break;
  }
  mTModDepth1 = d1;
  mTModDepth1Echo = echo;
  mTModDepth2 = d2;
}
