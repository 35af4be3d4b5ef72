#pragma once
// A plug-in instance driven the way a host drives it: values through the
// component dispatcher (the automation path), state through get/set state,
// audio straight through ProcessDoubleReplacing in blocks of a chosen size.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "framework/ComponentEntry.h"
#include "plugin/RUZERUvodo.h"

namespace ruztest {

// Points the Application Support folder at a private temporary folder (once per process).
void UseTemporaryAppSupport();

struct Stereo {
  std::vector<double> l, r;
  explicit Stereo(size_t n = 0) : l(n, 0.0), r(n, 0.0) {}
  size_t size() const { return l.size(); }
};

// A component call straight to the entry, on an instance the entry opened
// (storage), or with a null storage for open itself.
ComponentResult CallEntry(void* storage, int32_t what, std::initializer_list<intptr_t> args);

class Plug {
public:
  // A fresh instance; a rate other than the framework's initial 44100 Hz is
  // set and reset before any audio, as a host does.
  explicit Plug(double sampleRate = 44100.0);
  ~Plug();
  Plug(const Plug&) = delete;
  Plug& operator=(const Plug&) = delete;

  RUZERUvodo& operator*() { return *mPlug; }
  RUZERUvodo* operator->() { return mPlug.get(); }

  ComponentResult Call(int32_t what, std::initializer_list<intptr_t> args);
  // Host automation of a plain value (arrives as a 32-bit float).
  ComponentResult Set(int idx, double value);
  void SetAll(std::initializer_list<std::pair<int, double>> values);
  ComponentResult SetSampleRate(double sr);

  std::vector<uint8_t> GetState();
  ComponentResult SetState(const std::vector<uint8_t>& data, bool hasData = true);

  // Host transport for the following render calls (null: none).
  void SetTransport(double tempo, double ppq, bool playing);
  void ClearTransport();

  // Renders in into a new buffer, cutting it into blocks of `block` frames.
  Stereo Render(const Stereo& in, int block = 512);
  // Renders n frames of silence.
  Stereo Silence(size_t n, int block = 512);
  void RenderBlock(const double* inL, const double* inR, double* outL, double* outR, int n);

private:
  std::unique_ptr<RUZERUvodo> mPlug;
  RuzTransport mTransport{};
  bool mHasTransport = false;
};

// Deterministic white noise in -amp..amp.
Stereo Noise(size_t n, double amp, uint32_t seed = 1);
// Silence with one impulse of value v on each side that is flagged, at `at`.
Stereo Impulse(size_t n, size_t at, double vL, double vR);

// Index of the first sample whose magnitude exceeds threshold, starting at from; -1 when none.
long FirstAbove(const std::vector<double>& x, double threshold, size_t from = 0);
// The largest magnitude from `from` on; NaN when any sample is NaN, so that a
// bound like "at most 1" fails on it.
double MaxAbs(const std::vector<double>& x, size_t from = 0, size_t to = SIZE_MAX);
// The same over both channels.
double MaxAbs(const Stereo& x, size_t from = 0);
bool AllFinite(const std::vector<double>& x);

// Every double of the engine state a signal can reach: the carried line
// values, filter states, interpolator states and the delay buffers.
template <class F>
void ForEachStateValue(RUZERUvodo& p, bool withBuffers, F&& f) {
  for (double v : p.mFeedback1) f(v);
  for (double v : p.mFeedback2) f(v);
  f(p.mSend1L); f(p.mSend1R); f(p.mIn1L); f(p.mIn1R); f(p.mIn2L); f(p.mIn2R);
  f(p.mLastOutL); f(p.mLastOutR); f(p.mMeterEnvL); f(p.mMeterEnvR);
  for (const Filter& flt : p.mFilters) {
    for (double v : flt.mLPState) f(v);
    for (double v : flt.mHPState) f(v);
    for (double v : flt.mS1) f(v);
    for (double v : flt.mS2) f(v);
    f(flt.mInput);
  }
  for (const VKRDelays& d : p.mDelays) {
    f(d.mLastOut);
    if (withBuffers && d.mBuffer)
      for (int i = 0; i < d.mLength; ++i) f(d.mBuffer[i]);
  }
}

// The render call flushes subnormal numbers to zero, so a check inside it
// cannot see any. This runs copies of the plug-in's six filters, as its
// handler and last control tick configured them, on this thread outside that
// guard: an impulse, then `seconds` of silence. True when no state or output
// of any of them ever became a subnormal number: the filters' own offsets
// keep their tails out of that range.
bool FilterTailsStayNormal(const RUZERUvodo& p, double seconds);

// Counts global operator new calls made by this thread while armed.
class AllocationCounter {
public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;
  long Count() const;
};

}  // namespace ruztest
