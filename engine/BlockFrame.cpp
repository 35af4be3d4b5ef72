// The block frame: a host block cut into sub-blocks and run stage by stage,
// the fade and its rebuild, the requests from other threads, the output mix
// and the processor-clock stamp.
#include <chrono>
#include <cmath>
#include <ctime>
#include <utility>

#include "engine/EngineMath.h"
#include "engine/EngineStages.h"

double QuovanEngine::Fade() {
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
      mFadeGain = g + mFadeOutStep;
      return g * g;
    }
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
  mFadingIn = (g < 1.0);
  return g * g;
}

// A rebuild must bring back an instance whose carried values went bad; finite
// values carry across as they are.
void QuovanEngine::RepairNonFiniteState() {
  for (double& v : mFeedback1) v = engine_math::FiniteOr(v, 0.0);
  for (double& v : mFeedback2) v = engine_math::FiniteOr(v, 0.0);
  mSend1L = engine_math::FiniteOr(mSend1L, 0.0);
  mSend1R = engine_math::FiniteOr(mSend1R, 0.0);
  mLastOutL = engine_math::FiniteOr(mLastOutL, 0.0);
  mLastOutR = engine_math::FiniteOr(mLastOutR, 0.0);
  mMeterEnvL = engine_math::FiniteOr(mMeterEnvL, 0.0);
  mMeterEnvR = engine_math::FiniteOr(mMeterEnvR, 0.0);
  CParamSmooth* smoothers[] = {&mTime0Smooth, &mTime1Smooth, &mTime4Smooth, &mTime5Smooth, &mAmpLFOSmooth,
                               &mPanLFOSmooth, &mFilterLFOSmooth, &mLevelLEDSmooth, &mShownLFOSmooth};
  for (CParamSmooth* s : smoothers) s->mZ = engine_math::FiniteOr(s->mZ, 0.0);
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
  const uint32_t bits = mPendingClears.exchange(0, std::memory_order_acquire);
  for (int k = 0; k < 6; ++k)
    if (bits & (1u << k)) mFilters[k].clear();
  if (bits & (1u << 6)) {
    for (auto& d : mDelays) d.clear();
    DropLineCarries();
  }
}

void QuovanEngine::ProcessBlock(double** inputs, double** outputs, int frameCount, double tempo, double ppqPos,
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
    StampProcessClock();
    mBlockDone = true;
    EndOfBlock();
    mInRender.store(false, std::memory_order_release);
    return;
  }
  engine_math::ScopedFlushDenormals flush;

  // Block start.
  const int blockTimeMode = mTimeMode;
  mTempo = tempo;
  mTempoChanged = !(tempo == mLastTempo);
  if (mTempoChanged) mLastTempo = tempo;
  mMinutesPerBeat = tempo < 30.0 ? 0.03333333333333333 : 1.0 / tempo;
  if (frameCount >= 1) {
    const double gain = mGain;
    mLedInputL = inputs[0][0] * gain;
    mLedInputR = inputs[1][0] * gain;
  }
  const double ppq = std::isfinite(ppqPos) ? ppqPos : 0.0;
  mBlockPPQ = ppq;
  const double lastPPQBefore = mLastPPQ;

  ProcessFrames(inputs[0], inputs[1], outputs[0], outputs[1], frameCount, blockTimeMode);

  // Block end (the plug-in hands the meters to the editor afterwards).
  StampProcessClock();
  mBlockDone = true;
  EndOfBlock();
  mLFOResync = (playing && !mWasPlaying) || (ppq - lastPPQBefore > 0.5);
  mWasPlaying = playing;

  mInRender.store(false, std::memory_order_release);
}

void QuovanEngine::ProcessFrames(const double* inL, const double* inR, double* outL, double* outR, int frameCount,
                                 int blockTimeMode) {
  SubBlock b;
  for (int done = 0; done < frameCount;) {
    // Requests from other threads, taken over at the start of a sub-block.
    const uint32_t requests = mFadeRequests.load(std::memory_order_acquire);
    if (requests != mFadeRequestsSeen.load(std::memory_order_relaxed)) {
      mFadeRequestsSeen.store(requests, std::memory_order_relaxed);
      mFadingOut = true;
    }
    if (mPendingClears.load(std::memory_order_relaxed) != 0) ServicePendingClears();

    int limit = frameCount - done < kMaxSubBlock ? frameCount - done : kMaxSubBlock;
    // The bottom of a fade rebuilds and may load a preset, which changes
    // parameters and raises requests: a sub-block of its own, the next one
    // taking the requests over at once.
    double firstFade = -1.0;
    if (mFadingOut && !(mFadeGain - mFadeOutStep > 0.0)) {
      firstFade = Fade();
      limit = 1;
    }
    if (mControlCounter == 0) EngineStages::ControlTick(*this);
    else if (129 - mControlCounter < limit) limit = 129 - mControlCounter;

    const int n = EngineStages::Modulate(*this, b, inL + done, inR + done, limit, blockTimeMode, firstFade);
    EngineStages::Line1(*this, b, blockTimeMode);
    EngineStages::Line2(*this, b);
    EngineStages::Mix(*this, b, outL + done, outR + done);
    done += n;
  }
}

void EngineStages::Mix(QuovanEngine& q, const SubBlock& b, double* outL, double* outR) {
  using engine_math::ClampTo;
  const bool swap = q.mOutSwap != 0;
  const double wet = q.mWetSmoothed, dry = q.mDry;
  double oL = q.mLastOutL, oR = q.mLastOutR;
  for (int n = 0; n < b.count; ++n) {
    const double outGain1 = b.outGain1[n];
    const double out1L = b.out1L[n] * outGain1 * b.pan[0][n];
    const double out1R = b.out1R[n] * outGain1 * b.pan[1][n];
    double sumL = b.out2L[n] + out1L;
    double sumR = b.out2R[n] + out1R;
    if (swap) std::swap(sumL, sumR);
    const double f = b.fade[n];
    oL = (b.inL[n] * dry + sumL * wet) * f;
    oR = (b.inR[n] * dry + sumR * wet) * f;
    oL = ClampTo(oL, -1.0, 1.0);
    oR = ClampTo(oR, -1.0, 1.0);
    outL[n] = oL;
    outR[n] = oR;
  }
  q.mLastOutL = oL;
  q.mLastOutR = oR;
}

// std::clock() is a system call (about 0.7 us): at small blocks it would cost
// more than the audio. The loaders' idle test only needs it to within a
// millisecond, which the monotonic clock tells without one.
void QuovanEngine::StampProcessClock() {
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  if (mLastStampNs != INT64_MIN && now - mLastStampNs < 1000000) return;
  mLastStampNs = now;
  mLastProcessClock = static_cast<double>(std::clock());
}
