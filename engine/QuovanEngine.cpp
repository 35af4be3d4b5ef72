#include "engine/QuovanEngine.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include <cfloat>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// lo if x < lo, hi if x > hi, else x (a NaN passes). As minsd/maxsd: min(hi, x)
// is hi only when hi < x, and max(lo, t) is lo only when lo > t, which for
// t = min(hi, x) happens exactly when x < lo.
inline double ClampTo(double x, double lo, double hi) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(lo), _mm_min_sd(_mm_set_sd(hi), _mm_set_sd(x))));
#else
  return x < lo ? lo : (x > hi ? hi : x);
#endif
}
inline double Clamp01(double x) { return ClampTo(x, 0.0, 1.0); }

// x if finite, else 0: |x| <= DBL_MAX fails for infinities and NaN.
inline void FiniteOrZero(double inL, double inR, double& outL, double& outR) {
#if defined(__SSE2__)
  // _mm_set_pd takes the high lane first, so left sits in the low lane and right in the high one.
  const __m128d x = _mm_set_pd(inR, inL);
  // Clearing the bits set in -0.0 drops only the sign, which gives |x|. The comparison then yields
  // all ones or all zeros per lane, so the AND keeps x bit for bit or makes it +0.
  const __m128d a = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
  const __m128d r = _mm_and_pd(_mm_cmple_pd(a, _mm_set1_pd(DBL_MAX)), x);
  outL = _mm_cvtsd_f64(r);
  outR = _mm_cvtsd_f64(_mm_unpackhi_pd(r, r));
#else
  outL = std::isfinite(inL) ? inL : 0.0;
  outR = std::isfinite(inR) ? inR : 0.0;
#endif
}

// Flush-to-zero and denormals-are-zero for the render call: a feedback tail
// decaying below 2.2e-308 becomes exact silence instead of crawling through
// subnormal numbers. Restores the caller's mode on exit.
class ScopedFlushDenormals {
public:
  ScopedFlushDenormals() {
#if defined(__SSE2__)
    mSaved = _mm_getcsr();
    // 0x8000 is flush-to-zero for results and 0x0040 is denormals-are-zero for operands. OR-ing
    // them in leaves rounding mode and exception masks as the caller had them. The register
    // belongs to the thread, hence the restore in the destructor.
    _mm_setcsr(mSaved | 0x8040u);
#endif
  }
  ~ScopedFlushDenormals() {
#if defined(__SSE2__)
    _mm_setcsr(mSaved);
#endif
  }

private:
  unsigned int mSaved = 0;
};

inline double FiniteOr(double x, double fallback) { return std::isfinite(x) ? x : fallback; }

}  // namespace

QuovanEngine::QuovanEngine() = default;

// ---------------------------------------------------------------------------
// Sample-rate set-up
// ---------------------------------------------------------------------------

QuovanEngine::SetupResult QuovanEngine::SetupSampleRate(double sr) {
  // Refused before anything is touched, so after kBadRate the instance goes on at its old rate.
  if (!IsSupportedSampleRate(sr)) return SetupResult::kBadRate;

  // Keep the render thread off the buffers while they are replaced. A render
  // call that has already started finishes its block first.
  mRebuilding.store(true, std::memory_order_seq_cst);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (mInRender.load(std::memory_order_seq_cst)) {
    // Nothing has been changed at this point, so giving up after two seconds only has to lower the
    // flag. The caller gets kBusy and the old set-up stays in force.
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
  // The inverse of the ratio: at 88200 Hz the ratio is 2 and this is 0.5. Buffer lengths use the
  // ratio, the smoothers this value.
  const double smoothScale = 44100.0 / sr;
  CParamSmooth::ParamSmoothSRscale = smoothScale;
  // Each object also keeps this instance's rate, so that a later clear or rate
  // change takes it even after another instance has reset at another rate.
  for (auto& f : mFilters) f.setSampleRate(sr);
  for (auto& l : mLFOs) l.setSampleRate(sr);

  if (mBuffersAllocated) ReleaseBuffers();
  bool allocated = true;
  // Lengths are given for 44100 Hz and grow with the rate, so 88200 Hz doubles them. The loop
  // stops at the first failure and the buffers obtained so far are released, so the engine holds
  // either all eight or none.
  for (int k = 0; k < 8 && allocated; ++k) allocated = mDelays[k].init(kBufferLengths[k] * ratio);
  if (!allocated) ReleaseBuffers();
  mBuffersAllocated = allocated;

  // Per-step factor that brings the meter down to 1 percent after 0.01953125 * sr steps. A step is
  // one control tick of 129 samples, so at 44100 Hz that is about 861 ticks or 2.5 seconds, with a
  // factor near 0.9947.
  mMeterRelease = std::pow(0.01, 1.0 / (0.01953125 * sr));
  // With about 0.0995 at 44100 Hz, a rising level covers some 90 percent of the gap in a single
  // tick.
  mMeterAttack = 0.1 * mMeterRelease;
  // The fade in takes 0.08 s and the fade out 0.02 s, which at 44100 Hz is 3528 and 882 samples.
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
  // Waiting clear requests can be dropped because the next call clears every filter and delay
  // anyway.
  mPendingClears.store(0, std::memory_order_relaxed);
  ClearBuffers();
  ResetCFs();
  RaiseFadeOut();

  // Lowered last, so a render call that sees false also sees the finished set-up. After a failed
  // allocation it finds mBuffersAllocated false instead.
  mRebuilding.store(false, std::memory_order_seq_cst);
  return allocated ? SetupResult::kOk : SetupResult::kNoMemory;
}

// Rendering must be held off while this runs, since the sample loop reads the delays without
// checking the flag again.
void QuovanEngine::ReleaseBuffers() {
  for (auto& d : mDelays) d.release();
  mBuffersAllocated = false;
}

// Sets the unscaled lengths for the time mode; SetTimes multiplies them by the smoothed sizes. The
// first two modes have four fixed lengths. The delay modes fix only lengths 2 and 3 here and leave
// a per-minute length for 0 and 1, which SetTimes turns into a beat or a second.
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
  // Samples in a minute at 44100 Hz, 60 * 44100. Multiplied by minutes per beat this gives a beat:
  // 22050 samples at 120 BPM.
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
  // The right side keeps the plain beat while the left is stretched or shortened. With a factor of
  // 1.5 at 120 BPM the left is 33075 samples against 22050.
  mDelayLenR = kMinute;

  // The smallest step of the note grid in beats: an eighth of a beat, 1.5 times that when dotted
  // and two thirds of it for triplets. CalcSize supplies the power of two, so a straight size
  // value of 4 gives 8 * 0.125, one beat. Other sync modes keep a factor of 1.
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

// Puts the plain cutoff, without spread or oscillator, into all six filters; the high-pass
// coefficients do get their spread. The next control tick replaces the cutoffs through SetCFs.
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

// The carried feedback and send values are not part of this, which is why Fade also calls
// DropLineCarries.
void QuovanEngine::ClearBuffers() {
  ClearFilters();
  for (auto& d : mDelays) d.clear();
}

void QuovanEngine::CalcSize() {
  const double S = mSizeValue;
  const double ratio = mSRRatio;
  // At 44100 Hz a value of 50 gives 0.8 * 4 = 3.2, and a base length of 4297 then reads about
  // 13750 samples back.
  double target = (0.3 + 0.01 * S) * 4.0 * ratio;
  if (mTimeMode >= kTimeDelay1) {
    switch (mSizeSyncMode.load()) {
      case kSizeSync1_4:
      case kSizeSync2_4:
      // The factor counts beats: with mSizeBeats at 4 and a value of 50 it is 2, two beats on the
      // right echo.
      case kSizeSync4_4: target = mSizeBeats * 0.01 * S * ratio; break;
      case kSizeSyncMs: {
        // The square gives finer steps at short times. A value of 50 makes 0.25, and SetTimes uses
        // one second as the unit in this mode, so the echo is 250 ms.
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
    // The long echoes get only 7 percent of the depth. On an echo of 22050 samples a depth of 0.1
    // would swing 2205 samples; reduced it is about 154.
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

// ---------------------------------------------------------------------------
// Modulation
// ---------------------------------------------------------------------------

void QuovanEngine::SetLFORates() {
  const double P = mBlockPPQ;
  // A position lower than the last one means the host looped or jumped back. The block position is
  // constant within a block, so this can be true only on its first sample; starts and forward
  // jumps arrive through mLFOResync.
  if (mLastPPQ > P || mLFOResync) {
    // Positions far beyond any song length still get a defined integer part.
    const double Pc = P > 9.0e15 ? 9.0e15 : (P < -9.0e15 ? -9.0e15 : P);
    const long long n = static_cast<long long>(Pc);
    const double f = Pc - static_cast<double>(n);
    for (int i = 0; i < 4; ++i) {
      // Stays -1 for an oscillator running in Hz, and for a synced one without a positive cycle
      // length.
      double q = -1.0;
      if (mLFOSyncMode[i] != kSyncHz) {
        const double B = mLFOSyncBeats[i];
        if (B >= 1.0) {
          const long long m = static_cast<long long>(B);
          // At position 10.5 with a cycle of 4 beats: 10 % 4 = 2, plus 0.5, divided by 4 gives a
          // phase of 0.625. Splitting off the integer part keeps the remainder exact.
          q = (static_cast<double>(n % m) + f) / B;
        } else if (B > 0.0) {
          // Cycles shorter than a beat: the position within the cycle itself.
          q = std::fmod(Pc, B) / B;
        }
      }
      mLFOs[i].setPhase(q);
    }
    mLFOResync = false;
  }
  mLastPPQ = P;
  // Oscillators set in Hz are skipped, as their rate does not depend on the tempo.
  if (mTempoChanged) {
    const double tempo = mTempo;
    for (int i = 0; i < 4; ++i)
      if (mLFOSyncMode[i] != kSyncHz) mLFOs[i].setRate(mLFOHzPerBpm[i] * tempo);
  }
}

// Computes the cutoff coefficients from cutoff, spread and filter oscillator. It runs on the
// control tick and at the bottom of a fade, so the oscillator, though stepped every sample, is
// read only at those moments.
void QuovanEngine::SetCFs() {
  const double cut1 = mF1Cut, spread1 = mF1Spread, cut2 = mF2Cut, spread2 = mF2Spread;
  const int target = mLFOTargets[2];
  const double depth = mFModDepth;
  bool mod1L = false, mod1R = false, mod2L = false, mod2R = false;
  double m1R = 0.0, m2R = 0.0, m = 0.0;
  if (target != kFTargetOff && !(depth == 0.0)) {
    mLFOs[2].refresh();
    const double v = mLFOs[2].mOutA;
    double vp;
    if (mFLFOWave != kWaveAlternate) {
      vp = mFilterLFOSmooth.step(v);
    } else {
      // This wave bypasses the smoother; the gain and clamp shape it instead. An output of 0.5
      // becomes 0.4, anything from about 0.714 up is held at 1, and anything at or below 0 is held
      // at -1.
      vp = 2.8 * v - 1.0;
      vp = vp < -1.0 ? -1.0 : (vp > 1.0 ? 1.0 : vp);
    }
    m = vp * depth;
    mFModValue = m;
    switch (target) {
      case kFTargetQV1: mod1L = mod1R = true; m1R = m; break;
      case kFTargetQV2: mod2L = mod2R = true; m2R = m; break;
      case kFTargetQV12: mod1L = mod1R = mod2L = mod2R = true; m1R = m2R = m; break;
      // In the crossed targets the left side still gets +m and only the right is inverted, so the
      // two cutoffs move apart and together instead of in step.
      case kFTargetQV1X: mod1L = mod1R = true; m1R = -m; break;
      case kFTargetQV2X: mod2L = mod2R = true; m2R = -m; break;
      case kFTargetQV12X: mod1L = mod1R = mod2L = mod2R = true; m1R = m2R = -m; break;
      default: break;
    }
  }
  // (cut - spread) - m is written as (cut - spread) + (-m): the same double.
  mCF1L = mFilters[0].CalcCF(mod1L ? m + (cut1 + spread1) : cut1 + spread1);
  mCF1R = mFilters[0].CalcCF(mod1R ? (cut1 - spread1) + m1R : cut1 - spread1);
  mCF2L = mFilters[4].CalcCF(mod2L ? m + (cut2 + spread2) : cut2 + spread2);
  mCF2R = mFilters[4].CalcCF(mod2R ? (cut2 - spread2) + m2R : cut2 - spread2);

  mFilters[0].mCF = mCF1L;
  mFilters[2].mCF = mCF1L;
  mFilters[1].mCF = mCF1R;
  mFilters[3].mCF = mCF1R;
  mFilters[4].mCF = mCF2L;
  mFilters[5].mCF = mCF2R;
}

void QuovanEngine::SetPannings() {
  const double p1L = mPan1L, p1R = mPan1R, p2L = mPan2L, p2R = mPan2R;
  const int target = mLFOTargets[1];
  const double depth = mPModDepth;
  if (target != kTargetOff && !(depth == 0.0)) {
    mLFOs[1].refresh();
    const double v = mLFOs[1].mOutA;
    // The alternating wave acts on its positive half only: outputs at or below 0 give no shift and
    // those from about 0.714 give the full depth.
    const double vp = mPLFOWave != kWaveAlternate ? mPanLFOSmooth.step(v) : Clamp01(1.4 * v);
    const double m = depth * vp;
    switch (target) {
      case kTargetQV1:
        mPanGains[0] = Clamp01(p1L - m); mPanGains[1] = Clamp01(p1R + m);
        mPanGains[2] = Clamp01(p2L); mPanGains[3] = Clamp01(p2R);
        return;
      case kTargetQV2:
        mPanGains[0] = Clamp01(p1L); mPanGains[1] = Clamp01(p1R);
        mPanGains[2] = Clamp01(p2L - m); mPanGains[3] = Clamp01(p2R + m);
        return;
      case kTargetQV12:
        mPanGains[0] = Clamp01(p1L - m); mPanGains[1] = Clamp01(p1R + m);
        mPanGains[2] = Clamp01(p2L - m); mPanGains[3] = Clamp01(p2R + m);
        return;
      case kTargetQV12X:
        mPanGains[0] = Clamp01(p1L - m); mPanGains[1] = Clamp01(p1R + m);
        mPanGains[2] = Clamp01(p2L + m); mPanGains[3] = Clamp01(p2R - m);
        return;
      default: break;
    }
  }
  mPanGains[0] = Clamp01(p1L);
  mPanGains[1] = Clamp01(p1R);
  mPanGains[2] = Clamp01(p2L);
  mPanGains[3] = Clamp01(p2R);
}

// Each oscillator steps every sample; a phase-driven wave is computed only when
// something reads it (refresh() before each read), which gives the same values.
void QuovanEngine::GetLFOOuts() {
  // Levels, balance and filters read their oscillators earlier in the sample and so see the state
  // from the previous step. SetTimes runs after this and sees the new one.
  mLFOs[0].advance();
  mLFOs[1].advance();
  mLFOs[2].advance();
  mLFOs[3].advance();
}

// Computes the eight read distances in samples as base length times size plus modulation. It needs
// the sizes and oscillators already stepped for this sample.
void QuovanEngine::SetTimes() {
  const double dep1 = mTModDepth1, dep2 = mTModDepth2, echo = mTModDepth1Echo;
  // With every depth at zero the oscillator's (finite) outputs are multiplied away.
  if (mLFOs[0].stale() && (dep1 != 0.0 || dep2 != 0.0 || echo != 0.0)) mLFOs[0].refresh();
  const double tA = mLFOs[0].mOutA, tB = mLFOs[0].mOutB;
  const double size1 = mSize1, size2 = mSize2;
  if (mTimeMode <= kTimeQuovan2) {
    // With a depth of 0.1, an oscillator value of 0.5 and a size of 3.2 the distance is 4297 *
    // 3.25, about 13965 samples. Delays 2 and 3 stay unmodulated in these modes.
    mDelayTimes[0] = mBaseDelays[0] * (dep1 * tA + size1);
    mDelayTimes[1] = mBaseDelays[1] * (dep1 * tB + size1);
    mDelayTimes[2] = mBaseDelays[2] * size1;
    mDelayTimes[3] = mBaseDelays[3] * size1;
    mDelayTimes[4] = (dep2 * tA + size2) * 1523.0;
    mDelayTimes[5] = (dep2 * tB + size2) * 2477.0;
    mDelayTimes[6] = size2 * 3221.0;
    mDelayTimes[7] = size2 * 3863.0;
  } else {
    // One sixtieth of a minute makes the unit a second instead of a beat, so times in this mode
    // ignore the tempo.
    const double k = mSizeSyncMode == kSizeSyncMs ? 0.01666666666 : mMinutesPerBeat;
    // Renewed every sample so that a tempo change reaches the echoes; the latency correction in
    // Line1 reads these two as well.
    mBaseDelays[0] = mDelayLenL * k;
    mBaseDelays[1] = mDelayLenR * k;
    // Here the full depth goes to the short delays 2 and 3, and the long echoes get the reduced
    // one.
    mDelayTimes[2] = mBaseDelays[2] * (dep1 * tA + size1);
    mDelayTimes[3] = mBaseDelays[3] * (dep1 * tB + size1);
    mDelayTimes[0] = (echo * tA + size1) * mBaseDelays[0];
    mDelayTimes[1] = (echo * tB + size1) * mBaseDelays[1];
    mDelayTimes[4] = (dep2 * tA + size2) * 3221.0;
    mDelayTimes[5] = (dep2 * tB + size2) * 2477.0;
    mDelayTimes[6] = size2 * 1523.0;
    mDelayTimes[7] = size2 * 3863.0;
  }
}

// ---------------------------------------------------------------------------
// Fade and rebuild
// ---------------------------------------------------------------------------

double QuovanEngine::Fade() {
  // The fade out counts down from wherever the gain stands, so a request arriving during a fade in
  // turns it round without a jump. The returned gain is the square, which flattens the curve near
  // silence.
  if (mFadingOut) {
    const double g = mFadeGain - mFadeOutStep;
    mFadeGain = g;
    mFadingOut = (g > 0.0);
    mFadingIn = !(g > 0.0);
    if (g > 0.0) return g * g;

    // The bottom of the fade: the output is silent, rebuild now.
    if (mPresetPending && !ActivatePendingPreset()) {
      // Could not activate yet: stay at the bottom and ask again next sample.
      mFadingOut = true;
      mFadingIn = false;
      // Putting the step back makes the next sample subtract it again and land at the same bottom.
      // The returned square is below (1/882)^2 at 44100 Hz, about 0.0000013.
      mFadeGain = g + mFadeOutStep;
      return g * g;
    }
    // Repair comes first because SetCFs steps the filter oscillator's smoother, and a NaN held
    // there would go straight into the new coefficients.
    RepairNonFiniteState();
    ClearBuffers();
    DropLineCarries();
    SetMainSize();
    SetCFs();
    const double b = mFadeGain;
    return b * b;
  }
  const double g = mFadeGain + mFadeInStep;
  mFadeGain = g;
  // The last step may land slightly above 1. From the next sample ProcessSample skips this call
  // and uses exactly 1.
  mFadingIn = (g < 1.0);
  return g * g;
}

// A rebuild must bring back an instance whose carried values went bad; finite
// values carry across as they are.
void QuovanEngine::RepairNonFiniteState() {
  for (double& v : mFeedback1) v = FiniteOr(v, 0.0);
  for (double& v : mFeedback2) v = FiniteOr(v, 0.0);
  mSend1L = FiniteOr(mSend1L, 0.0);
  mSend1R = FiniteOr(mSend1R, 0.0);
  mLastOutL = FiniteOr(mLastOutL, 0.0);
  mLastOutR = FiniteOr(mLastOutR, 0.0);
  mMeterEnvL = FiniteOr(mMeterEnvL, 0.0);
  mMeterEnvR = FiniteOr(mMeterEnvR, 0.0);
  CParamSmooth* smoothers[] = {&mTime0Smooth, &mTime1Smooth, &mTime4Smooth, &mTime5Smooth, &mAmpLFOSmooth,
                               &mPanLFOSmooth, &mFilterLFOSmooth, &mLevelLEDSmooth, &mShownLFOSmooth};
  for (CParamSmooth* s : smoothers) s->mZ = FiniteOr(s->mZ, 0.0);
}

// The one-sample feedback and send that the lines carry to the next sample
// would be written into the freshly cleared lines and ring on with the decay,
// so a kill, a preset load or a restored state would leave the old sound.
void QuovanEngine::DropLineCarries() {
  for (double& v : mFeedback1) v = 0.0;
  for (double& v : mFeedback2) v = 0.0;
  mSend1L = 0.0;
  mSend1R = 0.0;
}

void QuovanEngine::ServicePendingClears() {
  // Reading and zeroing in one operation means a bit set by another thread meanwhile is kept for
  // the next sample. Bits 0 to 5 select filters and bit 6 all delays: 0x41 clears filter 0 and
  // every delay.
  const uint32_t bits = mPendingClears.exchange(0, std::memory_order_acquire);
  for (int k = 0; k < 6; ++k)
    if (bits & (1u << k)) mFilters[k].clear();
  if (bits & (1u << 6)) {
    for (auto& d : mDelays) d.clear();
    DropLineCarries();
  }
}

// ---------------------------------------------------------------------------
// Line inputs and networks
// ---------------------------------------------------------------------------

void QuovanEngine::Line1Input(double inL, double inR, double g1, int blockTimeMode) {
  if (blockTimeMode == kTimeXDelay1 || blockTimeMode == kTimeXDelay2) {
    // The crossed modes feed both inputs to the left side alone, and the exchanged feedback in
    // Line1 then bounces the echo across. Two inputs of 0.5 at unit gain give 0.66.
    mIn1L = g1 * (inL + inR) * 0.66;
    mIn1R = 0.0;
  } else {
    mIn1L = inL * g1;
    mIn1R = inR * g1;
  }
}

void QuovanEngine::Line2Input(double inL, double inR, double g2) {
  switch (mQV2Input.load()) {
    case kQV2InInput: mIn2L = inL * g2; mIn2R = inR * g2; break;
    case kQV2InQV1: mIn2L = g2 * mSend1L; mIn2R = g2 * mSend1R; break;
    case kQV2InQV1MonoIn: mIn2L = inL * g2 + mSend1L; mIn2R = inR * g2 + mSend1L; break;
    case kQV2InQV1StereoIn: mIn2L = inL * g2 + mSend1L; mIn2R = inR * g2 + mSend1R; break;
    default: break;  // OFF: unchanged
  }
}

void QuovanEngine::Line2(double& out2L, double& out2R) {
  // With the input off nothing is written or read, so the delays and the carried feedback stand
  // still. It also means the inputs left unchanged by Line2Input are never used.
  if (mQV2Input == kQV2InOff) {
    out2L = 0.0;
    out2R = 0.0;
    return;
  }
  const double d2 = mDecay2;
  const int route = mF2RouteEff;
  double* fb = mFeedback2;
  mDelays[6].WriteBuf(fb[2]);
  mDelays[7].WriteBuf(fb[3]);
  double r4, r5, left, right;
  // On this route only new input passes the filters and the feedback goes round them, so repeats
  // are not filtered again.
  if (route == kRouteInput) {
    double yL, yR;
    Filter::processPair(mFilters[4], mFilters[5], mIn2L, mIn2R, yL, yR);
    mDelays[4].WriteBuf(yL + fb[0]);
    mDelays[5].WriteBuf(yR + fb[1]);
  } else {
    mDelays[4].WriteBuf(fb[0] + mIn2L);
    mDelays[5].WriteBuf(fb[1] + mIn2R);
  }
  r4 = mDelays[4].ReadFracDelay(mTime4Smooth.step(mDelayTimes[4]));
  r5 = mDelays[5].ReadFracDelay(mTime5Smooth.step(mDelayTimes[5]));
  if (route == kRouteInFb || route == kRouteFeedback) {
    // The filtered values replace the read ones, so both the output and the feedback below are
    // filtered and each round takes off more. The output routes keep r4 and r5 as read.
    Filter::processPair(mFilters[4], mFilters[5], r4, r5, r4, r5);
    left = r4;
    right = r5;
  } else if (route == kRouteOutput || route == kRouteOutputToQV2) {
    Filter::processPair(mFilters[4], mFilters[5], r4, r5, left, right);
  } else {
    left = r4;
    right = r5;
  }
  // These two delays are not heard directly; they reach the output only through the feedback mix.
  const double r6 = mDelays[6].ReadFracDelay(mDelayTimes[6]);
  const double r7 = mDelays[7].ReadFracDelay(mDelayTimes[7]);
  const double outGain2 = mOutGain2;
  out2L = left * (mPanGains[2] * outGain2);
  out2R = right * (outGain2 * mPanGains[3]);
  // Half the sum minus the own value is a mix that preserves energy. A lone 1 in r4 gives -0.5,
  // 0.5, 0.5, 0.5, whose squares add up to 1. The loss per round therefore comes from the decay
  // factor, and at 1 or more the tail would not die away.
  const double m = (r4 + r5 + r6 + r7) * 0.5;
  fb[0] = (m - r4) * d2;
  fb[1] = (m - r5) * d2;
  fb[2] = (m - r6) * d2;
  fb[3] = (m - r7) * d2;
}

void QuovanEngine::Line1(double& outL, double& outR, int blockTimeMode) {
  const double d = mDecay1;
  const int route = mF1Route;
  const bool cross = blockTimeMode == kTimeXDelay1 || blockTimeMode == kTimeXDelay2;
  double* fb = mFeedback1;
  Filter* F = mFilters;
  VKRDelays* D = mDelays;

  D[2].WriteBuf(fb[2]);
  D[3].WriteBuf(fb[3]);
  switch (route) {
    case kRouteInFb: {
      double yL, yR;
      Filter::processPair(F[0], F[1], fb[0] + mIn1L, fb[1] + mIn1R, yL, yR);
      D[0].WriteBuf(yL);
      D[1].WriteBuf(yR);
      break;
    }
    case kRouteInput: {
      double yL, yR;
      Filter::processPair(F[0], F[1], mIn1L, mIn1R, yL, yR);
      D[0].WriteBuf(yL + fb[0]);
      D[1].WriteBuf(yR + fb[1]);
      break;
    }
    default:
      D[0].WriteBuf(fb[0] + mIn1L);
      D[1].WriteBuf(fb[1] + mIn1R);
      break;
  }
  const double r0 = D[0].ReadFracDelay(mTime0Smooth.step(mDelayTimes[0]));
  const double r1 = D[1].ReadFracDelay(mTime1Smooth.step(mDelayTimes[1]));
  const double r2 = D[2].ReadFracDelay(mDelayTimes[2]);
  const double r3 = D[3].ReadFracDelay(mDelayTimes[3]);
  const double m = (r0 + r1 + r2 + r3) * 0.5;
  // In the crossed modes the short delays are heard along with the echoes.
  const double pL = cross ? r0 + r2 : r0;
  const double pR = cross ? r1 + r3 : r1;

  double sendL = pL, sendR = pR;
  if (route == kRouteFeedback) {
    double y0, y1, y2, y3;
    // Delays 2 and 3 use the second filter pair, since each pair keeps the history of the one
    // signal it follows.
    Filter::processPair(F[2], F[3], m - r2, m - r3, y2, y3);
    if (!cross) {
      Filter::processPair(F[0], F[1], m - r0, m - r1, y0, y1);
      fb[0] = y0 * d;
      fb[1] = y1 * d;
      fb[2] = y2 * d;
      fb[3] = y3 * d;
      const double g = mOutGain1;
      outL = r0 * g;
      outR = r1 * g;
    } else {
      Filter::processPair(F[0], F[1], r0, r1, y0, y1);
      // Left goes to the right delay and right to the left, so each echo changes sides. The long
      // delays take no part of the mix m in these modes.
      fb[1] = y0 * d;
      fb[0] = y1 * d;
      fb[2] = y2 * d;
      fb[3] = y3 * d;
      outL = pL;
      outR = pR;
    }
  } else {
    if (!cross) {
      fb[0] = (m - r0) * d;
      fb[1] = (m - r1) * d;
    } else {
      fb[0] = r1 * d;
      fb[1] = r0 * d;
    }
    fb[2] = (m - r2) * d;
    fb[3] = (m - r3) * d;
    if (route == kRouteOutput || route == kRouteOutputToQV2) {
      Filter::processPair(F[0], F[1], pL, pR, outL, outR);
      if (route == kRouteOutputToQV2) {
        const double amp = mAmpOut1;
        sendL = outL * amp;
        sendR = outR * amp;
      }
    } else {
      outL = pL;
      outR = pR;
    }
  }

  if (mLatencyCorr != 0) {
    const double size1 = mSize1Target, size2 = mSize2Target;
    const double c0 = size1 * mBaseDelays[0] - 3221.0 * size2;
    const double c1 = size1 * mBaseDelays[1] - 2477.0 * size2;
    if (route == kRouteOutputToQV2) {
      // The second filter pair is idle on this route, so it can hold the history of this separate
      // tap.
      Filter::processPair(F[2], F[3], D[0].ReadIntDelay(c0), D[1].ReadIntDelay(c1), sendL, sendR);
    } else {
      sendL = D[0].ReadIntDelay(c0);
      sendR = D[1].ReadIntDelay(c1);
    }
  }
  mSend1L = sendL;
  mSend1R = sendR;
}

// ---------------------------------------------------------------------------
// Block processing
// ---------------------------------------------------------------------------

void QuovanEngine::ProcessSample(double inL, double inR, double& outL, double& outR, int blockTimeMode) {
  // Requests from other threads, taken over at the start of a sample.
  const uint32_t requests = mFadeRequests.load(std::memory_order_acquire);
  // Comparing counters lets several requests since the last sample lead to one fade, and a request
  // during a fade out merely continues it.
  if (requests != mFadeRequestsSeen.load(std::memory_order_relaxed)) {
    mFadeRequestsSeen.store(requests, std::memory_order_relaxed);
    mFadingOut = true;
  }
  // A cheap look on every sample; the exchange inside does the ordering between threads.
  if (mPendingClears.load(std::memory_order_relaxed) != 0) ServicePendingClears();

  // 1. Fade.
  const double f = (mFadingOut || mFadingIn) ? Fade() : 1.0;

  // 2. Level oscillator.
  mAmpOut1 = mAmpOut2 = mAmpIn1 = mAmpIn2 = 1.0;
  const int ampTarget = mLFOTargets[3];
  const double ampDepth = mAModDepth;
  if (ampTarget != kATargetOff && ampDepth != 0.0) {
    mLFOs[3].refresh();
    // Maps -1 to 1 onto 0 to the depth: with a depth of 0.6, an output of 0.5 gives 1.5 * 0.3 =
    // 0.45.
    const double v = (mLFOs[3].mOutA + 1.0) * (0.5 * ampDepth);
    const double z = mAmpLFOSmooth.step(v);
    const double zo = z + mAModOffset;
    switch (ampTarget) {
      case kATargetQV1Out: mAmpOut1 = zo; break;
      case kATargetQV2Out: mAmpOut2 = zo; break;
      case kATargetQV12Out: mAmpOut1 = mAmpOut2 = zo; break;
      case kATargetQV12XOut: mAmpOut1 = zo; mAmpOut2 = 1.0 - z; break;
      case kATargetQV1In: mAmpIn1 = zo; break;
      case kATargetQV2In: mAmpIn2 = zo; break;
      case kATargetQV12In: mAmpIn1 = mAmpIn2 = zo; break;
      case kATargetQV12XIn: mAmpIn1 = zo; mAmpIn2 = 1.0 - z; break;
      default: break;
    }
  }

  // 3. Line output gains.
  mOutGain1 = (1.0 - mMute1) * mLevel1 * mAmpOut1;
  mOutGain2 = (1.0 - mMute2) * mLevel2 * mAmpOut2;

  // 4. Balance gains.
  SetPannings();

  // 5. Size smoothing, until the target is reached exactly.
  const double size1Target = mSize1Target, size2Target = mSize2Target;
  if (!(mSize1 == size1Target)) mSize1 = mSize1Smooth.step(size1Target);
  if (!(mSize2 == size2Target)) mSize2 = mSize2Smooth.step(size2Target);

  // 6. Control tick, every 129 samples.
  if (mControlCounter == 0) {
    SetCFs();
    mGainSmoothed = mGainSmooth.step(mGain);
    mGain2Smoothed = mGain2Smooth.step(mGain2);
    mWetSmoothed = mWetSmooth.step(mWet);
    mShownLFOOutSmoothed = mShownLFOSmooth.step(mShownLFOOut);
    // The output is clamped to 1, so the meter input tops out at 1.2.
    double vL = 1.2 * std::fabs(mLastOutL);
    double vR = 1.2 * std::fabs(mLastOutR);
    // A non-finite output (passed through from the input) must not freeze the meters.
    if (!(vL <= 1.0e300)) vL = 1.2;
    if (!(vR <= 1.0e300)) vR = 1.2;
    mLastOutL = vL;
    mLastOutR = vR;
    // A level below the envelope takes the slow release, otherwise the fast attack. From 0 towards
    // 1 at 44100 Hz, one tick reaches about 0.9.
    double c = vL < mMeterEnvL ? mMeterRelease : mMeterAttack;
    mMeterEnvL = (mMeterEnvL - vL) * c + vL;
    c = vR < mMeterEnvR ? mMeterRelease : mMeterAttack;
    mMeterEnvR = (mMeterEnvR - vR) * c + vR;
  }
  // Counts 0 to 128, which makes the tick about 2.9 ms at 44100 Hz. The gains smoothed there stay
  // constant in between.
  mControlCounter = mControlCounter <= 127 ? mControlCounter + 1 : 0;

  // 7. Input gains.
  const double g1 = mGainSmoothed * mAmpIn1 * f;
  const double g2 = mSplitGain != 0 ? mGain2Smoothed * f * mAmpIn2 : g1;

  // 8. Clip hold.
  mClipHold = mClipHold - 1.0;

  // 9. Line inputs. A non-finite input sample stays out of the networks, which
  // would otherwise carry it round their feedback for ever.
  double wetL, wetR;
  FiniteOrZero(inL, inR, wetL, wetR);
  Line1Input(wetL, wetR, g1, blockTimeMode);
  Line2Input(wetL, wetR, g2);

  // 10. Oscillators.
  SetLFORates();
  // Must follow SetLFORates, so that a restarted phase or new rate counts from this sample.
  GetLFOOuts();

  // 11. Read distances.
  SetTimes();

  // 12. Line 2, 13. line 1.
  double out2L, out2R;
  Line2(out2L, out2R);
  double l1, r1;
  Line1(l1, r1, blockTimeMode);
  const double outGain1 = mOutGain1;
  const double out1L = l1 * outGain1 * mPanGains[0];
  const double out1R = r1 * outGain1 * mPanGains[1];

  // 14. Output mix.
  double sumL = out2L + out1L;
  double sumR = out2R + out1R;
  // Swapping before the mix exchanges only the delayed sound; the dry signal keeps its sides.
  if (mOutSwap != 0) {
    const double t = sumL;
    sumL = sumR;
    sumR = t;
  }
  const double wet = mWetSmoothed, dry = mDry;
  // The dry part takes the input as it came, so a NaN passes the clamp and reaches the output,
  // though it never entered the lines.
  double oL = inL * dry + sumL * wet;
  double oR = inR * dry + sumR * wet;
  oL = oL * f;
  oR = oR * f;
  oL = ClampTo(oL, -1.0, 1.0);
  oR = ClampTo(oR, -1.0, 1.0);
  mLastOutL = oL;
  mLastOutR = oR;
  outL = oL;
  outR = oR;
}

// Expects two channels on each side with frameCount samples. The flatten attribute asks the
// compiler to inline the calls made here, including the per-sample work.
__attribute__((flatten)) void QuovanEngine::ProcessBlock(double** inputs, double** outputs, int frameCount, double tempo, double ppqPos,
                                bool playing) {
  mInRender.store(true, std::memory_order_seq_cst);
  if (mRebuilding.load(std::memory_order_seq_cst)) {
    // The buffers are being replaced on another thread: silence for this block.
    for (int i = 0; i < frameCount; ++i) outputs[0][i] = outputs[1][i] = 0.0;
    mInRender.store(false, std::memory_order_release);
    return;
  }
  if (!mBuffersAllocated) {
    // No delay buffers (allocation failed): pass the input through.
    for (int i = 0; i < frameCount; ++i) {
      outputs[0][i] = inputs[0][i];
      outputs[1][i] = inputs[1][i];
    }
    mLastProcessClock = static_cast<double>(std::clock());
    mBlockDone = true;
    EndOfBlock();
    mInRender.store(false, std::memory_order_release);
    return;
  }
  ScopedFlushDenormals flush;

  // Block start.
  const int blockTimeMode = mTimeMode;
  mTempo = tempo;
  mTempoChanged = !(tempo == mLastTempo);
  if (mTempoChanged) mLastTempo = tempo;
  // Below 30 BPM a beat counts as two seconds, which limits the echo length and keeps a tempo of 0
  // out of the division.
  mMinutesPerBeat = tempo < 30.0 ? 0.03333333333333333 : 1.0 / tempo;
  if (frameCount >= 1) {
    const double gain = mGain;
    mLedInputL = inputs[0][0] * gain;
    mLedInputR = inputs[1][0] * gain;
  }
  const double ppq = std::isfinite(ppqPos) ? ppqPos : 0.0;
  mBlockPPQ = ppq;
  // Saved now because SetLFORates overwrites mLastPPQ on the first sample, and the jump test at
  // the end needs the previous block's position.
  const double lastPPQBefore = mLastPPQ;

  const double* inL = inputs[0];
  const double* inR = inputs[1];
  double* outL = outputs[0];
  double* outR = outputs[1];
  // Both inputs are passed by value before either output is written, so a host may use the same
  // buffers for input and output.
  for (int i = 0; i < frameCount; ++i) ProcessSample(inL[i], inR[i], outL[i], outR[i], blockTimeMode);

  // Block end (the plug-in hands the meters to the editor afterwards).
  mLastProcessClock = static_cast<double>(std::clock());
  mBlockDone = true;
  EndOfBlock();
  // Takes effect on the next block's first sample. A start of playback or a forward move of more
  // than half a beat counts; a block of 512 samples at 120 BPM and 44100 Hz moves only about 0.023
  // beats.
  mLFOResync = (playing && !mWasPlaying) || (ppq - lastPPQBefore > 0.5);
  mWasPlaying = playing;

  // The release order ensures that a set-up thread seeing false also sees everything this block
  // wrote.
  mInRender.store(false, std::memory_order_release);
}
