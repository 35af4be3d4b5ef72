#pragma once
// The plug-in base: identity, parameters, sample rate and block size, the
// per-instance recursive lock, host notifications, the host transport and the
// virtual operations a plug-in overrides. IPlugAU adds the component entry.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/Relaxed.h"
#include "framework/ByteChunk.h"
#include "framework/ComponentEntry.h"
#include "framework/IGraphicsBase.h"
#include "framework/IParam.h"
#include "framework/ITimeInfo.h"
#include "framework/WDL_Mutex.h"
#include "framework/WDL_String.h"

class IGraphics;

struct IPlugInstanceInfo {
  std::string mBundleID;
  std::string mCocoaViewFactoryClassName;
};

class IPlugBase {
public:
  IPlugBase(IPlugInstanceInfo instanceInfo, int nParams, const char* channelIOStr, int nPresets,
            const char* effectName, const char* productName, const char* mfrName, int vendorVersion,
            int uniqueID, int mfrID, int latency, bool plugDoesMidi, bool plugDoesChunks,
            bool plugIsInst, int plugScChans);
  virtual ~IPlugBase();  // deletes the editor (and with it every control)

  // ---- operations a plug-in overrides ----
  virtual void Reset() {}
  virtual void OnParamChange(int /*paramIdx*/) {}
  virtual void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames);  // default: copy
  virtual bool SerializeState(ByteChunk* pChunk) { return SerializeParams(pChunk); }
  virtual int UnserializeState(ByteChunk* pChunk, int startPos) { return UnserializeParams(pChunk, startPos); }
  virtual bool CompareState(const unsigned char* incomingState, int startPos);
  virtual double GetTempo();                // last positive tempo the host reported, 120 until then
  virtual void GetTime(ITimeInfo* pTimeInfo);  // transport of the current render call; defaults where the host gave none

  // ---- the plug-in's own presets, for hosts that reach them through the entry ----
  // Main thread, no lock held. A plug-in without presets reports none.
  virtual bool GetPresetStatus(RuzPresetStatus* /*pStatus*/) { return false; }
  virtual bool GetPresetEntry(int /*index*/, RuzPresetEntry* /*pEntry*/) { return false; }
  virtual bool ChoosePreset(int /*index*/) { return false; }    // true when a preset was read
  virtual bool StepPreset(int /*direction*/) { return false; }  // 1 next, -1 previous
  virtual bool SavePresetToPath(const char* /*path*/) { return false; }
  virtual bool GetPresetFailure(RuzPresetFailure* /*pFailure*/) { return false; }

  // ---- identity ----
  const IPlugInstanceInfo& GetInstanceInfo() const { return mInstanceInfo; }
  const char* GetEffectName() const { return mEffectName.c_str(); }
  const char* GetProductName() const { return mProductName.c_str(); }
  const char* GetMfrName() const { return mMfrName.c_str(); }
  const char* GetChannelIOStr() const { return mChannelIOStr.c_str(); }
  int GetEffectVersion() const { return mVersion; }
  int GetUniqueID() const { return mUniqueID; }
  int GetMfrID() const { return mMfrID; }
  int GetLatency() const { return mLatency; }
  bool DoesMIDI() const { return mDoesMidi; }
  bool DoesStateChunks() const { return mStateChunks; }
  bool IsInstrument() const { return mIsInst; }
  bool LegalIO(int nIn, int nOut) const;    // one of the channel configurations
  int NChannelIO() const { return static_cast<int>(mChannelIO.size()); }
  bool GetChannelIO(int idx, int* pNIn, int* pNOut) const;  // false past the end

  // ---- parameters ----
  int NParams() const { return static_cast<int>(mParams.size()); }
  IParam* GetParam(int idx) { return (idx >= 0 && idx < NParams()) ? mParams[idx].get() : nullptr; }
  const IParam* GetParam(int idx) const { return (idx >= 0 && idx < NParams()) ? mParams[idx].get() : nullptr; }
  void OnParamReset();                      // OnParamChange(i) for every i in index order; no lock of its own
  bool SerializeParams(ByteChunk* pChunk);  // under the lock: each value as a double
  // Under the lock: reads the values from startPos (clamped, not rounded; a
  // non-finite value gives the default), then OnParamChange for every index.
  // Returns the position after the last value, -1 when the chunk ran out,
  // startPos itself when it is negative.
  int UnserializeParams(ByteChunk* pChunk, int startPos);

  // ---- sample rate and block size ----
  double GetSampleRate() const { return mSampleRate; }
  void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }
  int GetBlockSize() const { return mBlockSize; }
  void SetBlockSize(int blockSize) { mBlockSize = blockSize; }

  // ---- host notifications (to the listener a host registered) ----
  void InformHostOfParamChange(int idx, double normalizedValue);
  void BeginInformHostOfParamChange(int idx);
  void EndInformHostOfParamChange(int idx);
  void SetHostListener(RuzListenerProc proc, void* context);

  // The editor's path: under the lock, the parameter takes the position, the
  // host is informed, then OnParamChange runs.
  void SetParameterFromGUI(int idx, double normalizedValue);

  // ---- editor ----
  // Under the lock: takes ownership (an earlier surface is deleted), calls
  // OnAttached, then pushes every value, normalised, to the bound controls.
  void AttachGraphics(IGraphicsBase* pGraphics);
  // The attached surface as the editor layer's IGraphics, which derives from
  // IGraphicsBase (a template so that this header needs only its declaration).
  template <class G = IGraphics>
  G* GetGUI() { return static_cast<G*>(mGraphics.load(std::memory_order_acquire)); }
  IGraphicsBase* GetGraphicsBase() { return mGraphics.load(std::memory_order_acquire); }
  void RedrawParamControls();                 // when an editor exists: push every plain value to its controls

  void PruneUninitializedPresets() {}         // no framework presets are ever kept

  // ---- the per-instance recursive lock ----
  void Lock() { mMutex.Enter(); }
  void Unlock() { mMutex.Leave(); }
  bool TryLock() { return mMutex.TryEnter(); }
  WDL_Mutex& GetMutex() { return mMutex; }

  // ---- transport of the current render call (set by the component layer) ----
  void SetHostTransport(const RuzTransport* transport);

protected:
  WDL_Mutex mMutex;

private:
  void NotifyHost(int32_t event, int idx, double normalizedValue);
  IPlugInstanceInfo mInstanceInfo;
  std::string mEffectName, mProductName, mMfrName, mChannelIOStr;
  std::vector<std::pair<int, int>> mChannelIO;
  int mVersion, mUniqueID, mMfrID, mLatency;
  bool mDoesMidi, mStateChunks, mIsInst;
  std::vector<std::unique_ptr<IParam>> mParams;
  Relaxed<double> mSampleRate{44100.0};
  Relaxed<int> mBlockSize{1024};
  std::atomic<IGraphicsBase*> mGraphics{nullptr};
  // The host's listener, a pair that must be read together by whatever
  // thread informs the host (never the render path).
  std::mutex mListenerMutex;
  RuzListenerProc mListener = nullptr;
  void* mListenerContext = nullptr;
  // Transport of the current render call, touched by the render thread only.
  RuzTransport mTransport{};
  bool mHasTransport = false;
  Relaxed<double> mLastTempo{120.0};
};

// The Audio Unit flavour: the component dispatcher and its instance state.
class IPlugAU : public IPlugBase {
public:
  using IPlugBase::IPlugBase;

  // The component dispatcher. Open builds an instance through MakePlug under
  // the process-wide creation lock; every call but open, close and render
  // takes the plug-in lock.
  static ComponentResult IPlugAUEntry(ComponentParameters* params, void* storage);
  static ComponentResult IPlugAUCarbonViewEntry(ComponentParameters* params, void* storage);

  void HostSpecificInit() {}

  // The host automation path: under the lock, the plain value (non-finite
  // ignored) is clamped, not rounded, pushed to the editor, then
  // OnParamChange runs. Returns false for a bad index or value.
  bool SetParamProc(int idx, double value);

  bool IsInitialized() const { return mInitialized; }
  bool IsBypassed() const { return mBypassed; }
  int NumInputs() const { return mNumInputs; }
  int NumOutputs() const { return mNumOutputs; }

private:
  friend struct IPlugAUDispatch;
  // Read by the render call, which takes no lock.
  Relaxed<bool> mInitialized{false};
  Relaxed<bool> mBypassed{false};
  Relaxed<int> mNumInputs{2}, mNumOutputs{2};
  ByteChunk mState;  // the chunk of the last get-state call, handed to the host
  // Second input and output of a mono render: silence and a discarded
  // scratch channel, sized outside the render call (never shrunk). A render
  // counts itself in mRendersRunning and then takes mMono, so channels that a
  // larger block size replaced are freed only once no render can still hold
  // them; until then they wait in mMonoBuffers beside the current ones.
  struct MonoChannels {
    size_t frames = 0;
    std::vector<double> silence, scratch;
  };
  std::vector<std::unique_ptr<MonoChannels>> mMonoBuffers;  // the last one is current
  std::atomic<MonoChannels*> mMono{nullptr};
  std::atomic<int> mRendersRunning{0};
};

// The plug-in's factory, defined by the plug-in (one per module).
IPlugAU* MakePlug();
