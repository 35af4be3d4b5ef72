// Modulation: the oscillators' tempo lock, the filter cutoffs of a control
// tick, balance gains, read distances, and the modulation stage of a sub-block.
#include <cmath>

#include "engine/EngineMath.h"
#include "engine/EngineStages.h"

using engine_math::Clamp01;

EngineStages::LFOSync EngineStages::LFORates(QuovanEngine& q) {
  LFOSync sync;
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
      sync.phase[i] = ph;
    }
    sync.resync = true;
    q.mLFOResync = false;
  }
  q.mLastPPQ = P;
  if (q.mTempoChanged) {
    const double tempo = q.mTempo;
    for (int i = 0; i < 4; ++i)
      if (q.mLFOSyncMode[i] != kSyncHz) {
        sync.setRates[i] = true;
        sync.rate[i] = q.mLFOHzPerBpm[i] * tempo;
      }
  }
  return sync;
}

namespace {
template <class L>
void ApplySync(const EngineStages::LFOSync& sync, L& lfo, int i) {
  if (sync.resync) lfo.setPhase(sync.phase[i]);
  if (sync.setRates[i]) lfo.setRate(sync.rate[i]);
}
}  // namespace

void QuovanEngine::SetLFORates() {
  const EngineStages::LFOSync sync = EngineStages::LFORates(*this);
  for (int i = 0; i < 4; ++i) ApplySync(sync, mLFOs[i], i);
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
}  // namespace

// In the delay modes the echo lines' base lengths follow the tempo; they are
// stored where the latency-corrected send reads them.
EngineStages::TimeParams::TimeParams(QuovanEngine& q)
    : dep1(q.mTModDepth1), dep2(q.mTModDepth2), echo(q.mTModDepth1Echo), quovan(q.mTimeMode <= kTimeQuovan2) {
  if (!quovan) {
    const double k = q.mSizeSyncMode == kSizeSyncMs ? 0.01666666666 : q.mMinutesPerBeat;
    q.mBaseDelays[0] = q.mDelayLenL * k;
    q.mBaseDelays[1] = q.mDelayLenR * k;
  }
  for (int i = 0; i < 4; ++i) base[i] = q.mBaseDelays[i];
}

// The eight read distances from the time oscillator and the sizes.
template <class L>
void EngineStages::Times(const TimeParams& p, L& lfo, double size1, double size2, double t[8]) {
  const double dep1 = p.dep1, dep2 = p.dep2, echo = p.echo;
  // With every depth at zero the oscillator's (finite) outputs are multiplied away.
  if (lfo.stale() && (dep1 != 0.0 || dep2 != 0.0 || echo != 0.0)) lfo.refresh();
  const double tA = OutA(lfo), tB = OutB(lfo);
  const double* base = p.base;
  if (p.quovan) {
    t[0] = base[0] * (dep1 * tA + size1);
    t[1] = base[1] * (dep1 * tB + size1);
    t[2] = base[2] * size1;
    t[3] = base[3] * size1;
    t[4] = (dep2 * tA + size2) * 1523.0;
    t[5] = (dep2 * tB + size2) * 2477.0;
    t[6] = size2 * 3221.0;
    t[7] = size2 * 3863.0;
  } else {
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

void QuovanEngine::SetTimes() {
  EngineStages::Times(EngineStages::TimeParams(*this), mLFOs[0], mSize1, mSize2, mDelayTimes);
}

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

// The modulation of a sub-block, in passes: the fade (which decides how many
// frames the sub-block takes), the recursions (oscillators, sizes), the level
// and pan smoothing, then the per-frame products (gains, line 1's input,
// distances) in loops of their own. Each frame's operations are those of the
// sample-by-sample order; only independent work is regrouped.
int EngineStages::Modulate(QuovanEngine& q, SubBlock& b, const double* inL, const double* inR, int count,
                           int blockTimeMode, double firstFade) {
  using engine_math::Clamp01;
  // 1. Fade. Its bottom rebuilds and may load a preset: it starts a sub-block.
  int frames = count;
  if (firstFade >= 0.0 || q.mFadingOut || q.mFadingIn) {
    for (int n = 0; n < count; ++n) {
      double f = 1.0;
      if (n == 0 && firstFade >= 0.0) {
        f = firstFade;
      } else if (q.mFadingOut || q.mFadingIn) {
        if (n > 0 && q.mFadingOut && !(q.mFadeGain - q.mFadeOutStep > 0.0)) {
          frames = n;
          break;
        }
        f = q.Fade();
      }
      b.fade[n] = f;
    }
  } else {
    for (int n = 0; n < count; ++n) b.fade[n] = 1.0;
  }
  count = frames;
  b.count = count;

  const int ampTarget = q.mLFOTargets[3];
  const double ampDepth = q.mAModDepth;
  const bool ampOn = ampTarget != kATargetOff && ampDepth != 0.0;
  const int panTarget = q.mLFOTargets[1];
  const double panDepth = q.mPModDepth;
  const bool panOn = panTarget != kTargetOff && !(panDepth == 0.0);
  const TimeParams tp(q);
  const bool timeRefresh = tp.dep1 != 0.0 || tp.dep2 != 0.0 || tp.echo != 0.0;

  // 10. The oscillators, with the level and pan oscillators' outputs as steps
  // 2 and 4 read them and the time oscillator's as step 11 does; 5. the size
  // smoothing; 8. the clip hold: the sub-block's recursions, side by side so
  // that they overlap.
  const LFOSync sync = LFORates(q);
  double ampWave[kMaxSubBlock], panWave[kMaxSubBlock], tA[kMaxSubBlock], tB[kMaxSubBlock];
  double size1[kMaxSubBlock], size2[kMaxSubBlock];
  {
    MultiLFO::Run lfo0(q.mLFOs[0]), lfo1(q.mLFOs[1]), lfo2(q.mLFOs[2]), lfo3(q.mLFOs[3]);
    const double target1 = q.mSize1Target, target2 = q.mSize2Target;
    CParamSmooth::Run smooth1(q.mSize1Smooth), smooth2(q.mSize2Smooth);
    double s1 = q.mSize1, s2 = q.mSize2, clipHold = q.mClipHold;
    for (int n = 0; n < count; ++n) {
      if (ampOn) {
        lfo3.refresh();
        ampWave[n] = lfo3.outA();
      }
      if (panOn) {
        lfo1.refresh();
        panWave[n] = lfo1.outA();
      }
      if (!(s1 == target1)) s1 = smooth1.step(target1);
      if (!(s2 == target2)) s2 = smooth2.step(target2);
      size1[n] = s1;
      size2[n] = s2;
      clipHold = clipHold - 1.0;
      if (n == 0) {
        ApplySync(sync, lfo0, 0);
        ApplySync(sync, lfo1, 1);
        ApplySync(sync, lfo2, 2);
        ApplySync(sync, lfo3, 3);
      }
      lfo0.advance();
      lfo1.advance();
      lfo2.advance();
      lfo3.advance();
      if (timeRefresh && lfo0.stale()) lfo0.refresh();
      tA[n] = lfo0.outA();
      tB[n] = lfo0.outB();
    }
    lfo0.store();
    lfo1.store();
    lfo2.store();
    lfo3.store();
    smooth1.store();
    smooth2.store();
    q.mSize1 = s1;
    q.mSize2 = s2;
    q.mClipHold = clipHold;
  }

  // 2. Level oscillator, 3. line output gains.
  double ampIn1[kMaxSubBlock], ampIn2[kMaxSubBlock], ampOut2[kMaxSubBlock];
  double* const ampOut1 = b.ampOut1;
  for (int n = 0; n < count; ++n) ampOut1[n] = ampOut2[n] = ampIn1[n] = ampIn2[n] = 1.0;
  if (ampOn) {
    const double half = 0.5 * ampDepth, offset = q.mAModOffset;
    CParamSmooth::Run smooth(q.mAmpLFOSmooth);
    for (int n = 0; n < count; ++n) {
      const double z = smooth.step((ampWave[n] + 1.0) * half);
      const double zo = z + offset;
      switch (ampTarget) {
        case kATargetQV1Out: ampOut1[n] = zo; break;
        case kATargetQV2Out: ampOut2[n] = zo; break;
        case kATargetQV12Out: ampOut1[n] = ampOut2[n] = zo; break;
        case kATargetQV12XOut: ampOut1[n] = zo; ampOut2[n] = 1.0 - z; break;
        case kATargetQV1In: ampIn1[n] = zo; break;
        case kATargetQV2In: ampIn2[n] = zo; break;
        case kATargetQV12In: ampIn1[n] = ampIn2[n] = zo; break;
        case kATargetQV12XIn: ampIn1[n] = zo; ampIn2[n] = 1.0 - z; break;
        default: break;
      }
    }
    smooth.store();
  }
  const double level1 = (1.0 - q.mMute1) * q.mLevel1, level2 = (1.0 - q.mMute2) * q.mLevel2;
  for (int n = 0; n < count; ++n) {
    b.outGain1[n] = level1 * ampOut1[n];
    b.outGain2[n] = level2 * ampOut2[n];
  }

  // 4. Balance gains; without a pan oscillator they stay put.
  const double p1L = q.mPan1L, p1R = q.mPan1R, p2L = q.mPan2L, p2R = q.mPan2R;
  const double fixedPan[4] = {Clamp01(p1L), Clamp01(p1R), Clamp01(p2L), Clamp01(p2R)};
  for (int k = 0; k < 4; ++k)
    for (int n = 0; n < count; ++n) b.pan[k][n] = fixedPan[k];
  if (panOn) {
    const bool smoothed = q.mPLFOWave != kWaveAlternate;
    CParamSmooth::Run smooth(q.mPanLFOSmooth);
    for (int n = 0; n < count; ++n) {
      const double v = panWave[n];
      const double vp = smoothed ? smooth.step(v) : Clamp01(1.4 * v);
      const double m = panDepth * vp;
      switch (panTarget) {
        case kTargetQV1: b.pan[0][n] = Clamp01(p1L - m); b.pan[1][n] = Clamp01(p1R + m); break;
        case kTargetQV2: b.pan[2][n] = Clamp01(p2L - m); b.pan[3][n] = Clamp01(p2R + m); break;
        case kTargetQV12:
          b.pan[0][n] = Clamp01(p1L - m); b.pan[1][n] = Clamp01(p1R + m);
          b.pan[2][n] = Clamp01(p2L - m); b.pan[3][n] = Clamp01(p2R + m);
          break;
        case kTargetQV12X:
          b.pan[0][n] = Clamp01(p1L - m); b.pan[1][n] = Clamp01(p1R + m);
          b.pan[2][n] = Clamp01(p2L + m); b.pan[3][n] = Clamp01(p2R - m);
          break;
        default: break;
      }
    }
    smooth.store();
  }

  // 6. The control tick ran before the sub-block that starts with it.
  int counter = q.mControlCounter;
  for (int n = 0; n < count; ++n) counter = counter <= 127 ? counter + 1 : 0;
  q.mControlCounter = counter;

  // 7. Input gains, 9. line 1's input; a non-finite input
  // sample stays out of the networks.
  const double gain = q.mGainSmoothed, gain2 = q.mGain2Smoothed;
  const bool split = q.mSplitGain != 0;
  const bool cross = blockTimeMode == kTimeXDelay1 || blockTimeMode == kTimeXDelay2;
  double g1[kMaxSubBlock];
  for (int n = 0; n < count; ++n) {
    const double f = b.fade[n];
    g1[n] = gain * ampIn1[n] * f;
    b.g2[n] = split ? gain2 * f * ampIn2[n] : g1[n];
  }
  for (int n = 0; n < count; ++n) {
    const double xL = inL[n], xR = inR[n];
    b.inL[n] = xL;
    b.inR[n] = xR;
    engine_math::FiniteOrZero(xL, xR, b.wetL[n], b.wetR[n]);
  }
  if (cross) {
    for (int n = 0; n < count; ++n) {
      b.in1L[n] = g1[n] * (b.wetL[n] + b.wetR[n]) * 0.66;
      b.in1R[n] = 0.0;
    }
  } else {
    for (int n = 0; n < count; ++n) {
      b.in1L[n] = b.wetL[n] * g1[n];
      b.in1R[n] = b.wetR[n] * g1[n];
    }
  }

  // 11. Read distances.
  const double dep1 = tp.dep1, dep2 = tp.dep2, echo = tp.echo;
  const double* base = tp.base;
  if (tp.quovan) {
    for (int n = 0; n < count; ++n) {
      b.times[0][n] = base[0] * (dep1 * tA[n] + size1[n]);
      b.times[1][n] = base[1] * (dep1 * tB[n] + size1[n]);
      b.times[2][n] = base[2] * size1[n];
      b.times[3][n] = base[3] * size1[n];
      b.times[4][n] = (dep2 * tA[n] + size2[n]) * 1523.0;
      b.times[5][n] = (dep2 * tB[n] + size2[n]) * 2477.0;
      b.times[6][n] = size2[n] * 3221.0;
      b.times[7][n] = size2[n] * 3863.0;
    }
  } else {
    for (int n = 0; n < count; ++n) {
      b.times[2][n] = base[2] * (dep1 * tA[n] + size1[n]);
      b.times[3][n] = base[3] * (dep1 * tB[n] + size1[n]);
      b.times[0][n] = (echo * tA[n] + size1[n]) * base[0];
      b.times[1][n] = (echo * tB[n] + size1[n]) * base[1];
      b.times[4][n] = (dep2 * tA[n] + size2[n]) * 3221.0;
      b.times[5][n] = (dep2 * tB[n] + size2[n]) * 2477.0;
      b.times[6][n] = size2[n] * 1523.0;
      b.times[7][n] = size2[n] * 3863.0;
    }
  }

  // What the sample-by-sample engine leaves in its fields after the last frame.
  const int last = count - 1;
  q.mAmpOut1 = ampOut1[last];
  q.mAmpOut2 = ampOut2[last];
  q.mAmpIn1 = ampIn1[last];
  q.mAmpIn2 = ampIn2[last];
  q.mOutGain1 = b.outGain1[last];
  q.mOutGain2 = b.outGain2[last];
  for (int k = 0; k < 4; ++k) q.mPanGains[k] = b.pan[k][last];
  for (int k = 0; k < 8; ++k) q.mDelayTimes[k] = b.times[k][last];
  q.mIn1L = b.in1L[last];
  q.mIn1R = b.in1R[last];
  return count;
}
