// Modulation: the oscillators' tempo lock, the filter cutoffs of a control
// tick, balance gains, read distances, and the modulation stage of a sub-block.
#include <cmath>

#include "engine/EngineMath.h"
#include "engine/EngineStages.h"

using engine_math::Clamp01;

// The tempo lock's resync and rates, on the oscillators or on their runs.
template <class L>
void EngineStages::LFORates(QuovanEngine& q, L* const lfos[4]) {
  const double P = q.mBlockPPQ;
  if (q.mLastPPQ > P || q.mLFOResync) {
    // Positions far beyond any song length still get a defined integer part.
    const double Pc = P > 9.0e15 ? 9.0e15 : (P < -9.0e15 ? -9.0e15 : P);
    const long long n = static_cast<long long>(Pc);
    const double f = Pc - static_cast<double>(n);
    for (int i = 0; i < 4; ++i) {
      double ph = -1.0;
      if (q.mLFOSyncMode[i] != kSyncHz) {
        const double B = q.mLFOSyncBeats[i];
        if (B >= 1.0) {
          const long long m = static_cast<long long>(B);
          ph = (static_cast<double>(n % m) + f) / B;
        } else if (B > 0.0) {
          // Cycles shorter than a beat: the position within the cycle itself.
          ph = std::fmod(Pc, B) / B;
        }
      }
      lfos[i]->setPhase(ph);
    }
    q.mLFOResync = false;
  }
  q.mLastPPQ = P;
  if (q.mTempoChanged) {
    const double tempo = q.mTempo;
    for (int i = 0; i < 4; ++i)
      if (q.mLFOSyncMode[i] != kSyncHz) lfos[i]->setRate(q.mLFOHzPerBpm[i] * tempo);
  }
}

void QuovanEngine::SetLFORates() {
  MultiLFO* const lfos[4] = {&mLFOs[0], &mLFOs[1], &mLFOs[2], &mLFOs[3]};
  EngineStages::LFORates(*this, lfos);
}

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
      vp = 2.8 * v - 1.0;
      vp = vp < -1.0 ? -1.0 : (vp > 1.0 ? 1.0 : vp);
    }
    m = vp * depth;
    mFModValue = m;
    switch (target) {
      case kFTargetQV1: mod1L = mod1R = true; m1R = m; break;
      case kFTargetQV2: mod2L = mod2R = true; m2R = m; break;
      case kFTargetQV12: mod1L = mod1R = mod2L = mod2R = true; m1R = m2R = m; break;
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
  mLFOs[0].advance();
  mLFOs[1].advance();
  mLFOs[2].advance();
  mLFOs[3].advance();
}

namespace {
double OutA(const MultiLFO& l) { return l.mOutA; }
double OutB(const MultiLFO& l) { return l.mOutB; }
double OutA(const MultiLFO::Run& l) { return l.outA(); }
double OutB(const MultiLFO::Run& l) { return l.outB(); }
}  // namespace

// The eight read distances from the time oscillator and the sizes; in the
// delay modes also the echo lines' base lengths, into base[0] and base[1].
template <class L>
void EngineStages::Times(QuovanEngine& q, L& lfo, double size1, double size2, double* base, double t[8]) {
  const double dep1 = q.mTModDepth1, dep2 = q.mTModDepth2, echo = q.mTModDepth1Echo;
  // With every depth at zero the oscillator's (finite) outputs are multiplied away.
  if (lfo.stale() && (dep1 != 0.0 || dep2 != 0.0 || echo != 0.0)) lfo.refresh();
  const double tA = OutA(lfo), tB = OutB(lfo);
  if (q.mTimeMode <= kTimeQuovan2) {
    t[0] = base[0] * (dep1 * tA + size1);
    t[1] = base[1] * (dep1 * tB + size1);
    t[2] = base[2] * size1;
    t[3] = base[3] * size1;
    t[4] = (dep2 * tA + size2) * 1523.0;
    t[5] = (dep2 * tB + size2) * 2477.0;
    t[6] = size2 * 3221.0;
    t[7] = size2 * 3863.0;
  } else {
    const double k = q.mSizeSyncMode == kSizeSyncMs ? 0.01666666666 : q.mMinutesPerBeat;
    base[0] = q.mDelayLenL * k;
    base[1] = q.mDelayLenR * k;
    t[2] = base[2] * (dep1 * tA + size1);
    t[3] = base[3] * (dep1 * tB + size1);
    t[0] = (echo * tA + size1) * base[0];
    t[1] = (echo * tB + size1) * base[1];
    t[4] = (dep2 * tA + size2) * 3221.0;
    t[5] = (dep2 * tB + size2) * 2477.0;
    t[6] = size2 * 1523.0;
    t[7] = size2 * 3863.0;
  }
}

void QuovanEngine::SetTimes() { EngineStages::Times(*this, mLFOs[0], mSize1, mSize2, mBaseDelays, mDelayTimes); }

void EngineStages::ControlTick(QuovanEngine& q) {
  q.SetCFs();
  q.mGainSmoothed = q.mGainSmooth.step(q.mGain);
  q.mGain2Smoothed = q.mGain2Smooth.step(q.mGain2);
  q.mWetSmoothed = q.mWetSmooth.step(q.mWet);
  q.mShownLFOOutSmoothed = q.mShownLFOSmooth.step(q.mShownLFOOut);
  double vL = 1.2 * std::fabs(q.mLastOutL);
  double vR = 1.2 * std::fabs(q.mLastOutR);
  // A non-finite output (passed through from the input) must not freeze the meters.
  if (!(vL <= 1.0e300)) vL = 1.2;
  if (!(vR <= 1.0e300)) vR = 1.2;
  q.mLastOutL = vL;
  q.mLastOutR = vR;
  double c = vL < q.mMeterEnvL ? q.mMeterRelease : q.mMeterAttack;
  q.mMeterEnvL = (q.mMeterEnvL - vL) * c + vL;
  c = vR < q.mMeterEnvR ? q.mMeterRelease : q.mMeterAttack;
  q.mMeterEnvR = (q.mMeterEnvR - vR) * c + vR;
}

// Per frame, in the sample-by-sample order: fade, level oscillator, line
// output gains, balance gains, size smoothing, input gains, clip hold, line 1's
// input, the oscillators' steps and the read distances. Parameters are read
// once; the oscillators and smoothers run on locals.
int EngineStages::Modulate(QuovanEngine& q, SubBlock& b, const double* inL, const double* inR, int count,
                           int blockTimeMode, double firstFade) {
  using engine_math::Clamp01;
  const int ampTarget = q.mLFOTargets[3];
  const double ampDepth = q.mAModDepth;
  const bool ampOn = ampTarget != kATargetOff && ampDepth != 0.0;
  const double ampHalfDepth = 0.5 * ampDepth, ampOffset = q.mAModOffset;
  const double level1 = (1.0 - q.mMute1) * q.mLevel1, level2 = (1.0 - q.mMute2) * q.mLevel2;
  const double p1L = q.mPan1L, p1R = q.mPan1R, p2L = q.mPan2L, p2R = q.mPan2R;
  const int panTarget = q.mLFOTargets[1];
  const double panDepth = q.mPModDepth;
  const bool panOn = panTarget != kTargetOff && !(panDepth == 0.0);
  const bool panSmoothed = q.mPLFOWave != kWaveAlternate;
  // Without a pan oscillator the balance gains stay put.
  const double fixedPan[4] = {Clamp01(p1L), Clamp01(p1R), Clamp01(p2L), Clamp01(p2R)};
  const double size1Target = q.mSize1Target, size2Target = q.mSize2Target;
  const double gain = q.mGainSmoothed, gain2 = q.mGain2Smoothed;
  const bool split = q.mSplitGain != 0;
  const bool cross = blockTimeMode == kTimeXDelay1 || blockTimeMode == kTimeXDelay2;

  MultiLFO::Run lfo0(q.mLFOs[0]), lfo1(q.mLFOs[1]), lfo2(q.mLFOs[2]), lfo3(q.mLFOs[3]);
  MultiLFO::Run* const lfos[4] = {&lfo0, &lfo1, &lfo2, &lfo3};
  CParamSmooth::Run ampSmooth(q.mAmpLFOSmooth), panSmooth(q.mPanLFOSmooth);
  CParamSmooth::Run size1Smooth(q.mSize1Smooth), size2Smooth(q.mSize2Smooth);
  double size1 = q.mSize1, size2 = q.mSize2, clipHold = q.mClipHold;
  int counter = q.mControlCounter;
  double ampOut1 = 1.0, ampOut2 = 1.0, ampIn1 = 1.0, ampIn2 = 1.0;
  double pan[4] = {fixedPan[0], fixedPan[1], fixedPan[2], fixedPan[3]};
  double times[8] = {};

  int n = 0;
  for (; n < count; ++n) {
    // 1. Fade. Its bottom rebuilds and may load a preset: it starts a sub-block.
    double f = 1.0;
    if (n == 0 && firstFade >= 0.0) {
      f = firstFade;
    } else if (q.mFadingOut || q.mFadingIn) {
      if (n > 0 && q.mFadingOut && !(q.mFadeGain - q.mFadeOutStep > 0.0)) break;
      f = q.Fade();
    }

    // 2. Level oscillator, 3. line output gains.
    ampOut1 = ampOut2 = ampIn1 = ampIn2 = 1.0;
    if (ampOn) {
      lfo3.refresh();
      const double v = (lfo3.outA() + 1.0) * ampHalfDepth;
      const double z = ampSmooth.step(v);
      const double zo = z + ampOffset;
      switch (ampTarget) {
        case kATargetQV1Out: ampOut1 = zo; break;
        case kATargetQV2Out: ampOut2 = zo; break;
        case kATargetQV12Out: ampOut1 = ampOut2 = zo; break;
        case kATargetQV12XOut: ampOut1 = zo; ampOut2 = 1.0 - z; break;
        case kATargetQV1In: ampIn1 = zo; break;
        case kATargetQV2In: ampIn2 = zo; break;
        case kATargetQV12In: ampIn1 = ampIn2 = zo; break;
        case kATargetQV12XIn: ampIn1 = zo; ampIn2 = 1.0 - z; break;
        default: break;
      }
    }
    b.ampOut1[n] = ampOut1;
    b.outGain1[n] = level1 * ampOut1;
    b.outGain2[n] = level2 * ampOut2;

    // 4. Balance gains.
    if (panOn) {
      lfo1.refresh();
      const double v = lfo1.outA();
      const double vp = panSmoothed ? panSmooth.step(v) : Clamp01(1.4 * v);
      const double m = panDepth * vp;
      switch (panTarget) {
        case kTargetQV1:
          pan[0] = Clamp01(p1L - m); pan[1] = Clamp01(p1R + m); pan[2] = fixedPan[2]; pan[3] = fixedPan[3];
          break;
        case kTargetQV2:
          pan[0] = fixedPan[0]; pan[1] = fixedPan[1]; pan[2] = Clamp01(p2L - m); pan[3] = Clamp01(p2R + m);
          break;
        case kTargetQV12:
          pan[0] = Clamp01(p1L - m); pan[1] = Clamp01(p1R + m); pan[2] = Clamp01(p2L - m); pan[3] = Clamp01(p2R + m);
          break;
        case kTargetQV12X:
          pan[0] = Clamp01(p1L - m); pan[1] = Clamp01(p1R + m); pan[2] = Clamp01(p2L + m); pan[3] = Clamp01(p2R - m);
          break;
        default: break;
      }
    }
    for (int k = 0; k < 4; ++k) b.pan[k][n] = pan[k];

    // 5. Size smoothing, until the target is reached exactly.
    if (!(size1 == size1Target)) size1 = size1Smooth.step(size1Target);
    if (!(size2 == size2Target)) size2 = size2Smooth.step(size2Target);

    // 6. The control tick runs before the sub-block that starts with it.
    counter = counter <= 127 ? counter + 1 : 0;

    // 7. Input gains, 8. clip hold.
    const double g1 = gain * ampIn1 * f;
    b.g2[n] = split ? gain2 * f * ampIn2 : g1;
    clipHold = clipHold - 1.0;

    // 9. Line 1's input; a non-finite input sample stays out of the networks.
    const double xL = inL[n], xR = inR[n];
    double wetL, wetR;
    engine_math::FiniteOrZero(xL, xR, wetL, wetR);
    b.inL[n] = xL;
    b.inR[n] = xR;
    b.wetL[n] = wetL;
    b.wetR[n] = wetR;
    b.fade[n] = f;
    if (cross) {
      b.in1L[n] = g1 * (wetL + wetR) * 0.66;
      b.in1R[n] = 0.0;
    } else {
      b.in1L[n] = wetL * g1;
      b.in1R[n] = wetR * g1;
    }

    // 10. Oscillators, 11. read distances.
    if (n == 0) LFORates(q, lfos);
    lfo0.advance();
    lfo1.advance();
    lfo2.advance();
    lfo3.advance();
    Times(q, lfo0, size1, size2, q.mBaseDelays, times);
    for (int k = 0; k < 8; ++k) b.times[k][n] = times[k];
  }
  b.count = n;

  lfo0.store();
  lfo1.store();
  lfo2.store();
  lfo3.store();
  ampSmooth.store();
  panSmooth.store();
  size1Smooth.store();
  size2Smooth.store();
  q.mSize1 = size1;
  q.mSize2 = size2;
  q.mClipHold = clipHold;
  q.mControlCounter = counter;
  q.mAmpOut1 = ampOut1;
  q.mAmpOut2 = ampOut2;
  q.mAmpIn1 = ampIn1;
  q.mAmpIn2 = ampIn2;
  q.mOutGain1 = b.outGain1[n - 1];
  q.mOutGain2 = b.outGain2[n - 1];
  for (int k = 0; k < 4; ++k) q.mPanGains[k] = pan[k];
  for (int k = 0; k < 8; ++k) q.mDelayTimes[k] = times[k];
  q.mIn1L = b.in1L[n - 1];
  q.mIn1R = b.in1R[n - 1];
  return n;
}
