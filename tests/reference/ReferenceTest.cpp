// The block-wise engine against the sample-by-sample reference: both bundles
// opened side by side through their entries, driven by the same calls (set-up,
// settings, automation, transport, resets), every output sample compared bit
// for bit. Nothing is stored: library functions such as sin may round
// differently on another processor, but both engines run on this one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/Bundle.h"
#include "host/Instance.h"
#include "host/Params.h"

namespace {

enum class Signal { kMaterial, kLoud, kSilence, kImpulses, kNaNBursts };
// Negative, so it cannot clash with a real block length; the test then draws each length from 1 to
// 4096.
constexpr int kRandomBlocks = -1;

// An action between two render calls at (or after) frame `at`.
struct Event {
  // Checked only between blocks, so the event takes effect at the first block start not before it.
  // With 512 frames at 44100 Hz, 0.1 s becomes the start of the tenth block, at about 0.1045 s.
  double at = 0.0;              // seconds
  std::string set;              // "PARAM=VALUE", or empty
  double tempo = 0.0;           // > 0: the transport's new tempo
  double jumpTo = -1.0;         // >= 0: the transport jumps to this many seconds
  int playing = -1;             // 0 or 1: transport stops or starts
  double resetRate = 0.0;       // > 0: a reset at this rate
};

// One run of both engines. The settings are applied in order before the first block, so a later
// entry for the same parameter overrides an earlier one. The events must be sorted by time,
// because the render loop looks only at the next one.
struct Case {
  std::string name;
  double rate = 44100.0;
  int block = 512;  // or kRandomBlocks
  int channels = 2;
  Signal signal = Signal::kMaterial;
  double seconds = 1.5;
  std::vector<std::string> settings;
  std::vector<Event> events;
  bool playing = true;
  double tempo = 120.0;
};

// The result depends on n alone, with no running state, so a frame gets the same noise however the
// run is cut into blocks.
uint64_t Mix64(uint64_t n) {
  uint64_t z = n * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// The shift keeps 53 bits, as many as a double holds exactly. Scaling by 2 / 2^53 and subtracting
// 1 gives values from -1 up to, but not including, 1.
double Noise(uint64_t n) { return static_cast<double>(Mix64(n) >> 11) * (2.0 / 9007199254740992.0) - 1.0; }

// Frame n of channel c: a sweep with decaying noise bursts every half second
// (loud: four times that, into the lines' limiters), silence after 0.3 s,
// sparse impulses, or the material with bursts of NaN and infinities.
double Sample(Signal s, int64_t n, int c, double rate) {
  const double t = static_cast<double>(n) / rate;
  // The phase is the integral of a frequency of 40 * exp(1.7 t) Hz, so the sweep starts at 40 Hz
  // and reaches about 512 Hz after 1.5 s.
  const double sweep = 0.25 * std::sin(6.283185307179586 * 40.0 * (std::exp(1.7 * t) - 1.0) / 1.7);
  const double tb = std::fmod(t, 0.5);
  // The burst falls by a factor of e every 20 ms and is cut after 60 ms, when it is down to about
  // 0.025.
  const double burst = tb < 0.06 ? 0.5 * std::exp(-tb / 0.02) : 0.0;
  // Channel 0 takes the even noise indices and channel 1 the odd ones, so the two channels carry
  // different noise.
  const double material = sweep + burst * Noise(2 * static_cast<uint64_t>(n) + c);
  switch (s) {
    case Signal::kMaterial: return material;
    case Signal::kLoud: return 4.0 * material;
    case Signal::kSilence: return t < 0.3 ? material : 0.0;
    case Signal::kImpulses: {
      // At 44100 Hz the period is 16317 frames: channel 0 fires at 0, 16317 and so on, channel 1
      // at 5439, 21756 and so on, so the channels never fire together.
      const int64_t period = static_cast<int64_t>(0.37 * rate);
      return n % period == (c == 0 ? 0 : period / 3) ? 1.0 : 0.0;
    }
    case Signal::kNaNBursts: {
      // In each 0.4 s cycle about 40 frames of NaN (left) or infinity (right) start at 0.1 s, and
      // about 3 frames of minus infinity or 1e300 at 0.2 s. The ordinary material between them
      // shows whether both engines also carry on alike afterwards.
      const double tn = std::fmod(t, 0.4);
      if (tn >= 0.1 && tn < 0.1 + 40.0 / rate)
        return c == 0 ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
      if (tn >= 0.2 && tn < 0.2 + 3.0 / rate) return c == 0 ? -std::numeric_limits<double>::infinity() : 1e300;
      return material;
    }
  }
  return 0.0;
}

// GoogleTest finds this overload by argument lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Holds the two bundles that all cases share. They are opened once and kept until the process
// ends; each case makes its own instances from them.
class ReferenceTest : public ::testing::TestWithParam<Case> {
protected:
  static void SetUpTestSuite() {
    // A function-local static, so the folder is made once even if the suite is set up again, as
    // with repeated runs. The variable is set before the bundles are opened, so their code finds
    // it from the start. If mkdtemp fails, /tmp is used.
    static std::string folder = [] {
      char tmpl[] = "/tmp/ruz_reference_test.XXXXXX";
      const char* made = ::mkdtemp(tmpl);
      return std::string(made ? made : "/tmp");
    }();
    ::setenv("RUZERUVODO_APP_SUPPORT", folder.c_str(), 1);
    if (!sFast) sFast = new host::Bundle(RUZ_BUNDLE_DIR);
    if (!sReference) sReference = new host::Bundle(RUZ_REFERENCE_BUNDLE_DIR);
  }
  static host::Bundle* sFast;
  static host::Bundle* sReference;
};
host::Bundle* ReferenceTest::sFast = nullptr;
host::Bundle* ReferenceTest::sReference = nullptr;

// One engine in a run: its instance and the parameter table read from that instance. The table
// starts empty and is filled after set-up.
struct Side {
  std::unique_ptr<host::Instance> inst;
  host::ParamTable table{{}};
};

// The text is parsed against the side's own table, so each engine resolves names and values by
// what it reports itself.
void Apply(Side& side, const std::string& assignment) {
  host::ApplySettings(*side.inst, {host::ParseAssignment(side.table, assignment)});
}

// Each turn of the loop applies the due events, chooses a block length, fills the input, places
// the transport, renders both sides and compares them. The first difference ends the case. The
// last block may run past c.seconds, since the time is checked only at block starts.
TEST_P(ReferenceTest, EveryOutputSampleEqualsTheReference) {
  const Case& c = GetParam();
  const int maxBlock = c.block == kRandomBlocks ? 4096 : c.block;
  Side sides[2];
  // Side 0 is the block-wise engine and side 1 the reference. Each is set up first, then its table
  // is read, and only then can settings be parsed against it.
  for (int k = 0; k < 2; ++k) {
    sides[k].inst = std::make_unique<host::Instance>(k == 0 ? *sFast : *sReference);
    host::SetUpInstance(*sides[k].inst, c.channels, c.rate, maxBlock);
    sides[k].table = host::ParamTable::FromInstance(*sides[k].inst);
    for (const std::string& s : c.settings) Apply(sides[k], s);
  }

  // Seeded from the name, so a case draws the same block lengths whether it runs alone or with the
  // others. Both sides are given the same length for each block.
  std::mt19937 rng(static_cast<uint32_t>(std::hash<std::string>{}(c.name)));
  std::uniform_int_distribution<int> blockDist(1, maxBlock);
  double rate = c.rate;
  RuzTransport transport{};
  transport.tempo = c.tempo;
  transport.numerator = transport.denominator = 4;
  transport.playing = c.playing ? 1 : 0;
  double songSeconds = 0.0;  // the transport's position

  std::vector<std::vector<double>> in(c.channels, std::vector<double>(maxBlock));
  std::vector<std::vector<double>> out[2];
  for (auto& o : out) o.assign(c.channels, std::vector<double>(maxBlock));
  size_t nextEvent = 0;
  int64_t frame = 0;
  double seconds = 0.0;
  while (seconds < c.seconds) {
    // A loop, not a single test, because several events can fall due within one long block; they
    // are applied in list order.
    while (nextEvent < c.events.size() && c.events[nextEvent].at <= seconds) {
      const Event& e = c.events[nextEvent++];
      if (!e.set.empty())
        for (Side& s : sides) Apply(s, e.set);
      if (e.tempo > 0.0) transport.tempo = e.tempo;
      if (e.jumpTo >= 0.0) songSeconds = e.jumpTo;
      if (e.playing >= 0) transport.playing = e.playing;
      // The frame counter is not set back, while Sample divides it by the new rate. A change from
      // 44100 to 96000 Hz at frame 35328 therefore takes the signal's time from 0.80 s to 0.37 s,
      // for both sides alike.
      if (e.resetRate > 0.0) {
        rate = e.resetRate;
        for (Side& s : sides) {
          s.inst->setSampleRate(rate);
          s.inst->reset();
        }
      }
    }
    const int n = c.block == kRandomBlocks ? blockDist(rng) : c.block;
    for (int ch = 0; ch < c.channels; ++ch)
      for (int i = 0; i < n; ++i) in[ch][i] = Sample(c.signal, frame + i, ch, rate);
    // All three positions are derived afresh from songSeconds. At 120 BPM, 2.5 s is quarter note
    // 5, in the bar that began at 4. A tempo change moves ppqPos at once: at 0.3 s, going from 120
    // to 97 takes it from 0.6 to 0.485.
    transport.samplePos = songSeconds * rate;
    transport.ppqPos = songSeconds * transport.tempo / 60.0;
    transport.lastBarPos = std::floor(transport.ppqPos / 4.0) * 4.0;
    for (int k = 0; k < 2; ++k) {
      // With one channel, both entries point at channel 0, so the arrays hold valid pointers in
      // either layout.
      const double* ins[2] = {in[0].data(), in[c.channels - 1].data()};
      double* outs[2] = {out[k][0].data(), out[k][c.channels - 1].data()};
      sides[k].inst->render(ins, outs, c.channels, n, &transport);
    }
    // Comparing bytes instead of values lets equal NaN patterns pass, which == would reject, and
    // tells -0.0 from 0.0, which == would not.
    for (int ch = 0; ch < c.channels; ++ch)
      if (std::memcmp(out[0][ch].data(), out[1][ch].data(), sizeof(double) * n) != 0) {
        // The search needs no bound, because the comparison above has already found a difference
        // within these n frames.
        int i = 0;
        while (std::memcmp(&out[0][ch][i], &out[1][ch][i], sizeof(double)) == 0) ++i;
        FAIL() << "channel " << ch << " frame " << frame + i << " (" << seconds << " s): block-wise "
               << out[0][ch][i] << ", reference " << out[1][ch][i];
      }
    frame += n;
    seconds += n / rate;
    // While the transport is stopped the song position stands still, but audio time goes on, so
    // later events still fall due.
    if (transport.playing) songSeconds += n / rate;
  }
}

// ---- the table ----

const char* const kF1Routes[] = {"IN+FB", "FEEDBACK", "OUTPUT", "INPUT", "OUTPUT>QV2"};
// The sizes of these lists are written out as divisors in MixedCases and as counts in
// MeetsEveryChoice. Adding or removing an entry means changing both.
const char* const kF2Routes[] = {"LINK", "FEEDBACK", "OUTPUT", "INPUT"};
const char* const kModes[] = {"6db HP/LP", "18db HP/LP", "24db LP", "24db HP", "24db BP", "24db NOTCH", "24db PEAK"};
const char* const kF2Modes[] = {"LINK",    "6db HP/LP",  "18db HP/LP", "24db LP",
                                "24db HP", "24db BP",    "24db NOTCH", "24db PEAK"};
const char* const kTimeModes[] = {"QUOVAN I", "QUOVAN II", "DELAY I", "DELAY II", "DELAY III", "X-DELAY I", "X-DELAY II"};
const char* const kSizeSyncs[] = {"1/4", "2/4", "4/4", "STRAIGHT", "DOTTED", "TRIPLET", "MSECONDS"};
const char* const kQV2Inputs[] = {"OFF", "INPUT", "QV1", "QV1/M+IN", "QV1/ST+IN"};
// The T oscillator is given only the first four waves; PULSE, the fifth, goes to the other three.
// The order of the list therefore matters.
const char* const kWaves[] = {"ALTERNATE", "SINUS", "RAMP UP", "RAMP DOWN", "PULSE"};
const char* const kTargets[] = {"OFF", "QV 1", "QV 2", "QV 1+2", "QV 1+2 X"};
const char* const kFTargets[] = {"OFF", "QV 1", "QV 2", "QV 1+2", "QV 1 X", "QV 2 X", "QV 1+2 X"};
const char* const kATargets[] = {"OFF",     "QV 1 OUT", "QV 2 OUT", "QV 1+2 OUT", "QV 1+2 X OUT",
                                 "QV 1 IN", "QV 2 IN",  "QV 1+2 IN", "QV 1+2 X IN"};
const char* const kPolarities[] = {"NORMAL", "INVERT", "POSITIVE", "NEGATIVE"};
const char* const kSyncModes[] = {"HZ", "STRAIGHT", "DOTTED", "TRIPLET"};
const char* const kLFO[] = {"T", "P", "F", "A"};

std::string Set(const std::string& name, const std::string& value) { return name + "=" + value; }
std::string Num(double v) { return host::FormatNumber(v); }

// Both lines, filters in the feedback, all four oscillators modulating.
std::vector<std::string> Heavy() {
  return {"QV2 Input=QV1/ST+IN", "QV2-Level=100",   "Filter1 Route=FEEDBACK", "Filter2 Route=FEEDBACK",
          "Filter1 Mode=24db LP", "Filter2 Mode=24db LP", "F1 P2=60",    "F2 P2=60",
          "T-LFO Targets=QV 1+2", "P-LFO Targets=QV 1+2", "F-LFO Targets=QV 1+2", "A-LFO Targets=QV 1+2 OUT",
          "T-Mod Depth=60",       "P-Mod Depth=60",       "F-Mod Depth=60", "A-Mod Depth=60",
          "Time Mode=DELAY I",    "Size Sync=1/4"};
}

// Cases that each pick one value of every choice, so that together they meet
// every route and mode pair of both filters, every time mode with every size
// sync, every line-2 input and every oscillator wave, target, polarity and
// sync mode, with random continuous values and automation on the way.
std::vector<Case> MixedCases() {
  // The pairs of time mode and size sync take longest to complete, 49 cases; the 35 and 32 filter
  // pairs are done earlier. A count below 49 would make MeetsEveryChoice fail.
  constexpr int kCount = 70;
  std::vector<Case> cases;
  // The fixed seed makes every call return the same list. All draws share this one generator, so
  // adding or moving a draw changes the random values of everything after it.
  std::mt19937 rng(20261219);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const double rates[] = {8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
  const int blocks[] = {1, 7, 32, 512, 4096, kRandomBlocks};
  const char* const continuous[] = {"Gain", "F1 P1", "F1 P2", "T-Mod Rate", "T-Mod Depth", "Decay", "Mix", "Size",
                                    "F2 P1", "F2 P2", "P-Mod Rate", "P-Mod Depth", "Decay2", "Size2", "QV1-Level",
                                    "QV2-Level", "Gain2", "F-Mod Rate", "F-Mod Depth", "F1 Spread", "F2 Spread",
                                    "Pan 1", "Pan 2", "A-Mod Rate", "A-Mod Depth"};
  // Matched to the names above by position, 25 in each list; the loop and the draw below use that
  // number directly.
  const std::pair<double, double> ranges[] = {
      {-30, 12}, {0, 100}, {0, 100}, {0.01, 30}, {0, 100}, {0, 100}, {0, 100}, {10, 100}, {0, 100},
      {0, 100},  {0.01, 20}, {0, 100}, {0, 100}, {10, 100}, {0, 100}, {0, 100}, {-30, 12}, {0.01, 20},
      {0, 100},  {-100, 100}, {-100, 100}, {-100, 100}, {-100, 100}, {0.01, 20}, {0, 100}};
  for (int k = 0; k < kCount; ++k) {
    Case c;
    c.name = "mixed" + std::to_string(k);
    c.rate = rates[k % 7 == 6 ? 2 + pick(2) : pick(7)];  // the highest rate less often: it costs most
    c.block = blocks[pick(6)];
    c.channels = k % 9 == 4 ? 1 : 2;
    c.signal = k % 11 == 3 ? Signal::kLoud : Signal::kMaterial;
    // Of the rates in the list only 192000 Hz is above the limit, so only those cases are
    // shortened.
    c.seconds = c.rate > 100000.0 ? 0.8 : 1.5;
    c.playing = k % 13 != 7;
    c.tempo = 60.0 + pick(140);
    auto& s = c.settings;
    // One number is split into two digits: the remainder picks the route and the quotient the
    // mode. For k = 12 that is route 2, OUTPUT, with mode 2, 24db LP; k from 0 to 34 gives each
    // pair once.
    s.push_back(Set("Filter1 Route", kF1Routes[(k % 35) % 5]));
    s.push_back(Set("Filter1 Mode", kModes[(k % 35) / 5]));
    // 7 and 32 share no factor, so 32 consecutive k reach all 32 pairs, in a different order from
    // filter 1. For k = 5, 35 % 32 = 3 gives INPUT with LINK.
    s.push_back(Set("Filter2 Route", kF2Routes[((k * 7) % 32) % 4]));
    s.push_back(Set("Filter2 Mode", kF2Modes[((k * 7) % 32) / 4]));
    // The same with 3 and 49: for k = 20, 60 % 49 = 11 gives mode 4, DELAY III, with size sync 1,
    // 2/4.
    s.push_back(Set("Time Mode", kTimeModes[((k * 3) % 49) % 7]));
    s.push_back(Set("Size Sync", kSizeSyncs[((k * 3) % 49) / 7]));
    s.push_back(Set("QV2 Input", kQV2Inputs[(k / 5) % 5]));
    // The choices step at different speeds, and adding l shifts them between oscillators, so these
    // seldom share the same values within a case. F and A have target lists of their own, and A
    // alternates between POSITIVE and NEGATIVE only.
    for (int l = 0; l < 4; ++l) {
      const std::string p = kLFO[l];
      s.push_back(Set(p + "-LFO Wave", kWaves[l == 0 ? (k + l) % 4 : (k / 2 + l) % 5]));
      s.push_back(Set(p + "-LFO Targets", l == 2   ? kFTargets[(k / 3 + l) % 7]
                                          : l == 3 ? kATargets[(k / 2 + 3 * l) % 9]
                                                   : kTargets[(k / 3 + l) % 5]));
      s.push_back(Set(p + "-LFO Polarity", l == 3 ? (k % 2 ? "NEGATIVE" : "POSITIVE") : kPolarities[(k / 4 + l) % 4]));
      s.push_back(Set(p + "-LFO Sync Mode", kSyncModes[(k / 6 + l) % 4]));
      s.push_back(Set(p + "-Mod Sync", Num(1 + pick(7))));
    }
    // Each value is set with a chance of two in three and otherwise left as it was. Rounding can
    // fall below a range that starts at 0.01: a rate drawn as 0.3 rounds to 0 and is raised back
    // to 0.01.
    for (int p = 0; p < 25; ++p)
      if (pick(3) != 0)
        s.push_back(Set(continuous[p], Num(std::max(ranges[p].first, std::round(real(ranges[p].first, ranges[p].second))))));
    // Comes after the loop so that it overrides a level set there: the second line is always
    // between 30 and 99.
    s.push_back(Set("QV2-Level", Num(30 + pick(70))));
    if (pick(4) == 0) s.push_back("Split Gain=1");
    if (pick(4) == 0) s.push_back("Latency Correction=1");
    if (pick(5) == 0) s.push_back("Out Swap=1");
    if (pick(6) == 0) s.push_back(Set("Solo", "1"));
    if (pick(6) == 0) s.push_back(Set("QV Page", "QV2"));
    // Automation: a few values changing while the audio runs.
    for (int e = 0, n = 1 + pick(4); e < n; ++e) {
      Event ev;
      ev.at = real(0.05, c.seconds - 0.1);
      const int p = pick(25);
      // Not rounded, unlike the settings, so automation also brings in fractional values.
      ev.set = Set(continuous[p], Num(real(ranges[p].first, ranges[p].second)));
      c.events.push_back(ev);
    }
    if (k % 8 == 5) c.events.push_back(Event{0.6, Set("Time Mode", kTimeModes[pick(7)])});
    if (k % 8 == 2) c.events.push_back(Event{0.4, Set("QV2 Input", kQV2Inputs[pick(5)])});
    if (k % 10 == 6) c.events.push_back(Event{0.5, "", 60.0 + pick(100)});
    // The events were added in random order, and the render loop would hold back an early one
    // placed behind a later one.
    std::sort(c.events.begin(), c.events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    cases.push_back(c);
  }
  return cases;
}

// Whatever the caller does not change keeps the defaults of Case: 44100 Hz, blocks of 512, stereo,
// 1.5 s at 120 BPM.
Case Named(const std::string& name, std::vector<std::string> settings) {
  Case c;
  c.name = name;
  c.settings = std::move(settings);
  return c;
}

// Fixed cases, each built around one condition: block length, rate, mono, special input,
// automation, transport or resets.
std::vector<Case> SpecialCases() {
  std::vector<Case> cases;
  for (int block : {1, 7, 32, 512, 4096, kRandomBlocks})
    for (bool heavy : {false, true}) {
      Case c = Named(std::string(heavy ? "heavy" : "default") + "_block" +
                         (block == kRandomBlocks ? std::string("random") : std::to_string(block)),
                     heavy ? Heavy() : std::vector<std::string>{});
      c.block = block;
      cases.push_back(c);
    }
  for (double rate : {8000.0, 11025.0, 32000.0, 96000.0, 176400.0, 192000.0}) {
    Case c = Named("heavy_rate" + std::to_string(static_cast<int>(rate)), Heavy());
    c.rate = rate;
    c.seconds = 1.0;
    cases.push_back(c);
  }
  {
    Case c = Named("mono_heavy", Heavy());
    c.channels = 1;
    cases.push_back(c);
  }
  for (bool heavy : {false, true}) {
    const std::string h = heavy ? "heavy" : "default";
    Case s = Named(h + "_silence_tail", heavy ? Heavy() : std::vector<std::string>{});
    // The input stops at 0.3 s, which leaves 3.7 s of tail to compare. The decay settings are
    // added last so that they also hold over the heavy list.
    s.signal = Signal::kSilence;
    s.seconds = 4.0;
    s.settings.push_back("Decay=100");
    s.settings.push_back("Decay2=100");
    cases.push_back(s);
    Case i = Named(h + "_impulses", heavy ? Heavy() : std::vector<std::string>{});
    i.signal = Signal::kImpulses;
    i.block = kRandomBlocks;
    cases.push_back(i);
    Case n = Named(h + "_nan_bursts", heavy ? Heavy() : std::vector<std::string>{});
    n.signal = Signal::kNaNBursts;
    // Blocks this short split each 40-frame burst over several render calls.
    n.block = 7;
    cases.push_back(n);
  }
  {
    // Everything changes while the audio runs: modes, routes, waves, line 2.
    Case c = Named("automation_switches", Heavy());
    c.block = kRandomBlocks;
    c.seconds = 3.0;
    double t = 0.1;
    // The offsets stay below the step of 0.13 s, so the list is already in time order. The last
    // event is at 0.99 s, leaving about two seconds to compare after the switching.
    for (int k = 0; k < 7; ++k, t += 0.13) {
      c.events.push_back(Event{t, Set("Filter1 Mode", kModes[k])});
      c.events.push_back(Event{t + 0.02, Set("Filter2 Mode", kF2Modes[(k + 3) % 8])});
      c.events.push_back(Event{t + 0.04, Set("Filter1 Route", kF1Routes[k % 5])});
      c.events.push_back(Event{t + 0.05, Set("Filter2 Route", kF2Routes[k % 4])});
      c.events.push_back(Event{t + 0.06, Set("T-LFO Wave", kWaves[k % 4])});
      c.events.push_back(Event{t + 0.07, Set("F-LFO Wave", kWaves[(k + 1) % 5])});
      c.events.push_back(Event{t + 0.08, Set("P-LFO Wave", kWaves[(k + 2) % 5])});
      c.events.push_back(Event{t + 0.09, Set("A-LFO Wave", kWaves[(k + 3) % 5])});
      c.events.push_back(Event{t + 0.1, Set("QV2 Input", kQV2Inputs[k % 5])});
      c.events.push_back(Event{t + 0.11, Set("Time Mode", kTimeModes[(k + 2) % 7])});
    }
    cases.push_back(c);
  }
  {
    // Continuous values swept in small steps, as a host's automation lane sends them.
    Case c = Named("automation_ramps", Heavy());
    c.block = 32;
    c.seconds = 2.0;
    // A step every 20 ms, while a block lasts about 0.7 ms, so each step is applied on its own.
    // Size climbs from 10 to 99.1 as Size2 falls from 100 to 10.9.
    for (int k = 0; k < 100; ++k) {
      const double t = 0.02 * k;
      c.events.push_back(Event{t, Set("Size", Num(10 + 0.9 * k))});
      c.events.push_back(Event{t, Set("F1 P1", Num(k))});
      c.events.push_back(Event{t, Set("Mix", Num(100 - k))});
      c.events.push_back(Event{t, Set("Pan 1", Num(2 * k - 100))});
      c.events.push_back(Event{t, Set("T-Mod Depth", Num(k))});
      c.events.push_back(Event{t, Set("Size2", Num(100 - 0.9 * k))});
    }
    cases.push_back(c);
  }
  {
    Case c = Named("transport_stops_loops_tempo", Heavy());
    c.settings.push_back("T-LFO Sync Mode=DOTTED");
    c.settings.push_back("F-LFO Sync Mode=STRAIGHT");
    c.block = kRandomBlocks;
    c.seconds = 3.0;
    // The fields are positional, with 0.0 and -1.0 standing for no action: tempo 97, a jump back
    // to 0.1 s, stop, start, tempo 20, a jump ahead to 5.3 s, tempo 180.
    c.events = {Event{0.3, "", 97.0}, Event{0.6, "", 0.0, 0.1}, Event{0.9, "", 0.0, -1.0, 0},
                Event{1.2, "", 0.0, -1.0, 1}, Event{1.5, "", 20.0}, Event{1.8, "", 0.0, 5.3}, Event{2.1, "", 180.0}};
    cases.push_back(c);
  }
  {
    Case c = Named("stopped_transport", Heavy());
    c.playing = false;
    cases.push_back(c);
  }
  {
    Case c = Named("reset_at_other_rates", Heavy());
    c.block = 512;
    c.seconds = 3.0;
    c.events = {Event{0.8, "", 0.0, -1.0, -1, 96000.0}, Event{1.6, "", 0.0, -1.0, -1, 22050.0},
                Event{2.2, "", 0.0, -1.0, -1, 44100.0}};
    cases.push_back(c);
  }
  return cases;
}

std::vector<Case> AllCases() {
  std::vector<Case> all = MixedCases();
  for (Case& c : SpecialCases()) all.push_back(c);
  return all;
}

// The mixed cases between them meet every value of every choice they claim to.
TEST(ReferenceTable, MeetsEveryChoice) {
  // Collects starting settings only; a value that occurs just in an automation event does not
  // count.
  std::set<std::string> seen;
  for (const Case& c : MixedCases())
    for (const std::string& s : c.settings) seen.insert(s);
  std::set<std::string> pairs;
  for (const Case& c : MixedCases()) {
    // The "=" is part of the prefix, so a name cannot match a longer one that begins with it. A
    // missing setting gives an empty string.
    auto value = [&](const std::string& name) {
      for (const std::string& s : c.settings)
        if (s.rfind(name + "=", 0) == 0) return s.substr(name.size() + 1);
      return std::string();
    };
    pairs.insert("F1 " + value("Filter1 Route") + "/" + value("Filter1 Mode"));
    pairs.insert("F2 " + value("Filter2 Route") + "/" + value("Filter2 Mode"));
    pairs.insert("T " + value("Time Mode") + "/" + value("Size Sync"));
  }
  EXPECT_EQ(pairs.size(), 35u + 32u + 49u);
  for (const char* v : kQV2Inputs) EXPECT_TRUE(seen.count(Set("QV2 Input", v))) << v;
  for (int l = 0; l < 4; ++l) {
    const std::string p = kLFO[l];
    for (int w = 0; w < (l == 0 ? 4 : 5); ++w) EXPECT_TRUE(seen.count(Set(p + "-LFO Wave", kWaves[w]))) << p << w;
    for (const char* m : kSyncModes) EXPECT_TRUE(seen.count(Set(p + "-LFO Sync Mode", m))) << p << m;
    if (l < 2) {
      for (const char* t : kTargets) EXPECT_TRUE(seen.count(Set(p + "-LFO Targets", t))) << p << t;
    }
    if (l < 3) {
      for (const char* v : kPolarities) EXPECT_TRUE(seen.count(Set(p + "-LFO Polarity", v))) << p << v;
    }
  }
  for (const char* t : kFTargets) EXPECT_TRUE(seen.count(Set("F-LFO Targets", t))) << t;
  for (const char* t : kATargets) EXPECT_TRUE(seen.count(Set("A-LFO Targets", t))) << t;
}

// The list is built when the tests are registered, before SetUpTestSuite, so building cases must
// not touch the bundles. GoogleTest needs the names to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, ReferenceTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
