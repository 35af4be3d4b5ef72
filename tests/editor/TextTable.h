#pragma once
// The display line's texts as a user sees them: settings from the host, a
// press on a knob, more settings from the host, then the text shown. Shared by
// the run through the host and the run under a decimal-comma locale; both
// start from an initialized instance.
#include <utility>
#include <vector>

#include "engine/ValueEnums.h"
#include "plugin/Params.h"

namespace edtext {

struct Point {
  int x, y;
};
// A point of each knob outside its bottom strip (the pans are all strip).
constexpr Point kNoPress{-1, -1};
constexpr Point kGainKnob{72, 120}, kSizeKnob{72, 220}, kDecayKnob{253, 150}, kMixKnob{455, 110},
    kPanKnob{430, 165}, kRateKnob{215, 40}, kP1Knob{455, 210}, kP2Knob{380, 210};

using Settings = std::vector<std::pair<int, double>>;

struct TextRow {
  const char* what;
  Settings before;  // host automation before the press
  Point press;      // pressed and released
  Settings after;   // host automation after it
  const char* text;
};

inline const std::vector<TextRow>& TextRows() {
  const Settings delay1 = {{kTimeModePU, kTimeDelay1}};
  static const std::vector<TextRow> rows = {
      {"defaults, Decay", {}, kDecayKnob, {}, "DECAY 1: 65 %"},
      {"Gain", {}, kGainKnob, {{kGain, -6.5}}, "GAIN: -6.5 dB"},
      {"Gain2 on QV2 with Split Gain", {{kQVswitch, kQVPage2}, {kSplitGain, 1}}, kGainKnob, {{kGain2, 12}},
       "GAIN 2: 12.0 dB"},
      {"Mix 65", {}, kMixKnob, {}, "MIX: 65% wet  35% dry"},
      {"Mix 0", {}, kMixKnob, {{kMix, 0}}, "MIX: 0% wet  100% dry"},
      {"Pan 1", {}, kPanKnob, {{kPan1, -40}}, "PAN1: 100% L  60% R"},
      {"Pan 2", {{kQVswitch, kQVPage2}}, kPanKnob, {{kPan2, 100}}, "PAN2: 0% L  100% R"},
      // Initializing ran the handler for every parameter with Gain, the first
      // last touched one: its text stands until a touched parameter changes.
      {"a pan press shows nothing yet", {}, kPanKnob, {}, "GAIN: 0.0 dB"},
      {"an untouched parameter", {}, kNoPress, {{kDecay, 30}}, "GAIN: 0.0 dB"},
      {"Size QUOVAN I", {}, kSizeKnob, {}, "SIZE: 50 %"},
      {"Size DELAY I 1/4", {}, kSizeKnob, {{kTimeModePU, kTimeDelay1}}, "SIZE: 50% of 1/4"},
      {"Size DELAY I 2/4", {}, kSizeKnob, {{kTimeModePU, kTimeDelay1}, {kSizeSyncPU, kSizeSync2_4}},
       "SIZE: 50% of 1/2"},
      {"Size 27 straight", delay1, kSizeKnob, {{kSizeSyncPU, kSizeSyncStraight}, {kSize, 27}}, "SIZE: 1/32"},
      {"Size 28 straight", delay1, kSizeKnob, {{kSizeSyncPU, kSizeSyncStraight}, {kSize, 28}}, "SIZE: 1/16"},
      {"Size 99 straight", delay1, kSizeKnob, {{kSizeSyncPU, kSizeSyncStraight}, {kSize, 99}}, "SIZE: 1/2"},
      {"Size 100 straight", delay1, kSizeKnob, {{kSizeSyncPU, kSizeSyncStraight}, {kSize, 100}}, "SIZE: 1/1"},
      {"Size 82 dotted", {{kTimeModePU, kTimeXDelay2}}, kSizeKnob, {{kSizeSyncPU, kSizeSyncDotted}, {kSize, 82}},
       "SIZE: 1/2."},
      {"Size 64 triplet", {{kTimeModePU, kTimeDelay3}}, kSizeKnob, {{kSizeSyncPU, kSizeSyncTriplet}, {kSize, 64}},
       "SIZE: 1/4t"},
      {"Size 10 ms", delay1, kSizeKnob, {{kSizeSyncPU, kSizeSyncMs}, {kSize, 10}}, "SIZE: 10 ms"},
      {"Size 50 ms", delay1, kSizeKnob, {{kSizeSyncPU, kSizeSyncMs}}, "SIZE: 250 ms"},
      {"Size 100 ms", delay1, kSizeKnob, {{kSizeSyncPU, kSizeSyncMs}, {kSize, 100}}, "SIZE: 1000 ms"},
      {"rate 1", {}, kRateKnob, {}, "Time LFO RATE: 1.00 Hz"},
      {"rate 0.05", {}, kRateKnob, {{kLFOrate, 0.05}}, "Time LFO RATE: 0.050 Hz"},
      {"rate 0.1 as a host's float", {}, kRateKnob, {{kLFOrate, 0.1}}, "Time LFO RATE: 0.10 Hz"},
      {"rate 999.7", {}, kRateKnob, {{kLFOrate, 999.7}}, "Time LFO RATE: 1000 Hz"},
      {"rate 1000", {}, kRateKnob, {{kLFOrate, 1000}}, "Time LFO RATE: 1.00 kHz"},
      {"rate dotted", {}, kRateKnob, {{kTimeLFOsyncPU, kSyncDotted}}, "Time LFO RATE: 1/1."},
      {"rate straight", {}, kRateKnob, {{kTimeLFOsyncPU, kSyncStraight}}, "Time LFO RATE: 1/1"},
      {"rate back to HZ", {}, kRateKnob, {{kTimeLFOsyncPU, kSyncStraight}, {kTimeLFOsyncPU, kSyncHz}},
       "Time LFO RATE: 1.00 Hz"},
      {"amp sync triplet", {{kLFOPagePU, kLFOPageLevel}, {kAmpLFOsyncPU, kSyncTriplet}}, kRateKnob,
       {{kAmpLFOsyncScale, 7}}, "Amp LFO RATE: 1/16t"},
      {"F1 P1 one-pole", {}, kP1Knob, {}, "F1 LP: 40 %"},
      {"F1 P1 24db LP", {}, kP1Knob, {{kFilter1ModePU, kMode24dbLp}}, "F1 LP Freq: 4142 Hz"},
      {"F1 P1 24db BP", {}, kP1Knob, {{kFilter1ModePU, kMode24dbBp}}, "F1 BP Freq: 574 Hz"},
      {"F2 P1 linked notch", {{kQVswitch, kQVPage2}, {kFilter1ModePU, kMode24dbNotch}}, kP1Knob, {},
       "F2 NT Freq: 574 Hz"},
      {"F1 P2 one-pole", {}, kP2Knob, {}, "F1 Hi Pass: 5 %"},
      {"F1 P2 24db peak", {}, kP2Knob, {{kFilter1ModePU, kMode24dbPeak}}, "F1 Resonance: 5 %"},
  };
  return rows;
}

}  // namespace edtext
