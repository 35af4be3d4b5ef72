// A small plug-in module for the entry tests: five parameters of every kind,
// a gain stage, and a record of what the framework called.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "framework/IPlugBase.h"
#include "tests/framework/TestPlugProbe.h"

namespace {

// Runs a small plug-in whose callbacks note what they saw in a probe, so that a test can drive it
// through the exported functions and read the calls back. RuzTestPlug_Control changes an instance
// or arms later constructions, and RuzTestPlug_Probe takes a snapshot through Fill. The counters
// here belong to the whole process and are atomic, so constructions on several threads can be
// counted.
std::atomic<int> gLive{0}, gConstructions{0}, gConstructing{0}, gOverlaps{0}, gGraphicsDeleted{0};
// Good for one failure: the constructor takes the flag back with exchange(false), so the
// construction after the failed one succeeds.
std::atomic<bool> gThrowOnNextOpen{false};
std::atomic<int> gSlowMs{0};

class RecordingGraphics;

class TestPlug : public IPlugAU {
public:
  explicit TestPlug(IPlugInstanceInfo info)
      : IPlugAU(std::move(info), kTPNumParams, "1-1 2-2", 1, "RuzTestPlug", "", "ruz-tests", 0x00010203,
                RUZ_FOURCC('T', 's', 'P', 'l'), RUZ_FOURCC('R', 'z', 'T', 's'), 0, false, true, false, 0) {
    // fetch_add gives the count before the addition, so a result other than 0 means another
    // constructor is still running.
    if (gConstructing.fetch_add(1) != 0) gOverlaps.fetch_add(1);
    if (int ms = gSlowMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // The destructor does not run for an object whose constructor throws, so the count is taken
    // back here; otherwise later constructions would look like overlaps.
    if (gThrowOnNextOpen.exchange(false)) {
      gConstructing.fetch_sub(1);
      throw std::bad_alloc();
    }
    GetParam(kTPGain)->InitDouble("Gain", 0.0, -30.0, 12.0, 0.1, "dB");
    GetParam(kTPGain)->SetShape(1.1);
    GetParam(kTPMode)->InitEnum("Mode", 1, 4);
    const char* modes[] = {"ALPHA", "BETA", "GAMMA", "DELTA"};
    for (int v = 0; v < 4; ++v) GetParam(kTPMode)->SetDisplayText(v, modes[v]);
    GetParam(kTPCount)->InitInt("Count", 3, 0, 10);
    GetParam(kTPRate)->InitDouble("Rate", 1.0, 0.01, 1000.0, 0.01, "Hz");
    GetParam(kTPRate)->SetShape(5.0);
    GetParam(kTPMix)->InitDouble("Mix", 50.0, 0.0, 100.0, 1.0);
    mPresetName = "default";
    Reset();
    OnParamReset();
    gConstructions.fetch_add(1);
    gLive.fetch_add(1);
    gConstructing.fetch_sub(1);
  }
  ~TestPlug() override { gLive.fetch_sub(1); }

  void Reset() override {
    WDL_MutexLock lock(&mMutex);
    ++mProbe.resetCount;
    mProbe.resetSampleRate = GetSampleRate();
    mProbe.resetBlockSize = GetBlockSize();
  }

  void OnParamChange(int idx) override {
    WDL_MutexLock lock(&mMutex);
    mProbe.lockDepthInChange = mMutex.Depth();
    // An index outside 0 to 4 has no slot in changeCount, so only the lock depth is kept for it.
    if (idx < 0 || idx >= kTPNumParams) return;
    ++mProbe.changeCount[idx];
    // The size goes on counting after the array is full: after 300 calls it is 300, and history
    // holds the first 256.
    if (mProbe.historySize < 256) mProbe.history[mProbe.historySize] = idx;
    ++mProbe.historySize;
    // Decibels to a linear factor: 0 dB gives 1 and 12 dB about 3.98.
    if (idx == kTPGain) mGainLin.store(std::pow(10.0, GetParam(kTPGain)->Value() / 20.0));
  }

  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override {
    // Loaded once, so a gain change during a block is heard from the next block on.
    const double g = mGainLin.load();
    bool silent = true;
    // Scanned before any output is written, so the answer holds even if input and output share
    // buffers.
    for (int i = 0; i < nFrames; ++i)
      if (inputs[1][i] != 0.0) silent = false;
    for (int i = 0; i < nFrames; ++i) {
      const double l = inputs[0][i], r = inputs[1][i];
      outputs[0][i] = l * g;
      outputs[1][i] = r * g + 7.0;  // marks the scratch channel in mono
    }
    mProbe.secondInputSilent = silent;
    mProbe.tempo = GetTempo();
    GetTime(&mProbe.time);
    ++mProbe.renderCount;
  }

  // Writes a 4-byte length, the name without a terminator, then the parameters; with the name
  // "default" these start 11 bytes in.
  bool SerializeState(ByteChunk* pChunk) override {
    WDL_MutexLock lock(&mMutex);
    const int32_t len = static_cast<int32_t>(mPresetName.size());
    pChunk->Put(&len);
    pChunk->PutBytes(mPresetName.data(), len);
    return pChunk->Size() > 0 && SerializeParams(pChunk);
  }

  int UnserializeState(ByteChunk* pChunk, int startPos) override {
    for (int i = 0; i < NParams(); ++i) GetParam(i)->SetToDefault();
    WDL_MutexLock lock(&mMutex);
    int pos = -1;
    int32_t len = 0;
    if (startPos >= 0 && pChunk->Get(&len, startPos) >= 0) {
      // Added in 64 bits because len comes from the chunk: start 0 and len 2147483647 give
      // 2147483651, which is then held at INT32_MAX.
      const int64_t p = static_cast<int64_t>(startPos) + 4 + len;
      pos = p < INT32_MIN ? INT32_MIN : (p > INT32_MAX ? INT32_MAX : static_cast<int>(p));
      // The old name stays when the length is zero, negative or reaches past the chunk. strnlen
      // ends the new name at its first zero byte.
      if (len > 0 && p <= pChunk->Size())
        mPresetName.assign(reinterpret_cast<const char*>(pChunk->GetBytes() + startPos + 4),
                           strnlen(reinterpret_cast<const char*>(pChunk->GetBytes() + startPos + 4), len));
    }
    return UnserializeParams(pChunk, pos);
  }

  void Fill(TestPlugProbe* out) {
    WDL_MutexLock lock(&mMutex);
    *out = mProbe;
    std::snprintf(out->presetName, sizeof out->presetName, "%s", mPresetName.c_str());
  }

  TestPlugProbe mProbe{};
  std::string mPresetName;

private:
  Relaxed<double> mGainLin{1.0};
};

// Notes in its plug-in's probe what is pushed to the editor. Deletions go to a process-wide
// counter, which does not depend on the plug-in still being there.
class RecordingGraphics : public IGraphicsBase {
public:
  ~RecordingGraphics() override { gGraphicsDeleted.fetch_add(1); }
  void OnAttached(IPlugBase* plug) override { mPlug = static_cast<TestPlug*>(static_cast<IPlugAU*>(plug)); if (mPlug) mPlug->mProbe.guiAttachedTo = 1; }
  void SetParameterFromPlug(int idx, double value, bool normalized) override {
    if (!mPlug) return;
    ++mPlug->mProbe.guiPushes;
    mPlug->mProbe.lastGuiIdx = idx;
    mPlug->mProbe.lastGuiValue = value;
    mPlug->mProbe.lastGuiNormalized = normalized;
  }

private:
  TestPlug* mPlug = nullptr;
};

// The pointer is read as an IPlugAU* before the step down to TestPlug, and nothing checks it, so
// it must come from this module.
TestPlug* AsTestPlug(void* instance) { return static_cast<TestPlug*>(static_cast<IPlugAU*>(instance)); }

}  // namespace

// The lock is held through the whole construction, so two threads that open instances here wait
// for each other. It is also released when the constructor throws.
IPlugAU* MakePlug() {
  static WDL_Mutex sMutex;
  WDL_MutexLock lock(&sMutex);
  IPlugInstanceInfo info;
  info.mBundleID = "com.ruz-tests.RuzTestPlug";
  info.mCocoaViewFactoryClassName = "RuzTestPlug_View";
  return new TestPlug(info);
}

extern "C" __attribute__((visibility("default"))) ComponentResult RuzTestPlug_Entry(ComponentParameters* params,
                                                                                    void* storage) {
  return IPlugAU::IPlugAUEntry(params, storage);
}

extern "C" __attribute__((visibility("default"))) ComponentResult RuzTestPlug_ViewEntry(ComponentParameters* params,
                                                                                        void* storage) {
  return IPlugAU::IPlugAUCarbonViewEntry(params, storage);
}

extern "C" __attribute__((visibility("default"))) int RuzTestPlug_Probe(void* instance, TestPlugProbe* out) {
  if (!out) return -1;
  *out = TestPlugProbe{};
  // Fill overwrites the whole struct, so the process-wide counters have to be written after it.
  if (instance) AsTestPlug(instance)->Fill(out);
  out->liveInstances = gLive.load();
  out->constructions = gConstructions.load();
  out->overlappingConstructions = gOverlaps.load();
  out->graphicsDeleted = gGraphicsDeleted.load();
  return 0;
}

extern "C" __attribute__((visibility("default"))) int RuzTestPlug_Control(void* instance, int op, int idx,
                                                                          double value, const char* text) {
  // This operation and the next come before the instance check, because they must work while no
  // instance exists.
  if (op == kTPOpThrowOnNextOpen) {
    gThrowOnNextOpen.store(true);
    return 0;
  }
  if (op == kTPOpSlowConstruction) {
    gSlowMs.store(static_cast<int>(value));
    return 0;
  }
  if (!instance) return -1;
  TestPlug* plug = AsTestPlug(instance);
  switch (op) {
    case kTPOpAttachGui: plug->AttachGraphics(new RecordingGraphics()); return 0;
    case kTPOpSetFromGui: plug->SetParameterFromGUI(idx, value); return 0;
    case kTPOpSetPresetName: {
      WDL_MutexLock lock(&plug->GetMutex());
      plug->mPresetName = text ? text : "";
      return 0;
    }
    case kTPOpClearHistory: {
      WDL_MutexLock lock(&plug->GetMutex());
      // The old entries stay in history; historySize alone says how many count.
      plug->mProbe.historySize = 0;
      for (int& c : plug->mProbe.changeCount) c = 0;
      return 0;
    }
    case kTPOpBeginGesture: plug->BeginInformHostOfParamChange(idx); return 0;
    case kTPOpEndGesture: plug->EndInformHostOfParamChange(idx); return 0;
    default: return -1;
  }
}
