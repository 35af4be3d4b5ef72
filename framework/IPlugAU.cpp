// The component dispatcher: every call of a host arrives here through the
// module's exported entry. Open and close manage the instance; render runs
// without the plug-in lock; every other call holds it for its duration. A bad
// call gets an error result, never a crash, and no exception leaves.
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include "framework/IPlugBase.h"

namespace {

// Both frame limits are inclusive, as SetMaxFrames refuses only values below the first or above
// the second; the sample rate limits work the same way in SetSampleRate.
constexpr int kMinMaxFrames = 1;
constexpr int kMaxMaxFrames = 65536;
constexpr double kMinSampleRate = 8000.0;
constexpr double kMaxSampleRate = 768000.0;
// RUZ_FOURCC puts the first character in the highest byte, so 'aufx' becomes 0x61756678. GetState
// writes one of these two types and SetState demands the same one back.
constexpr int32_t kTypeEffect = RUZ_FOURCC('a', 'u', 'f', 'x');
constexpr int32_t kTypeInstrument = RUZ_FOURCC('a', 'u', 'm', 'u');

// Serialises instance creation across the process. A plain mutex of its own:
// the plug-in's factory takes its own creation lock inside it, never this one.
std::mutex& CreationMutex() {
  // A function-local static is built once, on first use, even when several threads arrive
  // together.
  static std::mutex m;
  return m;
}

// N is deduced from the destination array, so a plain pointer does not compile here. A null source
// gives an empty text, and a long one is cut to N - 1 characters: a 32-byte name field holds at
// most 31.
template <size_t N>
void CopyText(char (&dst)[N], const char* src) {
  std::snprintf(dst, N, "%s", src ? src : "");
}

// Gives the least number of argument slots a selector needs, or -1 for one it does not know.
// IPlugAUEntry asks here before it dispatches, so a new selector needs a case in this switch as
// well as in its handler; without it the call ends as a bad selector.
int ArgsNeeded(int32_t selector) {
  switch (selector) {
    case kCompOpenSelect: return 1;
    case kCompCloseSelect:
    case kCompInitializeSelect:
    case kCompUninitializeSelect:
    case kCompResetSelect: return 0;
    case kCompSetSampleRateSelect:
    case kCompSetMaxFramesSelect:
    case kCompSetBypassSelect:
    case kCompGetInfoSelect:
    case kCompGetStateSelect:
    case kCompSetStateSelect:
    case kCompRenderSelect: return 1;
    case kCompSetChannelsSelect:
    case kCompGetParamInfoSelect:
    case kCompGetParameterSelect:
    case kCompSetParameterSelect:
    case kCompAddListenerSelect:
    case kCompGetPresetEntrySelect: return 2;
    case kCompGetPresetStatusSelect:
    case kCompChoosePresetSelect:
    case kCompStepPresetSelect:
    case kCompSavePresetSelect:
    case kCompGetPresetFailureSelect: return 1;
    case kCompGetValueStringSelect:
    case kCompGetValueTextSelect: return 4;
    default: return -1;
  }
}

}  // namespace

// The selectors' work, with access to the instance state of IPlugAU.
struct IPlugAUDispatch {
  // A slot is as wide as a pointer, so on a 64-bit platform only its low 32 bits survive here.
  static int32_t Int(const ComponentParameters* p, int i) { return static_cast<int32_t>(p->params[i]); }
  template <class T>
  static T* Ptr(const ComponentParameters* p, int i) { return reinterpret_cast<T*>(p->params[i]); }

  // The mono channels are sized outside the render call and never shrink, so
  // a render running while the host changes the maximum frames still fits.
  static void EnsureChannelBuffers(IPlugAU* plug, int frames) {
    const size_t n = static_cast<size_t>(frames);
    const IPlugAU::MonoChannels* current = plug->mMono.load();
    // Growth only: with room for 1024 frames in place, a request for 512 allocates nothing and
    // leaves the larger buffers published.
    if (!current || current->frames < n) {
      auto grown = std::make_unique<IPlugAU::MonoChannels>();
      grown->frames = n;
      grown->silence.assign(n, 0.0);
      grown->scratch.assign(n, 0.0);
      plug->mMono.store(grown.get());
      plug->mMonoBuffers.push_back(std::move(grown));
    }
    FreeReplacedChannels(plug);
  }

  // A render that counted itself after the new channels were published takes
  // those; one counted before may hold the old ones until it leaves.
  static void FreeReplacedChannels(IPlugAU* plug) {
    // The last element is the published set, so everything before it has been replaced. When a
    // render is still counted, nothing is freed, and the old sets wait for the next call from
    // EnsureChannelBuffers or from the initialize selector.
    if (plug->mMonoBuffers.size() > 1 && plug->mRendersRunning.load() == 0)
      plug->mMonoBuffers.erase(plug->mMonoBuffers.begin(), plug->mMonoBuffers.end() - 1);
  }

  // Builds an instance and hands ownership to the host through the out slot, which is written only
  // after all steps have succeeded. Until the release, the unique_ptr deletes the instance on any
  // early exit.
  static ComponentResult Open(ComponentParameters* params) {
    void** out = Ptr<void*>(params, 0);
    if (!out) return kCompErrParam;
    std::unique_ptr<IPlugAU> plug;
    try {
      {
        // Held for the construction alone; the set-up below works on an instance that no other
        // caller has yet.
        std::lock_guard<std::mutex> lock(CreationMutex());
        plug.reset(MakePlug());
      }
      if (!plug) return kCompErrMemFull;
      plug->HostSpecificInit();
      plug->PruneUninitializedPresets();
      // When the channel counts the instance starts with are not a legal configuration, the first
      // one it lists is used instead. If it lists none, the counts stay as they are.
      if (!plug->LegalIO(plug->mNumInputs, plug->mNumOutputs)) {
        int nIn = 0, nOut = 0;
        if (plug->GetChannelIO(0, &nIn, &nOut)) {
          plug->mNumInputs = nIn;
          plug->mNumOutputs = nOut;
        }
      }
      // Sized for the block size the instance starts with, so a mono render has its buffers even
      // if the host never sets the maximum frames.
      EnsureChannelBuffers(plug.get(), plug->GetBlockSize());
    } catch (...) {
      // Exceptions have to be caught here, because IPlugAUEntry calls Open before its own try
      // block begins.
      return kCompErrMemFull;  // the instance, if any, is deleted by plug
    }
    *out = plug.release();
    return kCompNoErr;
  }

  static ComponentResult SetSampleRate(IPlugAU* plug, const ComponentParameters* params) {
    const double* rate = Ptr<const double>(params, 0);
    if (!rate) return kCompErrParam;
    const double sr = *rate;
    // NaN compares false with both limits and would pass the range test, hence the separate check
    // for finite values.
    if (!std::isfinite(sr) || sr < kMinSampleRate || sr > kMaxSampleRate) return kCompErrFormatNotSupported;
    // The rate is stored before Reset runs, so that Reset works with the new one.
    plug->SetSampleRate(sr);
    plug->Reset();
    return kCompNoErr;
  }

  // Whether an initialized instance may take a new maximum depends on the buffers, not on the
  // current block size. With buffers for 1024 frames, going to 512 and back to 1024 is accepted at
  // any time, while 2048 gives kCompErrInitialized until the host uninitializes.
  static ComponentResult SetMaxFrames(IPlugAU* plug, const ComponentParameters* params) {
    const int32_t frames = Int(params, 0);
    if (frames < kMinMaxFrames || frames > kMaxMaxFrames) return kCompErrParam;
    const IPlugAU::MonoChannels* mono = plug->mMono.load();
    if (!mono || mono->frames < static_cast<size_t>(frames)) {
      // The host grows the block size only while uninitialized.
      if (plug->mInitialized) return kCompErrInitialized;
      EnsureChannelBuffers(plug, frames);
    }
    // The block size rises only after the buffers are large enough, because Render checks its
    // frame count against the block size without holding the lock.
    plug->SetBlockSize(frames);
    plug->Reset();
    return kCompNoErr;
  }

  static ComponentResult SetBypass(IPlugAU* plug, const ComponentParameters* params) {
    const int32_t bypass = Int(params, 0);
    // Other numbers are refused rather than taken as true. An accepted value leads to a Reset even
    // when the bypass state stays the same.
    if (bypass != 0 && bypass != 1) return kCompErrParam;
    plug->mBypassed = bypass == 1;
    plug->Reset();
    return kCompNoErr;
  }

  static ComponentResult SetChannels(IPlugAU* plug, const ComponentParameters* params) {
    const int32_t nIn = Int(params, 0), nOut = Int(params, 1);
    // The mono buffers are sized by frames and not by channels, so a change of configuration
    // allocates nothing. From then on Render expects exactly these counts in its arguments.
    if (!plug->LegalIO(nIn, nOut)) return kCompErrFormatNotSupported;
    plug->mNumInputs = nIn;
    plug->mNumOutputs = nOut;
    return kCompNoErr;
  }

  static ComponentResult GetInfo(IPlugAU* plug, const ComponentParameters* params) {
    RuzPluginInfo* info = Ptr<RuzPluginInfo>(params, 0);
    if (!info) return kCompErrParam;
    *info = RuzPluginInfo{};
    CopyText(info->effectName, plug->GetEffectName());
    CopyText(info->productName, plug->GetProductName());
    CopyText(info->makerName, plug->GetMfrName());
    CopyText(info->channelIO, plug->GetChannelIOStr());
    info->version = plug->GetEffectVersion();
    info->uniqueID = plug->GetUniqueID();
    info->makerID = plug->GetMfrID();
    info->latency = plug->GetLatency();
    info->numParams = plug->NParams();
    info->doesMidi = plug->DoesMIDI();
    info->stateAsChunk = plug->DoesStateChunks();
    info->isInstrument = plug->IsInstrument();
    return kCompNoErr;
  }

  static ComponentResult GetParamInfo(IPlugAU* plug, const ComponentParameters* params) {
    const IParam* param = plug->GetParam(Int(params, 0));
    if (!param) return kCompErrInvalidParameter;
    RuzParamInfo* info = Ptr<RuzParamInfo>(params, 1);
    if (!info) return kCompErrParam;
    *info = RuzParamInfo{};
    CopyText(info->name, param->GetNameForHost());
    CopyText(info->label, param->GetLabelForHost());
    info->minValue = param->GetMin();
    info->maxValue = param->GetMax();
    info->defaultValue = param->GetDefault();
    info->step = param->GetStep();
    info->shape = param->GetShape();
    // The host sees three kinds, so a bool is announced as an indexed integer, and a type without
    // a case here as a double.
    switch (param->Type()) {
      case IParam::kTypeBool:
      case IParam::kTypeInt:
        info->kind = kRuzParamInt;
        info->unit = kRuzUnitIndexed;
        break;
      case IParam::kTypeEnum:
        info->kind = kRuzParamEnum;
        info->unit = kRuzUnitIndexed;
        break;
      default:
        info->kind = kRuzParamDouble;
        // A parameter with a unit label is announced as custom, so the host can show that label;
        // an empty label makes it generic.
        info->unit = param->GetLabelForHost()[0] ? kRuzUnitCustom : kRuzUnitGeneric;
        break;
    }
    info->displayPrecision = param->GetPrecision();
    info->numValueStrings = param->NDisplayTexts();
    return kCompNoErr;
  }

  static ComponentResult GetValueString(IPlugAU* plug, const ComponentParameters* params) {
    const IParam* param = plug->GetParam(Int(params, 0));
    if (!param) return kCompErrInvalidParameter;
    const int32_t j = Int(params, 1);
    char* buf = Ptr<char>(params, 2);
    const int32_t size = Int(params, 3);
    if (!buf || size <= 0) return kCompErrParam;
    // The index j is a position in ascending value order, not a value. With display texts for the
    // values 0, 2 and 5, j = 1 gives the text of 2 and j = 3 is out of range.
    if (j < 0 || j >= param->NDisplayTexts()) return kCompErrInvalidParameter;
    std::snprintf(buf, static_cast<size_t>(size), "%s", param->GetDisplayTextInValueOrder(j));
    return kCompNoErr;
  }

  static ComponentResult GetValueText(IPlugAU* plug, const ComponentParameters* params) {
    const IParam* param = plug->GetParam(Int(params, 0));
    if (!param) return kCompErrInvalidParameter;
    const double* value = Ptr<const double>(params, 1);
    char* buf = Ptr<char>(params, 2);
    const int32_t size = Int(params, 3);
    if (!value || !buf || size <= 0) return kCompErrParam;
    // The display text is looked up by the truncated value, and NaN or infinity has no integer to
    // truncate to.
    if (!std::isfinite(*value)) return kCompErrInvalidParameter;
    // The false marks the value as plain units and not a position between 0 and 1.
    param->GetDisplayForHost(*value, false, buf, size);
    return kCompNoErr;
  }

  static ComponentResult GetParameter(IPlugAU* plug, const ComponentParameters* params) {
    const IParam* param = plug->GetParam(Int(params, 0));
    if (!param) return kCompErrInvalidParameter;
    float* out = Ptr<float>(params, 1);
    if (!out) return kCompErrParam;
    *out = static_cast<float>(param->Value());
    return kCompNoErr;
  }

  static ComponentResult SetParameter(IPlugAU* plug, const ComponentParameters* params) {
    const int32_t idx = Int(params, 0);
    if (!plug->GetParam(idx)) return kCompErrInvalidParameter;
    const float* value = Ptr<const float>(params, 1);
    if (!value) return kCompErrParam;
    // SetParamProc takes mMutex again although Locked already holds it, so the mutex has to be
    // recursive. It also turns down a non-finite value, which comes back as an invalid parameter.
    return plug->SetParamProc(idx, static_cast<double>(*value)) ? kCompNoErr : kCompErrInvalidParameter;
  }

  static ComponentResult GetState(IPlugAU* plug, const ComponentParameters* params) {
    // Static, so the pointer put into the host's structure outlives this call.
    static const char kNoPresetName[] = "";
    RuzClassInfo* info = Ptr<RuzClassInfo>(params, 0);
    if (!info) return kCompErrParam;
    // The chunk belongs to the instance because the host receives a pointer into it. Refilling it
    // here ends the life of the data from the previous get-state call.
    plug->mState.Clear();
    const bool hasData = plug->SerializeState(&plug->mState);
    *info = RuzClassInfo{};
    info->version = plug->GetEffectVersion();
    info->type = plug->IsInstrument() ? kTypeInstrument : kTypeEffect;
    info->subtype = plug->GetUniqueID();
    info->manufacturer = plug->GetMfrID();
    info->name = kNoPresetName;
    info->hasData = hasData;
    info->data = hasData ? plug->mState.GetBytes() : nullptr;
    info->dataSize = hasData ? plug->mState.Size() : 0;
    return kCompNoErr;
  }

  static ComponentResult SetState(IPlugAU* plug, const ComponentParameters* params) {
    const RuzClassInfo* info = Ptr<const RuzClassInfo>(params, 0);
    if (!info) return kCompErrParam;
    const int32_t ownType = plug->IsInstrument() ? kTypeInstrument : kTypeEffect;
    // Type, subtype and manufacturer must all match. The version is not compared, so a state with
    // a different version number goes on to UnserializeState.
    if (info->type != ownType || info->subtype != plug->GetUniqueID() || info->manufacturer != plug->GetMfrID())
      return kCompErrInvalidPropertyValue;
    if (!info->name) return kCompErrInvalidPropertyValue;  // the name entry is required, though unused
    // A size of 0 passes with a null data pointer; UnserializeState then gets an empty chunk and
    // decides.
    if (!info->hasData || info->dataSize < 0 || (info->dataSize > 0 && !info->data))
      return kCompErrInvalidPropertyValue;
    ByteChunk chunk;
    // PutBytes reports failure as 0, which is also the size of a chunk that received nothing, so
    // the result is tested only when there are bytes to copy.
    if (info->dataSize > 0 && chunk.PutBytes(info->data, info->dataSize) == 0) return kCompErrMemFull;
    if (plug->UnserializeState(&chunk, 0) == 0) return kCompErrInvalidPropertyValue;
    // Reached only after a successful restore, so the controls follow the restored values.
    plug->RedrawParamControls();
    return kCompNoErr;
  }

  // No lock: the host's render thread must not wait for a parameter change.
  static ComponentResult Render(IPlugAU* plug, const ComponentParameters* params) {
    const RuzRenderArgs* args = Ptr<const RuzRenderArgs>(params, 0);
    if (!args) return kCompErrParam;
    // Counted before the channels are taken, for the whole call: the
    // channels it takes stay allocated until it leaves.
    plug->mRendersRunning.fetch_add(1);
    // The destructor lowers the count on each of the early returns below and also when
    // ProcessDoubleReplacing throws. A count left standing would keep FreeReplacedChannels from
    // freeing anything again.
    struct Leave {
      IPlugAU* plug;
      ~Leave() { plug->mRendersRunning.fetch_sub(1); }
    } leave{plug};
    IPlugAU::MonoChannels* mono = plug->mMono.load();
    if (!plug->mInitialized) return kCompErrUninitialized;
    const int frames = args->frames;
    // Zero frames is a valid call and passes through with nothing to copy or process.
    if (frames < 0 || frames > plug->GetBlockSize()) return kCompErrTooManyFramesToProcess;
    const int nIn = plug->mNumInputs, nOut = plug->mNumOutputs;
    if (args->numInputs != nIn || args->numOutputs != nOut) return kCompErrFormatNotSupported;
    // The pointer arrays below have two entries, and the bypass loop runs up to nOut, so more than
    // two channels must not get past this point.
    if (nIn < 1 || nIn > 2 || nOut < 1 || nOut > 2) return kCompErrFormatNotSupported;
    if (!args->inputs || !args->outputs) return kCompErrParam;
    for (int c = 0; c < nIn; ++c)
      if (!args->inputs[c]) return kCompErrParam;
    for (int c = 0; c < nOut; ++c)
      if (!args->outputs[c]) return kCompErrParam;

    // Stereo in and out never touches the mono buffers, so their size matters only when a channel
    // is missing.
    if ((nIn < 2 || nOut < 2) && (!mono || static_cast<size_t>(frames) > mono->frames))
      return kCompErrTooManyFramesToProcess;

    // Handed over before the bypass test, so the transport is also passed on for bypassed blocks.
    plug->SetHostTransport(args->transport);
    // The plug-in always sees two inputs and two outputs: a missing input is
    // silence, a missing output goes to scratch and is dropped.
    double* in[2];
    double* out[2];
    // For 1-1, in[0] and out[0] are the host's buffers, in[1] is silence and out[1] is scratch;
    // for 2-2 all four belong to the host.
    for (int c = 0; c < 2; ++c) {
      in[c] = c < nIn ? const_cast<double*>(args->inputs[c]) : mono->silence.data();
      out[c] = c < nOut ? args->outputs[c] : mono->scratch.data();
    }
    if (plug->mBypassed) {
      // Only the host's outputs are filled. A host that renders in place passes the same buffer as
      // input and output, and then there is nothing to copy.
      for (int c = 0; c < nOut; ++c)
        if (out[c] != in[c])
          for (int i = 0; i < frames; ++i) out[c][i] = in[c][i];
      return kCompNoErr;
    }
    plug->ProcessDoubleReplacing(in, out, frames);
    return kCompNoErr;
  }

  // Preset work runs without the lock, as the editor's does: reading a file
  // must not hold up the host, and activation takes the lock itself.
  static ComponentResult Presets(IPlugAU* plug, const ComponentParameters* params) {
    const ComponentResult nothingRead = kCompErrInvalidPropertyValue;
    switch (params->what) {
      case kCompGetPresetStatusSelect: {
        RuzPresetStatus* out = Ptr<RuzPresetStatus>(params, 0);
        if (!out) return kCompErrParam;
        *out = RuzPresetStatus{};
        return plug->GetPresetStatus(out) ? kCompNoErr : kCompErrInvalidProperty;
      }
      case kCompGetPresetEntrySelect: {
        RuzPresetEntry* out = Ptr<RuzPresetEntry>(params, 1);
        if (!out) return kCompErrParam;
        *out = RuzPresetEntry{};
        return plug->GetPresetEntry(Int(params, 0), out) ? kCompNoErr : kCompErrInvalidParameter;
      }
      case kCompChoosePresetSelect: return plug->ChoosePreset(Int(params, 0)) ? kCompNoErr : nothingRead;
      case kCompStepPresetSelect: {
        const int32_t d = Int(params, 0);
        // One step in either direction; 0 or a larger jump is a malformed call.
        if (d != 1 && d != -1) return kCompErrParam;
        return plug->StepPreset(d) ? kCompNoErr : nothingRead;
      }
      case kCompSavePresetSelect: {
        const char* path = Ptr<const char>(params, 0);
        if (!path || !*path) return kCompErrParam;
        return plug->SavePresetToPath(path) ? kCompNoErr : nothingRead;
      }
      case kCompGetPresetFailureSelect: {
        RuzPresetFailure* out = Ptr<RuzPresetFailure>(params, 0);
        if (!out) return kCompErrParam;
        *out = RuzPresetFailure{};
        return plug->GetPresetFailure(out) ? kCompNoErr : kCompErrInvalidProperty;
      }
      default: return kCompErrBadSelector;
    }
  }

  // Runs a selector under the plug-in lock. The lock is released on return and also when a handler
  // throws, before IPlugAUEntry turns the exception into a result code.
  static ComponentResult Locked(IPlugAU* plug, ComponentParameters* params) {
    WDL_MutexLock lock(&plug->mMutex);
    switch (params->what) {
      case kCompInitializeSelect:
        // Another chance to drop buffers that a running render kept in place when the maximum
        // frames grew.
        FreeReplacedChannels(plug);
        // The change handlers run before the flag is set, so Render keeps answering
        // kCompErrUninitialized until they are done.
        plug->OnParamReset();
        plug->mInitialized = true;
        return kCompNoErr;
      case kCompUninitializeSelect:
        // Only the flag changes. Buffers and block size stay, so initializing again needs no new
        // set-up from the host.
        plug->mInitialized = false;
        return kCompNoErr;
      case kCompResetSelect:
        plug->Reset();
        return kCompNoErr;
      case kCompSetSampleRateSelect: return SetSampleRate(plug, params);
      case kCompSetMaxFramesSelect: return SetMaxFrames(plug, params);
      case kCompSetBypassSelect: return SetBypass(plug, params);
      case kCompSetChannelsSelect: return SetChannels(plug, params);
      case kCompGetInfoSelect: return GetInfo(plug, params);
      case kCompGetParamInfoSelect: return GetParamInfo(plug, params);
      case kCompGetValueStringSelect: return GetValueString(plug, params);
      case kCompGetValueTextSelect: return GetValueText(plug, params);
      case kCompGetParameterSelect: return GetParameter(plug, params);
      case kCompSetParameterSelect: return SetParameter(plug, params);
      case kCompGetStateSelect: return GetState(plug, params);
      case kCompSetStateSelect: return SetState(plug, params);
      case kCompAddListenerSelect:
        plug->SetHostListener(reinterpret_cast<RuzListenerProc>(params->params[0]), Ptr<void>(params, 1));
        return kCompNoErr;
      default: return kCompErrBadSelector;
    }
  }
};

// Stores a plain value, shows it and then runs the change handler, in that order, under the lock.
// The surface and the handler see the clamped value: 1.5 sent to a parameter with range 0 to 1
// arrives as 1.0. A bad index or a non-finite value returns false and changes nothing.
bool IPlugAU::SetParamProc(int idx, double value) {
  IParam* param = GetParam(idx);
  if (!param || !std::isfinite(value)) return false;
  WDL_MutexLock lock(&mMutex);
  param->SetClamped(value);
  // There may be no editor surface attached, and then only the stored value and the handler
  // matter.
  if (IGraphicsBase* g = GetGraphicsBase()) g->SetParameterFromPlug(idx, param->Value(), false);
  OnParamChange(idx);
  return true;
}

ComponentResult IPlugAU::IPlugAUEntry(ComponentParameters* params, void* storage) {
  if (!params) return kCompErrParam;
  const int needed = ArgsNeeded(params->what);
  if (needed < 0) return kCompErrBadSelector;
  // A set-channels call with paramSize 1 stops here because it needs 2 slots, and 9 is refused
  // because the structure holds 8.
  if (params->paramSize < needed || params->paramSize > 8) return kCompErrParam;
  // Open comes before the storage test, since there is no instance handle yet.
  if (params->what == kCompOpenSelect) return IPlugAUDispatch::Open(params);
  if (!storage) return kCompErrParam;
  IPlugAU* plug = static_cast<IPlugAU*>(storage);
  try {
    switch (params->what) {
      case kCompCloseSelect:
        delete plug;  // no lock: nothing else may reach a closing instance
        return kCompNoErr;
      case kCompRenderSelect: return IPlugAUDispatch::Render(plug, params);
      case kCompGetPresetStatusSelect:
      case kCompGetPresetEntrySelect:
      case kCompChoosePresetSelect:
      case kCompStepPresetSelect:
      case kCompSavePresetSelect:
      case kCompGetPresetFailureSelect: return IPlugAUDispatch::Presets(plug, params);
      // Every selector not listed above goes through the lock, so a new one is serialised unless
      // it gets its own case here.
      default: return IPlugAUDispatch::Locked(plug, params);
    }
  } catch (const std::bad_alloc&) {
    return kCompErrMemFull;
  } catch (...) {
    return kCompErrParam;
  }
}
