#pragma once
// The two-line delay and early-reflection engine: eight delay lines, six
// filters, four oscillators and fourteen smoothers, the sample-rate set-up,
// the modulation routines and the per-sample block processing.
//
// Threads. ProcessBlock runs on the render thread without a lock. The fields
// that the parameter-change handler writes on other threads are Relaxed<>:
// each is read whole, a sample may see a mix of old and new values. Work that
// must not overlap the render thread is handed to it instead:
//   - fade-out requests (RaiseFadeOut) are counted, the render thread turns
//     them into its own mFadingOut;
//   - filter and delay clears from other threads (RequestClear...) are done
//     by the render thread before its next sample;
//   - SetupSampleRate (which frees and allocates the delay buffers) first
//     keeps the render thread out: a render call that finds a rebuild in
//     progress outputs silence.
#include <atomic>
#include <cstdint>

#include "engine/CParamSmooth.h"
#include "engine/Filter.h"
#include "engine/MultiLFO.h"
#include "engine/Relaxed.h"
#include "engine/VKRDelays.h"
#include "engine/ValueEnums.h"

class QuovanEngine {
public:
  QuovanEngine();
  virtual ~QuovanEngine() = default;
  QuovanEngine(const QuovanEngine&) = delete;
  QuovanEngine& operator=(const QuovanEngine&) = delete;

  static constexpr double kMinSampleRate = 8000.0;
  static constexpr double kMaxSampleRate = 768000.0;
  static bool IsSupportedSampleRate(double sr) { return sr >= kMinSampleRate && sr <= kMaxSampleRate; }

  // Sample-rate set-up for sr (steps 4 to 14 of a reset at a new rate): class-wide
  // rates, delay buffers (allocates), coefficients, base lengths, cleared state
  // and a fade request. The caller holds the plug-in lock and runs the
  // oscillator-rate handlers afterwards. Returns false, leaving the previous
  // set-up, for an unsupported rate or when the render thread could not be
  // kept out; on an allocation failure the buffers are marked absent, audio
  // passes through dry and the caller retries on its next reset.
  enum class SetupResult { kOk, kBadRate, kBusy, kNoMemory };
  SetupResult SetupSampleRate(double sr);
  void ReleaseBuffers();

  void SetMainSize();
  void ResetCFs();
  void SetHighPass(int line);     // line 1 or 2
  void SetLineCutoffs(int line);  // line 1 or 2
  void ClearFilters();
  void ClearBuffers();  // render thread, or with the render thread kept out
  void Kill() { RaiseFadeOut(); }
  void CalcSize();
  void CalcTimeLFOdep();

  // Any thread.
  void RaiseFadeOut() { mFadeRequests.fetch_add(1, std::memory_order_release); }
  bool FadeOutPending() const {
    return mFadeRequests.load(std::memory_order_acquire) != mFadeRequestsSeen.load(std::memory_order_relaxed) ||
           mFadingOut.load();
  }
  void RequestClearFilter(int k) { mPendingClears.fetch_or(1u << k, std::memory_order_release); }
  void RequestClearBuffers() { mPendingClears.fetch_or(kClearAll, std::memory_order_release); }
  // Whether the audio counts as idle at processor clock t (ticks): no block yet
  // since construction, or none for more than half the sample rate in ticks.
  bool AudioIdle(double t) const { return !mBlockDone || t - mLastProcessClock > mCurrentSampleRate * 0.5; }

  // One host block. inputs/outputs hold two channels each.
  void ProcessBlock(double** inputs, double** outputs, int frameCount, double tempo, double ppqPos, bool playing);

  // Sample steps with names of their own.
  double Fade();
  void GetLFOOuts();
  void SetTimes();
  void SetCFs();
  void SetLFORates();
  void SetPannings();

protected:
  // The bottom of a fade-out with a preset waiting: activate it (render thread).
  // Returns false when it cannot run now (the plug-in lock is busy); the fade
  // then stays at its bottom and asks again on the next sample.
  virtual bool ActivatePendingPreset() { return true; }
  // Once per block on the render thread, after the processor-clock stamp.
  virtual void EndOfBlock() {}

public:
  // ---- flags ----
  bool mBuffersAllocated = false;
  Relaxed<bool> mFadingOut{false};
  bool mFadingIn = false;
  Relaxed<bool> mPresetPending{false};

  // ---- engine values derived from the parameters (written by the change handler) ----
  Relaxed<double> mGain{0.0}, mGain2{0.0};
  Relaxed<double> mWet{0.0}, mDry{0.0};
  Relaxed<double> mLevel1{0.0}, mLevel2{0.0};
  Relaxed<double> mSize1Target{0.0}, mSize2Target{0.0};
  Relaxed<double> mSizeValue{0.0};
  Relaxed<double> mDecay1{0.0}, mDecay2{0.0};
  Relaxed<double> mF1Cut{0.0}, mF2Cut{0.0};
  Relaxed<double> mF1HP{0.0}, mF2HP{0.0};
  Relaxed<double> mF1Spread{0.0}, mF2Spread{0.0};
  Relaxed<double> mPan1L{1.0}, mPan1R{1.0}, mPan2L{1.0}, mPan2R{1.0};

  double mWetSmoothed = 0.0, mGainSmoothed = 0.0, mGain2Smoothed = 0.0;

  Relaxed<int> mF1Route{0}, mF2RouteEff{0}, mF2Route{0};
  Relaxed<int> mF1Mode{0}, mF2ModeEff{0}, mF2Mode{0};
  Relaxed<int> mTimeMode{0}, mOutSwap{0}, mQV2Input{0}, mSolo{0};
  Relaxed<int> mSizeSyncMode{0}, mSizeBeats{0}, mSplitGain{0}, mQVPage{0}, mLatencyCorr{0};

  // ---- modulation ----
  Relaxed<double> mTModDepth1{0.0}, mTModDepth1Echo{0.0}, mTModDepth2{0.0};
  double mFModValue = 0.0;
  Relaxed<double> mTModDepth{0.0}, mPModDepth{0.0}, mFModDepth{0.0}, mAModDepth{0.0};
  Relaxed<double> mAModOffset{0.0};
  Relaxed<double> mLFOSyncBeats[4]{}, mLFOHzPerBpm[4]{};
  Relaxed<double> mShownLFODepth{0.0}, mShownLFOOut{0.0};
  double mShownLFOOutSmoothed = 0.0;
  Relaxed<int> mLFOTargets[4]{};
  Relaxed<int> mPLFOWave{0}, mFLFOWave{0};
  Relaxed<int> mLFOSyncMode[4]{};
  Relaxed<int> mLFOPage{0};
  Relaxed<bool> mLFOResync{false};

  // ---- per-sample audio state ----
  double mIn1L = 0.0, mIn1R = 0.0, mIn2L = 0.0, mIn2R = 0.0;
  double mOutGain1 = 0.0, mOutGain2 = 0.0;
  double mSend1L = 0.0, mSend1R = 0.0;
  double mPanGains[4] = {1.0, 1.0, 1.0, 1.0};
  double mLastOutL = 0.0, mLastOutR = 0.0;
  double mAmpOut1 = 1.0, mAmpOut2 = 1.0, mAmpIn1 = 1.0, mAmpIn2 = 1.0;
  double mFeedback1[4] = {0.0, 0.0, 0.0, 0.0};
  double mFeedback2[4] = {0.0, 0.0, 0.0, 0.0};

  // ---- sizes, lengths and tempo ----
  Relaxed<double> mSRRatio{1.0};
  double mBaseDelays[4] = {4297.0, 1669.0, 2753.0, 3581.0};
  double mDelayTimes[8] = {};
  double mSize1 = 0.0, mSize2 = 0.0;
  Relaxed<double> mMute1{0.0}, mMute2{0.0};
  double mDelayLenL = 0.0, mDelayLenR = 0.0;
  Relaxed<double> mTempo{120.0};
  double mMinutesPerBeat = 0.0;

  // ---- meters, fades, sample rate and timing ----
  double mMeterEnvL = 0.0, mMeterEnvR = 0.0;
  double mMeterRelease = 0.0, mMeterAttack = 0.0;
  double mLedInputL = 0.0, mLedInputR = 0.0;
  double mClipHold = 0.0;
  double mFadeInStep = 0.0, mFadeOutStep = 0.0;
  double mFadeGain = 0.0;
  Relaxed<double> mCurrentSampleRate{44100.0}, mLastSampleRate{0.0};
  Relaxed<double> mLastProcessClock{0.0};
  Relaxed<bool> mBlockDone{false};  // a block has been processed (mLastProcessClock is a real stamp)
  double mCF1L = 0.0, mCF2L = 0.0, mCF1R = 0.0, mCF2R = 0.0;
  double mLastPPQ = 0.0;
  double mLastTempo = 0.0;
  int mControlCounter = 0;
  bool mWasPlaying = false, mTempoChanged = false;

  // ---- engine objects ----
  CParamSmooth mGainSmooth, mGain2Smooth, mSize1Smooth, mSize2Smooth, mTime0Smooth, mTime1Smooth, mTime4Smooth,
      mTime5Smooth, mWetSmooth, mPanLFOSmooth, mFilterLFOSmooth, mAmpLFOSmooth, mLevelLEDSmooth, mShownLFOSmooth;
  Filter mFilters[6];
  VKRDelays mDelays[8];
  MultiLFO mLFOs[4];

  // Buffer lengths of D0 to D7 at 44100 Hz.
  static constexpr double kBufferLengths[8] = {588000, 392000, 270000, 296000, 128000, 66000, 45000, 50000};

private:
  static constexpr uint32_t kClearAll = 0x7Fu;  // six filters and the delay lines

  void SetLinePair(int line, double x, Relaxed<double> Filter::*coefficient);
  void ServicePendingClears();
  void DropLineCarries();
  void RepairNonFiniteState();
  void ProcessSample(double inL, double inR, double& outL, double& outR, int blockTimeMode);
  void Line1Input(double inL, double inR, double g1, int blockTimeMode);
  void Line2Input(double inL, double inR, double g2);
  void Line2(double& out2L, double& out2R);
  void Line1(double& outL, double& outR, int blockTimeMode);

  std::atomic<uint32_t> mFadeRequests{0};
  std::atomic<uint32_t> mFadeRequestsSeen{0};
  std::atomic<uint32_t> mPendingClears{0};
  std::atomic<bool> mRebuilding{false};
  std::atomic<bool> mInRender{false};
  double mBlockPPQ = 0.0;
};
