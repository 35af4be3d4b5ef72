// The torture run: instances opened through the module's entry as a host
// opens them, each driven at once from three threads for a while:
//   render:     random block sizes, random transport (tempo 1 to 999, jumps,
//               playing and stopped), input of music-like noise, silence,
//               full-scale squares, denormals, NaN and infinities;
//   automation: every parameter, with values inside and at the edges of its
//               range, beyond it and not finite, and indices that do not exist;
//   control:    resets at supported and unsupported rates, host resets,
//               changes of the maximum block size, saves, restores of random
//               and damaged chunks, kills, presets chosen, stepped and saved,
//               and the editor view opened and closed.
// Then the input turns silent, the instance is killed, and the output must
// come to rest within the longest tail: stay for a while at or below what the
// filters' anti-denormal offset can have built up since the kill (RestBound).
// Findings: a refusal or an acceptance the entry's protocol does not allow,
// output that is not finite or leaves the clamp, a saved state that is not
// sound, an allocation or a lock on the render thread, output that does not
// come to rest, and a thread that stops making progress. The sanitizer builds
// add their own.
//
//   ruz_torture [SECONDS] [--seed N]     prints counts; exit 1 on any finding
#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/ValueEnums.h"
#include "framework/ViewEntry.h"
#include "plugin/Params.h"
#include "plugin/RUZERUvodo.h"
#include "tests/plugin/PlugHarness.h"
#include "tests/support/EntryInstance.h"
#include "tests/support/RestBound.h"
#include "tests/support/StateCheck.h"

// Locks taken by a thread that counts them: the render thread. The link wraps
// the mutex calls of every object of this program (the plug-in's included).
namespace {
thread_local bool tCountLocks = false;
thread_local long tLocks = 0, tTryLocks = 0;
}  // namespace
extern "C" int __real_pthread_mutex_lock(pthread_mutex_t* m);
extern "C" int __real_pthread_mutex_trylock(pthread_mutex_t* m);
extern "C" int __wrap_pthread_mutex_lock(pthread_mutex_t* m) {
  if (tCountLocks) ++tLocks;
  return __real_pthread_mutex_lock(m);
}
extern "C" int __wrap_pthread_mutex_trylock(pthread_mutex_t* m) {
  if (tCountLocks) ++tTryLocks;
  return __real_pthread_mutex_trylock(m);
}

namespace {

using Clock = std::chrono::steady_clock;
using ruztest::EntryInstance;

constexpr int kCapacity = 4096;  // the maximum frames set before initializing
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kSupportedRates[] = {8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
const double kUnsupportedRates[] = {0.0, -44100.0, 7999.0, 768001.0, 1e12, kNaN, kInf, -kInf};
// The longest read distance of the lines (588000 samples at 44100 Hz) after the 20 ms fade.
constexpr double kLongestTailSeconds = 0.02 + 588000.0 / 44100.0;
// Output that stays at rest for this long after a kill has come to rest.
constexpr double kRestSeconds = 0.25;

// Counts and findings, shared by the threads.
struct Report {
  std::atomic<long> renders{0}, framesRendered{0}, refusedRenders{0};
  std::atomic<double> secondsRendered{0.0};
  std::atomic<long> automations{0}, automationsRefused{0}, reads{0};
  std::atomic<long> supportedRates{0}, unsupportedRates{0}, hostResets{0}, maxFrames{0}, badMaxFrames{0};
  std::atomic<long> saves{0}, randomRestores{0}, damagedRestores{0}, kills{0}, views{0};
  std::atomic<long> presetChoices{0}, presetSteps{0}, presetSaves{0};
  std::atomic<long> instances{0}, monoInstances{0}, killChecks{0}, tryLocks{0};
  std::atomic<long> findings{0};
  // What the watchdog follows; the automation and control threads only while they run.
  std::atomic<long> renderProgress{0}, automationProgress{0}, controlProgress{0};
  std::atomic<bool> othersRunning{false};
  std::mutex printLock;

  void finding(const std::string& what) {
    const long n = ++findings;
    std::lock_guard<std::mutex> hold(printLock);
    if (n <= 20) std::fprintf(stderr, "torture: FINDING: %s\n", what.c_str());
  }
};

Report gReport;

// xorshift: cheap and the same everywhere, so that a seed reproduces a run's
// choices (not its timing).
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
  bool chance(double p) { return unit() < p; }
};

std::string ResultText(ComponentResult r) { return std::to_string(r); }

// A number for a finding: std::to_string's six fixed decimals show 1e-9 as 0.000000.
std::string Num(double v, int digits = 6) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, v);
  return text;
}

// One instance and what its three threads share.
struct Session {
  EntryInstance plug;
  RUZERUvodo& object;
  std::vector<RuzParamInfo> params;
  int channels;
  std::atomic<bool> stopRender{false}, stopOthers{false};
  std::atomic<int> maxFrames{kCapacity};
  std::atomic<unsigned> maxEpoch{0};  // odd while the maximum is being changed
  std::atomic<double> rate{44100.0};
  std::atomic<bool> silentInput{false};
  std::atomic<long> silentBlocks{0};  // blocks rendered whole with silent input
  std::atomic<double> secondsInSession{0.0};
  std::atomic<long> framesInSession{0};
  // The kill check: the render thread measures, the main thread waits.
  std::atomic<long> killAt{0};  // framesInSession at the kill
  std::atomic<bool> killArmed{false};
  std::atomic<int> killResult{0};  // 0 running, 1 came to rest, -1 did not
  std::atomic<double> killFloor{-1.0};  // the rest level of the last block checked; -1 before the rebuild
  std::atomic<double> killLevel{0.0};   // the largest output of the last block checked

  explicit Session(int ch) : object(*static_cast<RUZERUvodo*>(static_cast<IPlugAU*>(plug.storage()))), channels(ch) {}
};

void Expect(bool ok, const std::string& what) {
  if (!ok) gReport.finding(what);
}

// ---------------------------------------------------------------------------
// Render thread
// ---------------------------------------------------------------------------

enum InputKind { kMusic, kSilence, kSquare, kDenormal, kNaNBurst, kInfinity, kMixed, kNumInputKinds };

struct InputGen {
  Rng rng;
  int kind = kMusic, blocksLeft = 0;
  double phase[3] = {0, 0, 0}, step[3] = {0.01, 0.013, 0.027}, env = 0.0, lp = 0.0;
  int squarePeriod = 100, squarePos = 0;

  explicit InputGen(uint64_t seed) : rng(seed) {}

  double music() {
    // Three drifting partials with a plucked envelope over low-passed noise.
    if (rng.chance(0.0005)) env = rng.range(0.3, 0.9);
    env *= 0.99995;
    double v = 0.0;
    for (int k = 0; k < 3; ++k) {
      phase[k] += step[k];
      v += std::sin(phase[k]) * env / 3.0;
    }
    lp += 0.05 * (rng.range(-1.0, 1.0) - lp);
    return v + 0.2 * lp;
  }
  double sample(int k) {
    switch (k) {
      case kMusic: return music();
      case kSilence: return 0.0;
      case kSquare:
        if (++squarePos >= squarePeriod) squarePos = 0;
        return squarePos < squarePeriod / 2 ? 1.0 : -1.0;
      case kDenormal: return (rng.chance(0.5) ? 1 : -1) * std::numeric_limits<double>::denorm_min() * rng.below(1 << 20);
      case kNaNBurst: return rng.chance(0.05) ? kNaN : music();
      case kInfinity: return rng.chance(0.05) ? (rng.chance(0.5) ? kInf : -kInf) : music();
      default: return sample(rng.below(kMixed));
    }
  }
  void fill(double* l, double* r, int n, bool silent) {
    if (--blocksLeft <= 0) {
      kind = rng.below(kNumInputKinds);
      blocksLeft = 1 + rng.below(60);
      squarePeriod = 2 + rng.below(400);
      for (double& s : step) s = rng.range(0.001, 0.2);
    }
    for (int i = 0; i < n; ++i) {
      l[i] = silent ? 0.0 : sample(kind);
      r[i] = silent ? 0.0 : (rng.chance(0.9) ? l[i] : sample(kind));
    }
  }
};

void RenderThread(Session& s, uint64_t seed) {
  Rng rng(seed);
  InputGen gen(seed + 1);
  std::vector<double> inL(kCapacity), inR(kCapacity), outL(kCapacity), outR(kCapacity);
  const double* in[2] = {inL.data(), inR.data()};
  double* out[2] = {outL.data(), outR.data()};
  RuzTransport tr{};
  tr.tempo = 120.0;
  tr.numerator = 4;
  tr.denominator = 4;
  tr.playing = 1;
  long restFrames = 0;
  bool reported = false;
  std::optional<ruztest::RestBound> bound;
  tCountLocks = false;

  while (!s.stopRender.load()) {
    const unsigned epoch = s.maxEpoch.load();
    const int frames = 1 + rng.below(std::max(1, s.maxFrames.load()));
    const double rate = s.rate.load();
    const bool silent = s.silentInput.load();
    gen.fill(inL.data(), inR.data(), frames, silent);
    // The transport: tempo changes, jumps in position, starts and stops.
    if (rng.chance(0.02)) tr.tempo = rng.range(1.0, 999.0);
    if (rng.chance(0.01)) tr.ppqPos = rng.range(-4.0, 10000.0);
    if (rng.chance(0.01)) tr.playing = !tr.playing;
    tr.samplePos = tr.ppqPos * 60.0 / tr.tempo * rate;
    tr.lastBarPos = std::floor(tr.ppqPos / 4.0) * 4.0;

    long locksBefore = tLocks, tryBefore = tTryLocks;
    ComponentResult r;
    long allocations;
    {
      ruztest::AllocationCounter counter;
      tCountLocks = true;
      r = s.plug.render(in, out, frames, &tr, s.channels);
      tCountLocks = false;
      allocations = counter.Count();
    }
    Expect(allocations == 0, "the render call allocated " + std::to_string(allocations) + " times");
    Expect(tLocks == locksBefore, "the render call waited for a lock");
    gReport.tryLocks += tTryLocks - tryBefore;

    if (r != kCompNoErr) {
      // Only a block above a maximum being lowered at that moment may be refused.
      const bool raced = r == kCompErrTooManyFramesToProcess && (epoch % 2 == 1 || s.maxEpoch.load() != epoch);
      Expect(raced, "render of " + std::to_string(frames) + " frames refused with " + ResultText(r));
      ++gReport.refusedRenders;
      continue;
    }
    if (tr.playing) tr.ppqPos += frames / rate * tr.tempo / 60.0;

    const bool checking = s.killArmed.load();
    // The dry path hands on a non-finite input sample by the mix formula (an
    // infinity times a dry share of zero included); every other sample is finite.
    for (int c = 0; c < s.channels; ++c)
      for (int i = 0; i < frames; ++i) {
        const double v = out[c][i];
        if (!(std::fabs(v) <= 1.0) && std::isfinite(in[c][i])) {
          gReport.finding("output sample " + Num(v, 17) + " outside the clamp, input " + Num(in[c][i]));
          break;
        }
      }
    if (checking && !reported) {
      const long before = s.framesInSession.load() - s.killAt.load();  // frames since the kill, before this block
      // The bound starts once the kill's rebuild is behind (a preset waiting
      // for it changes the settings there) and counts from the kill on.
      if (!bound && !s.object.FadeOutPending()) {
        bound.emplace(s.object);
        bound->Advance(s.object, before);
      }
      if (bound) bound->Advance(s.object, frames);
      const double floor = bound ? bound->Rest() : -1.0;  // nothing rests before the rebuild
      double level = 0.0;
      for (int i = 0; i < frames; ++i) {
        const double l = std::fabs(outL[i]), r = s.channels == 1 ? 0.0 : std::fabs(outR[i]);
        level = std::max({level, l, r});
        restFrames = l <= floor && r <= floor ? restFrames + 1 : 0;
      }
      s.killLevel = level;
      s.killFloor = floor;
      if (restFrames >= kRestSeconds * rate) {
        s.killResult = 1;
        reported = true;
      } else if (before + frames > (kLongestTailSeconds + kRestSeconds) * rate) {
        s.killResult = -1;
        reported = true;
      }
    }
    if (silent) ++s.silentBlocks;
    ++gReport.renders;
    gReport.framesRendered += frames;
    gReport.secondsRendered.fetch_add(frames / rate);
    s.secondsInSession.store(s.secondsInSession.load() + frames / rate);
    s.framesInSession += frames;
    ++gReport.renderProgress;
  }
}

// ---------------------------------------------------------------------------
// Automation thread
// ---------------------------------------------------------------------------

double AutomationValue(Rng& rng, const RuzParamInfo& p) {
  const double lo = p.minValue, hi = p.maxValue;
  switch (rng.below(10)) {
    case 0: return lo;
    case 1: return hi;
    case 2: return lo - rng.range(0.0, 1000.0);
    case 3: return hi + rng.range(0.0, 1000.0);
    case 4: return rng.chance(0.5) ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    case 5: return rng.chance(0.3) ? kNaN : (rng.chance(0.5) ? kInf : -kInf);
    case 6: return std::floor(rng.range(lo, hi)) + 0.5;  // between two values of an enum
    default: return rng.range(lo, hi);
  }
}

void AutomationThread(Session& s, uint64_t seed) {
  Rng rng(seed);
  const int n = static_cast<int>(s.params.size());
  while (!s.stopOthers.load()) {
    const bool badIndex = rng.chance(0.01);
    const int idx = badIndex ? (rng.chance(0.5) ? -1 - rng.below(5) : n + rng.below(5)) : rng.below(n);
    const float value = static_cast<float>(badIndex ? 0.0 : AutomationValue(rng, s.params[idx]));
    const ComponentResult r = s.plug.setParameter(idx, value);
    const bool refuse = badIndex || !std::isfinite(value);
    if (refuse) {
      Expect(r == kCompErrInvalidParameter,
             "automation of " + std::to_string(idx) + " with " + Num(value, 9) + " gave " + ResultText(r));
      ++gReport.automationsRefused;
    } else {
      Expect(r == kCompNoErr, "automation of " + std::to_string(idx) + " refused with " + ResultText(r));
      ++gReport.automations;
    }
    if (rng.chance(0.05)) {
      const int k = rng.below(n);
      const float v = s.plug.getParameter(k);
      const float lo = static_cast<float>(s.params[k].minValue), hi = static_cast<float>(s.params[k].maxValue);
      Expect(v >= lo && v <= hi, "parameter " + std::to_string(k) + " reads " + Num(v, 9));
      ++gReport.reads;
    }
    ++gReport.automationProgress;
    if (rng.chance(0.002)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// ---------------------------------------------------------------------------
// Control thread: what a host's main thread does
// ---------------------------------------------------------------------------

std::vector<uint8_t> Damaged(Rng& rng, std::vector<uint8_t> chunk) {
  switch (rng.below(5)) {
    case 0: chunk.resize(rng.below(static_cast<int>(chunk.size()) + 1)); break;
    case 1: {
      const int32_t lengths[] = {-1, -4, -5, INT32_MIN, INT32_MAX, 0, 1000, static_cast<int32_t>(rng.next())};
      const int32_t l = lengths[rng.below(8)];
      std::memcpy(chunk.data(), &l, 4);
      break;
    }
    case 2:
      for (int k = 0; k < 1 + rng.below(16); ++k) chunk[rng.below(static_cast<int>(chunk.size()))] ^= 1 << rng.below(8);
      break;
    case 3: {
      const double bad[] = {kNaN, kInf, -kInf, 1e308, -1e308, 4.9e-324};
      for (int k = 0; k < 1 + rng.below(8); ++k) {
        const size_t at = 4 + rng.below(static_cast<int>(chunk.size()) - 4 - 7);
        std::memcpy(chunk.data() + at, &bad[rng.below(6)], 8);
      }
      break;
    }
    default:
      for (int k = 0; k < 1 + rng.below(64); ++k) chunk.push_back(static_cast<uint8_t>(rng.next()));
  }
  return chunk;
}

void SetMaxFrames(Session& s, int frames) {
  // The render thread picks sizes up to the published maximum: lower it
  // before the plug-in, raise it after.
  s.maxEpoch.fetch_add(1);
  if (frames < s.maxFrames.load()) s.maxFrames = frames;
  const ComponentResult r = s.plug.call(kCompSetMaxFramesSelect, {frames});
  Expect(r == kCompNoErr, "a maximum of " + std::to_string(frames) + " frames refused with " + ResultText(r));
  s.maxFrames = frames;
  s.maxEpoch.fetch_add(1);
  ++gReport.maxFrames;
}

void OpenAndCloseView(Session& s, Rng& rng) {
  void* view = nullptr;
  ComponentParameters p{};
  p.what = kViewOpenSelect;
  p.paramSize = 2;
  p.params[0] = reinterpret_cast<intptr_t>(s.plug.storage());
  p.params[1] = reinterpret_cast<intptr_t>(&view);
  const ComponentResult r = RUZERUvodo_ViewEntry(&p, nullptr);
  Expect(r == kCompNoErr && view, "opening the editor view gave " + ResultText(r));
  if (r != kCompNoErr || !view) return;
  for (int k = rng.below(4); k > 0; --k) {
    ComponentParameters t{};
    t.what = kViewTimerSelect;
    RUZERUvodo_ViewEntry(&t, view);
  }
  ComponentParameters c{};
  c.what = kViewCloseSelect;
  Expect(RUZERUvodo_ViewEntry(&c, view) == kCompNoErr, "closing the editor view was refused");
  ++gReport.views;
}

// Choosing, stepping and saving presets as the editor's preset bar does.
void PresetAction(Session& s, Rng& rng, int action) {
  RuzPresetStatus status{};
  Expect(s.plug.call(kCompGetPresetStatusSelect, {reinterpret_cast<intptr_t>(&status)}) == kCompNoErr,
         "the preset status was refused");
  ComponentResult r;
  if (action < 90) {
    const int index = rng.below(status.numEntries + 4) - 2;
    r = s.plug.call(kCompChoosePresetSelect, {index});
    ++gReport.presetChoices;
  } else if (action < 94) {
    r = s.plug.call(kCompStepPresetSelect, {rng.chance(0.5) ? 1 : -1});
    ++gReport.presetSteps;
  } else {
    const std::string path = std::string(status.root) + "/User Presets/torture " + std::to_string(rng.below(6)) + ".txt";
    r = s.plug.call(kCompSavePresetSelect, {reinterpret_cast<intptr_t>(path.c_str())});
    Expect(r == kCompNoErr, "saving the preset " + path + " gave " + ResultText(r));
    ++gReport.presetSaves;
  }
  Expect(r == kCompNoErr || r == kCompErrInvalidPropertyValue || r == kCompErrInvalidParameter,
         "a preset call gave " + ResultText(r));
}

void ControlThread(Session& s, uint64_t seed) {
  Rng rng(seed);
  std::vector<uint8_t> saved = s.plug.getState();
  while (!s.stopOthers.load()) {
    const int action = rng.below(100);
    if (action < 8) {
      const double rate = kSupportedRates[rng.below(std::size(kSupportedRates))];
      const ComponentResult r = s.plug.setSampleRate(rate);
      Expect(r == kCompNoErr, "the rate " + Num(rate) + " refused with " + ResultText(r));
      s.rate = rate;
      ++gReport.supportedRates;
    } else if (action < 11) {
      const double rate = kUnsupportedRates[rng.below(std::size(kUnsupportedRates))];
      const ComponentResult r = s.plug.setSampleRate(rate);
      Expect(r == kCompErrFormatNotSupported, "the rate " + Num(rate) + " gave " + ResultText(r));
      ++gReport.unsupportedRates;
    } else if (action < 16) {
      Expect(s.plug.call(kCompResetSelect, {}) == kCompNoErr, "a host reset was refused");
      ++gReport.hostResets;
    } else if (action < 26) {
      SetMaxFrames(s, rng.chance(0.3) ? 1 + rng.below(16) : 1 + rng.below(kCapacity));
    } else if (action < 29) {
      // Beyond the limits, or growing past what the buffers were made for while initialized.
      const int32_t frames[] = {0, -1, 65537, kCapacity * 2};
      const int k = rng.below(4);
      const ComponentResult r = s.plug.call(kCompSetMaxFramesSelect, {frames[k]});
      Expect(r == (k == 3 ? kCompErrInitialized : kCompErrParam),
             "a maximum of " + std::to_string(frames[k]) + " frames gave " + ResultText(r));
      ++gReport.badMaxFrames;
    } else if (action < 45) {
      saved = s.plug.getState();
      const std::string error = ruztest::CheckSavedState(saved, s.params);
      Expect(error.empty(), "a saved state is not sound: " + error);
      ++gReport.saves;
    } else if (action < 58) {
      std::vector<uint8_t> chunk(rng.below(700));
      for (uint8_t& b : chunk) b = static_cast<uint8_t>(rng.next());
      const ComponentResult r = s.plug.setState(chunk);
      Expect(r == kCompNoErr || r == kCompErrInvalidPropertyValue, "a random chunk gave " + ResultText(r));
      ++gReport.randomRestores;
    } else if (action < 75) {
      const ComponentResult r = s.plug.setState(saved.size() > 16 ? Damaged(rng, saved) : saved);
      Expect(r == kCompNoErr || r == kCompErrInvalidPropertyValue, "a damaged chunk gave " + ResultText(r));
      ++gReport.damagedRestores;
    } else if (action < 82) {
      s.object.Kill();  // the editor's kill button
      ++gReport.kills;
    } else if (action < 84) {
      OpenAndCloseView(s, rng);
    } else if (action < 96) {
      PresetAction(s, rng, action);
    }
    ++gReport.controlProgress;
    if (rng.chance(0.5)) std::this_thread::sleep_for(std::chrono::microseconds(rng.below(2000)));
  }
}

// ---------------------------------------------------------------------------
// Rounds
// ---------------------------------------------------------------------------

// Aborts the run when a thread stops making progress.
struct Watchdog {
  std::atomic<bool> stop{false};
  std::thread thread;

  Watchdog() {
    thread = std::thread([this] {
      const Report& r = gReport;
      long last[3] = {-1, -1, -1};
      auto since = Clock::now();
      while (!stop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long now[3] = {r.renderProgress.load(), r.automationProgress.load(), r.controlProgress.load()};
        const bool moved = now[0] != last[0] && (!r.othersRunning.load() || (now[1] != last[1] && now[2] != last[2]));
        if (moved || r.instances.load() == 0) {
          std::copy(now, now + 3, last);
          since = Clock::now();
        } else if (Clock::now() - since > std::chrono::seconds(60)) {
          std::fprintf(stderr, "torture: FINDING: a thread made no progress for 60 s (render %ld, automation %ld, "
                               "control %ld)\n", now[0], now[1], now[2]);
          std::_Exit(1);
        }
      }
    });
  }
  ~Watchdog() {
    stop = true;
    thread.join();
  }
};

void RunRound(Rng& rng, double seconds) {
  const bool mono = rng.chance(0.25);
  Session s(mono ? 1 : 2);
  s.params = s.plug.allParamInfo();
  ++gReport.instances;
  if (mono) ++gReport.monoInstances;
  // The host's set-up, in its order.
  Expect(s.plug.call(kCompSetChannelsSelect, {s.channels, s.channels}) == kCompNoErr, "channels refused");
  const double rate = kSupportedRates[rng.below(std::size(kSupportedRates))];
  Expect(s.plug.setSampleRate(rate) == kCompNoErr, "the first rate refused");
  s.rate = rate;
  Expect(s.plug.call(kCompSetMaxFramesSelect, {kCapacity}) == kCompNoErr, "the capacity refused");
  Expect(s.plug.call(kCompInitializeSelect, {}) == kCompNoErr, "initialize refused");

  gReport.othersRunning = true;
  std::thread render(RenderThread, std::ref(s), rng.next());
  std::thread automation(AutomationThread, std::ref(s), rng.next());
  std::thread control(ControlThread, std::ref(s), rng.next());
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  s.stopOthers = true;
  automation.join();
  control.join();
  gReport.othersRunning = false;

  // Half the checks start from a long, loud tail: both lines fed, heard and
  // ringing at full decay.
  if (rng.chance(0.5)) {
    const std::pair<int, float> loud[] = {{kDecay, 100}, {kDecay2, 100}, {kMix, 100}, {kLevel1, 100},
                                          {kLevel2, 100}, {kQV2InputPU, 4}, {kSoloPU, 0}, {kGain, 0}};
    for (const auto& [idx, v] : loud) Expect(s.plug.setParameter(idx, v) == kCompNoErr, "a loud setting refused");
    const double until = s.secondsInSession.load() + 0.5;
    while (s.secondsInSession.load() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Silence, then a kill: the output must come to rest within the longest tail.
  s.silentInput = true;
  while (s.silentBlocks.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  s.killAt = s.framesInSession.load();
  s.object.Kill();
  s.killArmed = true;
  while (s.killResult.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (s.killResult.load() != 1) {
    const RUZERUvodo& p = s.object;
    const double floor = s.killFloor.load();
    const std::string rest = floor < 0.0 ? "the kill's fade never reached its bottom" : "floor " + Num(floor);
    gReport.finding("after silence and a kill the output did not come to rest within " + Num(kLongestTailSeconds) +
                    " s (" + rest + ", last level " + Num(s.killLevel.load()) + "; " + Num(s.rate.load()) +
                    " Hz, filter 1 mode " + std::to_string(p.mF1Mode) + " route " + std::to_string(p.mF1Route) +
                    ", filter 2 mode " + std::to_string(p.mF2ModeEff) + " route " + std::to_string(p.mF2RouteEff) +
                    ")");
  }
  ++gReport.killChecks;
  s.stopRender = true;
  render.join();
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 30.0;
  uint64_t seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else {
      char* end = nullptr;
      seconds = std::strtod(argv[i], &end);
      if (*end != '\0' || !(seconds > 0.0)) {
        std::fprintf(stderr, "usage: %s [SECONDS] [--seed N]\n", argv[0]);
        return 2;
      }
    }
  }
  std::printf("torture: %.0f s, seed %llu\n", seconds, static_cast<unsigned long long>(seed));
  std::fflush(stdout);

  // The counters must see what they are there to see, in this build too.
  {
    std::mutex m;
    tCountLocks = true;
    m.lock();
    m.unlock();
    tCountLocks = false;
    ruztest::AllocationCounter counter;
    delete new volatile int(1);
    if (tLocks != 1 || counter.Count() != 1) {
      std::fprintf(stderr, "torture: the lock or allocation counter does not count (%ld, %ld)\n", tLocks,
                   counter.Count());
      return 1;
    }
    tLocks = 0;
  }

  // A preset tree as an installation leaves it: the factory presets, an empty user folder.
  {
    ruztest::UsePrivateAppSupport();
    const std::filesystem::path root =
        std::filesystem::path(std::getenv("RUZERUVODO_APP_SUPPORT")) / "vkr-audio" / "Quovan+" / "Presets";
    std::error_code ec;
    std::filesystem::create_directories(root / "User Presets", ec);
    std::filesystem::copy(RUZ_FACTORY_PRESETS, root / "Factory Presets", std::filesystem::copy_options::recursive, ec);
    if (ec) std::fprintf(stderr, "torture: no factory presets: %s\n", ec.message().c_str());
  }

  Rng rng(seed);
  Watchdog watchdog;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    const double left = std::chrono::duration<double>(end - Clock::now()).count();
    RunRound(rng, std::min(left, rng.range(1.0, 6.0)));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();

  const Report& r = gReport;
  std::printf("instances opened        %ld (%ld mono)\n", r.instances.load(), r.monoInstances.load());
  std::printf("render calls            %ld (%ld refused while the maximum changed), %ld frames\n",
              r.renders.load(), r.refusedRenders.load(), r.framesRendered.load());
  std::printf("seconds rendered        %.1f in %.1f s\n", r.secondsRendered.load(), wall);
  std::printf("automation calls        %ld accepted, %ld refused (not finite, no such parameter); %ld reads\n",
              r.automations.load(), r.automationsRefused.load(), r.reads.load());
  std::printf("sample-rate resets      %ld supported, %ld unsupported\n", r.supportedRates.load(),
              r.unsupportedRates.load());
  std::printf("host resets             %ld\n", r.hostResets.load());
  std::printf("maximum block changes   %ld (%ld refused as they must be)\n", r.maxFrames.load(),
              r.badMaxFrames.load());
  std::printf("states saved            %ld\n", r.saves.load());
  std::printf("states restored         %ld random, %ld damaged\n", r.randomRestores.load(),
              r.damagedRestores.load());
  std::printf("kills                   %ld, and %ld checks that silence comes to rest\n", r.kills.load(),
              r.killChecks.load());
  std::printf("editor views            %ld opened and closed\n", r.views.load());
  std::printf("presets                 %ld chosen, %ld steps, %ld saved\n", r.presetChoices.load(),
              r.presetSteps.load(), r.presetSaves.load());
  std::printf("render-thread try-locks %ld (pending preset activation)\n", r.tryLocks.load());
  std::printf("findings                %ld\n", r.findings.load());
  return r.findings.load() == 0 ? 0 : 1;
}
