/*
 * Keeps a plug-in instance's parameters, transport and editor pointer in step with each other and
 * with the host. Parameter values arrive from a saved chunk or from the editor; both paths store
 * them under the recursive instance lock and then run OnParamChange. The editor path also informs
 * the host, through a listener guarded by a mutex of its own. Transport data takes no lock:
 * SetHostTransport must come before GetTime in the same render call, on the same thread. The
 * attached editor is owned here and published through an atomic pointer.
 */
#include "framework/IPlugBase.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// "1-1 2-2": whitespace-separated input-output pairs; malformed items are skipped.
std::vector<std::pair<int, int>> ParseChannelIO(const char* text) {
  std::vector<std::pair<int, int>> pairs;
  std::istringstream in(text ? text : "");
  std::string item;
  while (in >> item) {
    const size_t dash = item.find('-');
    // Needs text on both sides of the dash, which drops "-2" and "2-".
    if (dash == std::string::npos || dash == 0 || dash + 1 >= item.size()) continue;
    char* end = nullptr;
    const long nIn = std::strtol(item.c_str(), &end, 10);
    // The number must end exactly at the dash, so "1x-2" is dropped.
    if (end != item.c_str() + dash) continue;
    const char* outText = item.c_str() + dash + 1;
    const long nOut = std::strtol(outText, &end, 10);
    // Nothing may follow the second number: "1-2-3" stops at the second dash and is dropped.
    if (*end != '\0' || end == outText) continue;
    if (nIn < 0 || nOut < 0 || nIn > 64 || nOut > 64) continue;
    pairs.emplace_back(static_cast<int>(nIn), static_cast<int>(nOut));
  }
  return pairs;
}

double FiniteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

IPlugBase::IPlugBase(IPlugInstanceInfo instanceInfo, int nParams, const char* channelIOStr, int /*nPresets*/,
                     const char* effectName, const char* productName, const char* mfrName, int vendorVersion,
                     int uniqueID, int mfrID, int latency, bool plugDoesMidi, bool plugDoesChunks,
                     bool plugIsInst, int /*plugScChans*/)
    : mInstanceInfo(std::move(instanceInfo)),
      mEffectName(effectName ? effectName : ""),
      mProductName(productName ? productName : ""),
      mMfrName(mfrName ? mfrName : ""),
      mChannelIOStr(channelIOStr ? channelIOStr : ""),
      mChannelIO(ParseChannelIO(channelIOStr)),
      mVersion(vendorVersion),
      mUniqueID(uniqueID),
      mMfrID(mfrID),
      mLatency(latency),
      mDoesMidi(plugDoesMidi),
      mStateChunks(plugDoesChunks),
      mIsInst(plugIsInst) {
  // A negative count would turn into a huge size_t in the reserve below.
  if (nParams < 0) nParams = 0;
  mParams.reserve(static_cast<size_t>(nParams));
  // Each parameter is allocated on its own and the list doesn't change afterwards in this code, so
  // pointers from GetParam stay valid as long as the instance.
  for (int i = 0; i < nParams; ++i) mParams.push_back(std::make_unique<IParam>());
}

// The pointer is cleared before the delete starts, so GetGUI gives null to code that runs while
// the editor is torn down.
IPlugBase::~IPlugBase() { delete mGraphics.exchange(nullptr); }

// Only exact pairs count: "1-1 2-2" allows 2 in and 2 out but not 1 in and 2 out. An empty list
// allows nothing.
bool IPlugBase::LegalIO(int nIn, int nOut) const {
  for (const auto& io : mChannelIO)
    if (io.first == nIn && io.second == nOut) return true;
  return false;
}

bool IPlugBase::GetChannelIO(int idx, int* pNIn, int* pNOut) const {
  if (idx < 0 || idx >= NChannelIO()) return false;
  if (pNIn) *pNIn = mChannelIO[idx].first;
  if (pNOut) *pNOut = mChannelIO[idx].second;
  return true;
}

void IPlugBase::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  if (!inputs || !outputs || nFrames <= 0) return;
  // Both arrays must hold two pointers, though either pointer may be null. Channels processed in
  // place are skipped, and memmove copes with buffers that partly overlap.
  for (int c = 0; c < 2; ++c)
    if (inputs[c] && outputs[c] && inputs[c] != outputs[c])
      std::memmove(outputs[c], inputs[c], sizeof(double) * static_cast<size_t>(nFrames));
}

// Reads the plain values that follow startPos; the caller promises
// 8 * NParams() bytes there.
bool IPlugBase::CompareState(const unsigned char* incomingState, int startPos) {
  if (!incomingState || startPos < 0) return false;
  WDL_MutexLock lock(&mMutex);
  const unsigned char* p = incomingState + startPos;
  for (int i = 0; i < NParams(); ++i) {
    double v;
    // Copied out because the bytes may not be aligned for a double.
    std::memcpy(&v, p + sizeof(double) * static_cast<size_t>(i), sizeof v);
    // An exact comparison without tolerance; a NaN in the incoming state never matches.
    if (v != mParams[i]->Value()) return false;
  }
  return true;
}

double IPlugBase::GetTempo() { return mLastTempo.load(); }

void IPlugBase::GetTime(ITimeInfo* pTimeInfo) {
  if (!pTimeInfo) return;
  ITimeInfo t;
  // Starts from the ITimeInfo defaults and replaces a field only when the host's value is usable,
  // so a tempo of 0 or a NaN position leaves the default standing.
  if (mHasTransport) {
    const RuzTransport& tr = mTransport;
    if (std::isfinite(tr.tempo) && tr.tempo > 0.0) t.mTempo = tr.tempo;
    t.mSamplePos = FiniteOr(tr.samplePos, t.mSamplePos);
    t.mPPQPos = FiniteOr(tr.ppqPos, t.mPPQPos);
    t.mLastBar = FiniteOr(tr.lastBarPos, t.mLastBar);
    t.mCycleStart = FiniteOr(tr.cycleStart, t.mCycleStart);
    t.mCycleEnd = FiniteOr(tr.cycleEnd, t.mCycleEnd);
    if (tr.numerator > 0) t.mNumerator = tr.numerator;
    if (tr.denominator > 0) t.mDenominator = tr.denominator;
    t.mTransportIsRunning = tr.playing != 0;
    t.mTransportLoopEnabled = tr.looping != 0;
  }
  *pTimeInfo = t;
}

void IPlugBase::SetHostTransport(const RuzTransport* transport) {
  if (!transport) {
    mHasTransport = false;
    return;
  }
  // Copied whole, so the host's structure need not outlive this call.
  mTransport = *transport;
  mHasTransport = true;
  // Kept apart from the transport so that GetTempo still answers after a null transport or an
  // unusable tempo.
  if (std::isfinite(transport->tempo) && transport->tempo > 0.0) mLastTempo.store(transport->tempo);
}

void IPlugBase::OnParamReset() {
  for (int i = 0; i < NParams(); ++i) OnParamChange(i);
}

bool IPlugBase::SerializeParams(ByteChunk* pChunk) {
  if (!pChunk) return false;
  WDL_MutexLock lock(&mMutex);
  for (int i = 0; i < NParams(); ++i) {
    const double v = mParams[i]->Value();
    // Stops at the first failed write; values already put stay in the chunk.
    if (pChunk->Put(&v) <= 0) return false;
  }
  return true;
}

int IPlugBase::UnserializeParams(ByteChunk* pChunk, int startPos) {
  WDL_MutexLock lock(&mMutex);
  int result = startPos;
  if (startPos >= 0) {
    // A null chunk counts as empty, so with parameters to read the loop ends before it would touch
    // the pointer.
    const int64_t size = pChunk ? pChunk->Size() : 0;
    const int64_t pos = startPos;
    const int n = NParams();
    for (int i = 0; i < n; ++i) {
      // Worked out in 64 bits so that a large startPos can't overflow. With startPos 4 and 20
      // bytes, values are read at 4 and 12; a third would need bytes up to 28, so the result is -1
      // and the first two stay applied.
      const int64_t at = pos + 8 * static_cast<int64_t>(i);
      if (at + 8 > size) {
        result = -1;
        break;
      }
      double v = 0.0;
      pChunk->Get(&v, static_cast<int>(at));
      if (std::isfinite(v))
        mParams[i]->SetClamped(v);
      else
        mParams[i]->SetToDefault();  // a damaged value must not reach the engine
    }
    if (result >= 0) result = static_cast<int>(pos + 8 * static_cast<int64_t>(n));
  }
  // Runs after the loop so that a handler reading other parameters sees all the new values. It
  // also runs when the chunk was short or startPos negative.
  for (int i = 0; i < NParams(); ++i) OnParamChange(i);
  return result;
}

void IPlugBase::SetHostListener(RuzListenerProc proc, void* context) {
  std::lock_guard<std::mutex> lock(mListenerMutex);
  mListener = proc;
  mListenerContext = proc ? context : nullptr;
}

// Procedure and context are copied together, so they always match. A listener replaced meanwhile
// may still get this one call with its old context.
void IPlugBase::NotifyHost(int32_t event, int idx, double normalizedValue) {
  RuzListenerProc proc;
  void* context;
  {
    std::lock_guard<std::mutex> lock(mListenerMutex);
    proc = mListener;
    context = mListenerContext;
  }
  // Called outside the lock: the listener may call back into the plug-in.
  if (proc) proc(context, event, idx, normalizedValue);
}

void IPlugBase::InformHostOfParamChange(int idx, double normalizedValue) {
  NotifyHost(kRuzEventParamChanged, idx, normalizedValue);
}

void IPlugBase::BeginInformHostOfParamChange(int idx) { NotifyHost(kRuzEventGestureBegin, idx, 0.0); }

void IPlugBase::EndInformHostOfParamChange(int idx) { NotifyHost(kRuzEventGestureEnd, idx, 0.0); }

void IPlugBase::SetParameterFromGUI(int idx, double normalizedValue) {
  IParam* param = GetParam(idx);
  if (!param || !std::isfinite(normalizedValue)) return;
  WDL_MutexLock lock(&mMutex);
  // A control sends back the position it was given: the press of a knob and
  // a dismissed menu send the current value's, a double-click the default's.
  // Those keep the value exactly instead of a round trip through pow (Gain 0
  // would come back as -3.55e-15).
  if (normalizedValue != param->GetNormalized()) {
    if (normalizedValue == param->GetNormalized(param->GetDefault())) param->SetToDefault();
    else param->SetNormalized(normalizedValue);
  }
  // The host hears the position the control sent, limited to 0..1 (1.2 is reported as 1), not one
  // recomputed from the stored value. The instance lock is held here, and being recursive it lets
  // the listener call back on this thread.
  InformHostOfParamChange(idx, std::fmin(std::fmax(normalizedValue, 0.0), 1.0));
  OnParamChange(idx);
}

void IPlugBase::AttachGraphics(IGraphicsBase* pGraphics) {
  WDL_MutexLock lock(&mMutex);
  IGraphicsBase* old = mGraphics.load(std::memory_order_acquire);
  // Attaching the current surface again must not delete it; it goes through the set-up below once
  // more. For a different one, the pointer is cleared before the old surface dies.
  if (old != pGraphics) {
    mGraphics.store(nullptr, std::memory_order_release);
    delete old;
  }
  // Null just detaches and deletes the old editor.
  if (!pGraphics) return;
  mGraphics.store(pGraphics, std::memory_order_release);  // GetGUI works inside the calls below
  pGraphics->OnAttached(this);
  for (int i = 0; i < NParams(); ++i)
    pGraphics->SetParameterFromPlug(i, mParams[i]->GetNormalizedShown(mParams[i]->Value()), true);
}

// Takes no lock itself. The false passed below marks the values as plain, where AttachGraphics
// passes normalised ones with true.
void IPlugBase::RedrawParamControls() {
  IGraphicsBase* g = mGraphics.load(std::memory_order_acquire);
  if (!g) return;
  for (int i = 0; i < NParams(); ++i) g->SetParameterFromPlug(i, mParams[i]->Value(), false);
}
