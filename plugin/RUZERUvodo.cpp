// The plug-in object: identity, construction, destruction, the reset at a new
// sample rate and the audio callback. The module's entry points and factory
// are at the end.
#include "plugin/RUZERUvodo.h"

#include <cstring>
#include <mutex>

#include "framework/OSServices.h"

namespace {

// The local domain's Application Support folder, or "" when it can neither be
// found nor made, or when its path does not fit the buffer.
std::string FindAppSupportFolder() {
  FSRef ref;
  if (FSFindFolder(kLocalDomain, kApplicationSupportFolderType, true, &ref) != noErr) return std::string();
  UInt8 path[1024];
  std::memset(path, 0, sizeof path);
  if (FSRefMakePath(&ref, path, sizeof path) != noErr) return std::string();
  path[sizeof path - 1] = 0;
  return std::string(reinterpret_cast<const char*>(path));
}

}  // namespace

RUZERUvodo::RUZERUvodo(IPlugInstanceInfo instanceInfo)
    : IPlugAU(instanceInfo, kNumParams, "1-1 2-2", 1, "RUZERUvodo", "", "vkr-audio", kRUZERUvodoVersion,
              kRUZERUvodoUniqueID, kRUZERUvodoMfrID, 0, false, true, false, 0) {
  const std::string appSupport = FindAppSupportFolder();

  mFileType = 8;
  mDirType = 4;
  mPathSeparator.assign(1, '/');
  mTextSize = 12;
  mTextYOffset = 0;

  // Without a folder the preset lists hold only their two titles.
  if (!appSupport.empty()) {
    mPresetRoot = appSupport + "/vkr-audio/Quovan+/Presets";
    mUserPresetDir = mPresetRoot + "/User Presets";
  }

  mBaseDelays[0] = 4297;
  mBaseDelays[1] = 1669;
  mBaseDelays[2] = 2753;
  mBaseDelays[3] = 3581;

  SetParams();
  MakeGUI();

  mBuffersAllocated = false;
  Reset();
  OnParamReset();

  // Room for any name an activation sets, so that the render thread's never allocates.
  mPresetName.SetLength(kPresetNameBytes + 1);
  mPresetName.Set("default");
  std::strcpy(mValueTextBuf, " ");
  EditorShowValueText(mValueTextBuf);
  EditorShowPresetName(mPresetName.Get());
  mNumPresets = ScanPresets();
}

RUZERUvodo::~RUZERUvodo() { ReleaseBuffers(); }

void RUZERUvodo::Reset() {
  Lock();
  const double sr = GetSampleRate();
  if (!IsSupportedSampleRate(sr)) {
    // An unusable rate keeps the set-up of the last good one.
    mLastSetup = SetupResult::kBadRate;
    Unlock();
    return;
  }
  mCurrentSampleRate = sr;
  if (mLastSampleRate == sr) {
    Unlock();
    return;
  }
  const SetupResult result = SetupSampleRate(sr);
  mLastSetup = result;
  if (result == SetupResult::kBadRate || result == SetupResult::kBusy) {
    Unlock();
    return;
  }
  // Free-running oscillators take the new rate.
  OnParamChange(kPanLFOrate);
  OnParamChange(kLFOrate);
  OnParamChange(kFilterLFOrate);
  OnParamChange(kAmpLFOrate);
  // Without buffers the next reset tries again.
  mLastSampleRate = result == SetupResult::kOk ? sr : 0.0;
  Unlock();
}

void RUZERUvodo::ProcessDoubleReplacing(double** inputs, double** outputs, int frameCount) {
  const double tempo = GetTempo();
  GetTime(&mTimeInfo);
  ProcessBlock(inputs, outputs, frameCount, tempo, mTimeInfo.mPPQPos, mTimeInfo.mTransportIsRunning);
}

void RUZERUvodo::EndOfBlock() { DoGraphics(); }

// The render thread never waits for the lock: when a host thread holds it,
// the fade stays at its bottom and asks again on the next sample.
bool RUZERUvodo::ActivatePendingPreset() { return ActivatePreset(true); }

bool RUZERUvodo::CompareState(const unsigned char* /*incomingState*/, int /*startPos*/) { return true; }

// The factory: instances are made one after another.

IPlugAU* MakePlug() {
  static std::mutex sMutex;
  std::lock_guard<std::mutex> lock(sMutex);
  IPlugInstanceInfo info;
  info.mBundleID = kRUZERUvodoBundleID;
  info.mCocoaViewFactoryClassName = "RUZERUvodo_View";
  return new RUZERUvodo(info);
}
