// The parameter-change handler reached the way a host reaches it (the
// dispatcher's set-parameter call, values as 32-bit floats): every parameter
// ends in its engine field, structural changes raise the fade only when the
// value differs, and a filter mode switch stays quiet.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "plugin/Params.h"
#include "tests/plugin/PlugHarness.h"

using namespace ruztest;

namespace {

// A pseudo-parameter for the rows below: render one block at this tempo (the
// handler reads the tempo of the last block).
constexpr int kRenderAtTempo = -100;

// One table entry. The changes in set run in order on a fresh plug-in, then field is read once and
// compared with expected. The order is part of what a row tests: cutoff before mode and mode
// before cutoff are separate rows that must end at the same value.
struct Row {
  std::string what;
  // An empty list reads a default, as "Decay default 65" does. Values travel as 32-bit floats, so
  // a row with a fractional value needs one that a float holds exactly (0.5, 2.5) or a parameter
  // where only the whole part counts (4.9, 6.99). A value such as 0.1 would arrive about 1.5e-9
  // off, beyond the default tolerance.
  std::vector<std::pair<int, double>> set;
  // Returns double so that flags, whole numbers and loaded atomics go through the same comparison
  // as the real-valued fields.
  std::function<double(RUZERUvodo&)> field;
  double expected;
  // Absolute, not relative, and 0 asks for exact equality. Phase increments are around 1e-4 or
  // smaller, so their rows pass 1e-15 to keep the check tight.
  double tolerance = 1e-10;
  // Comes after tolerance in the aggregate, so a 96 kHz row has to spell out its tolerance as
  // well.
  double sr = 44100.0;
};

// The lambda captures nothing: expr can use p and functions such as FiltersOutsideLoop, but not
// the local constants of the test. The macro takes a single argument, so a comma outside
// parentheses in expr would break it.
#define FIELD(expr) [](RUZERUvodo& p) -> double { return static_cast<double>(expr); }

// The handler's conversions, written as the formulas of the parameter
// table: decibels to a factor, decay percent to a feedback factor.
double DB(double v) { return std::exp(0.1151292546497 * v); }
// The factor 0.00999 instead of 0.01 keeps the feedback below 1: 100 gives sqrt(0.999) + 0.0005,
// about 0.99999987. The offset also keeps 0 from giving a zero factor.
double Decay1(double v) { return std::sqrt(0.00999 * v) + 0.0005; }
double Decay2(double v) { return std::sqrt(0.00999 * v); }
// Size in the note-synchronised delay modes: the note index 1 to 6, and the
// size factor 2^(index - 1) it gives.
double NoteSize(double size) { return std::exp2(std::floor((size - 10 + 18) / 18) - 1); }

// Counts flags instead of naming filters. The routing rows expect 6 when filter 2 follows filter 1
// out of the loop and 4 when filter 2 stays in it, so four of the entries belong to filter 1 and
// two to filter 2.
int FiltersOutsideLoop(RUZERUvodo& p) {
  int n = 0;
  for (const Filter& f : p.mFilters) n += f.mOutsideLoop ? 1 : 0;
  return n;
}

}  // namespace

// One change (or a short sequence) through the host path, and the engine
// field it must reach.
TEST(ParamChange, EveryParameterReachesItsEngineField) {
  // About 2.177. Sizes in the QUOVAN modes, Size2 and the MSECONDS setting are expected to grow
  // with the sample rate, relative to 44.1 kHz, and the 96 kHz rows multiply by this.
  const double sr96 = 96000.0 / 44100.0;
  // About 0.8063, the factor for the default decay. Resonance rows for filter 1 inside the loop
  // that don't set kDecay depend on it, so a new default for Decay means new expected values
  // there.
  const double d65 = Decay1(65);
  // Resonance rows: r = (P2/100)^2; inside a loop k = 0.8 s^2 + 0.2 and r is
  // scaled by 1 - 0.4 s (s the line's decay), outside k = 0.066; q is r
  // scaled by the mode.
  const double k65 = 0.8 * d65 * d65 + 0.2;
  // r is 0.5^2 = 0.25, scaled by 1 - 0.4 * 0.8063 = 0.6775 to 0.1694, and times 1.5 gives q of
  // about 0.254.
  const double lp50 = 1.5 * (0.25 * (1.0 - 0.4 * d65));                   // 24db LP, P2 50
  // PEAK squares r once more: r = 0.64, so q = 3.6 * 0.4096 + 0.4 = 1.87456. The loop scaling is
  // absent because the row routes the filter to OUTPUT. Being above 1, this q also selects the
  // constant 1 in the numerator of the gain, where the BP row has 1.35 - 0.35 * sqrt(q).
  const double peak80 = 3.6 * (0.64 * 0.64) + 0.4;                        // 24db PEAK, P2 80, outside
  const double d100 = Decay1(100);
  // With decay 100 the scaling is almost exactly 0.6: 0.09 * 0.6 = 0.054, squared 0.002916, times
  // 4 about 0.01166. The row sets the decay after mode and P2, so its gain is right only if the
  // later change has reached the resonance by the end of the sequence.
  const double bp30 = 4.0 * std::pow(0.09 * (1.0 - 0.4 * d100), 2.0);    // 24db BP, P2 30, decay 100
  const double notch60 = 1.5 * (0.36 * (1.0 - 0.4 * Decay2(65))) + 0.75;  // 24db NOTCH, P2 60
  // Rows lean on the defaults for whatever they leave out: Size 50, P1 40, both decays 65, tempo
  // 120, T-Mod sync scale 3. A changed default shows up here as failures in rows that never
  // mention that parameter. Note sizes are easiest to check by hand: Size 70 gives floor(78 / 18)
  // = 4, so the factor is 2^3 = 8, and Size 100 gives floor(108 / 18) = 6, so it is 32.
  const std::vector<Row> rows = {
      {"Gain -30 dB", {{kGain, -30}}, FIELD(p.mGain), DB(-30)},
      {"Gain +12 dB", {{kGain, 12}}, FIELD(p.mGain), DB(12)},
      {"Gain beyond its range", {{kGain, 20}}, FIELD(p.mGain), DB(12)},
      {"Gain2 -6 dB", {{kGain2, -6}}, FIELD(p.mGain2), DB(-6)},
      {"Mix 30: wet", {{kMix, 30}}, FIELD(p.mWet), 0.01 * 30},
      {"Mix 30: dry", {{kMix, 30}}, FIELD(p.mDry), 1.0 - 0.01 * 30},
      {"QV1-Level 50", {{kLevel1, 50}}, FIELD(p.mLevel1), 0.5},
      {"QV2-Level 25", {{kLevel2, 25}}, FIELD(p.mLevel2), 0.25},
      {"Pan 1 -100: left", {{kPan1, -100}}, FIELD(p.mPan1L), 2.0},
      {"Pan 1 -100: right", {{kPan1, -100}}, FIELD(p.mPan1R), 0.0},
      {"Pan 2 50: left", {{kPan2, 50}}, FIELD(p.mPan2L), 1.0 - 0.01 * 50},
      {"Pan 2 50: right", {{kPan2, 50}}, FIELD(p.mPan2R), 1.0 + 0.01 * 50},
      {"Decay 0", {{kDecay, 0}}, FIELD(p.mDecay1), 0.0005},
      {"Decay 100", {{kDecay, 100}}, FIELD(p.mDecay1), std::sqrt(0.999) + 0.0005},
      {"Decay default 65", {}, FIELD(p.mDecay1), std::sqrt(0.00999 * 65) + 0.0005},
      {"Decay2 0", {{kDecay2, 0}}, FIELD(p.mDecay2), 0.0},
      {"Decay2 100", {{kDecay2, 100}}, FIELD(p.mDecay2), std::sqrt(0.999)},
      {"Decay2 default 65", {}, FIELD(p.mDecay2), std::sqrt(0.00999 * 65)},
      {"Size2 10", {{kSize2, 10}}, FIELD(p.mSize2Target), (0.01 * 10 + 0.2) * 5},
      {"Size2 100", {{kSize2, 100}}, FIELD(p.mSize2Target), (0.01 * 100 + 0.2) * 5},
      {"Size2 50 at 96 kHz", {{kSize2, 50}}, FIELD(p.mSize2Target), (0.01 * 50 + 0.2) * 5 * sr96, 1e-10, 96000.0},
      {"Size 50, QUOVAN I", {{kSize, 50}}, FIELD(p.mSize1Target), (0.3 + 0.01 * 50) * 4},
      {"Size 100, QUOVAN II", {{kTimeModePU, 1}, {kSize, 100}}, FIELD(p.mSize1Target), (0.3 + 0.01 * 100) * 4},
      {"Size 10, QUOVAN I, 96 kHz", {{kSize, 10}}, FIELD(p.mSize1Target), (0.3 + 0.01 * 10) * 4 * sr96, 1e-10, 96000.0},
      {"DELAY I, 1/4, Size 50", {{kTimeModePU, 2}, {kSize, 50}}, FIELD(p.mSize1Target), 1 * 0.01 * 50},
      {"DELAY I, 2/4, Size 50", {{kTimeModePU, 2}, {kSizeSyncPU, 1}}, FIELD(p.mSize1Target), 2 * 0.01 * 50},
      {"DELAY I, 4/4, Size 50", {{kTimeModePU, 2}, {kSizeSyncPU, 2}}, FIELD(p.mSize1Target), 4 * 0.01 * 50},
      {"4/4: beats", {{kSizeSyncPU, 2}}, FIELD(p.mSizeBeats), 4},
      {"2/4: beats", {{kSizeSyncPU, 1}}, FIELD(p.mSizeBeats), 2},
      {"STRAIGHT: beats", {{kSizeSyncPU, 3}}, FIELD(p.mSizeBeats), 1},
      {"Size Sync TRIPLET", {{kSizeSyncPU, 5}}, FIELD(p.mSizeSyncMode), 5},
      {"DELAY I, MSECONDS, Size 50", {{kTimeModePU, 2}, {kSizeSyncPU, 6}}, FIELD(p.mSize1Target), (0.01 * 50) * (0.01 * 50)},
      {"DELAY I, MSECONDS, Size 50, 96 kHz", {{kTimeModePU, 2}, {kSizeSyncPU, 6}}, FIELD(p.mSize1Target),
       (0.01 * 50) * (0.01 * 50) * sr96, 1e-10, 96000.0},
      {"DELAY II, STRAIGHT, Size 50 (1/8)", {{kTimeModePU, 3}, {kSizeSyncPU, 3}}, FIELD(p.mSize1Target), NoteSize(50)},
      {"DELAY II, DOTTED, Size 70 (1/4)", {{kTimeModePU, 3}, {kSizeSyncPU, 4}, {kSize, 70}}, FIELD(p.mSize1Target),
       NoteSize(70)},
      {"X-DELAY I, TRIPLET, Size 100 (1/1)", {{kTimeModePU, 5}, {kSizeSyncPU, 5}, {kSize, 100}},
       FIELD(p.mSize1Target), NoteSize(100)},
      {"size sync set before the time mode", {{kSizeSyncPU, 6}, {kSize, 60}, {kTimeModePU, 4}},
       FIELD(p.mSize1Target), (0.01 * 60) * (0.01 * 60)},
      {"F1 P1 40, 6db HP/LP", {{kFilter1P1, 40}}, FIELD(p.mF1Cut), 1.0 - std::pow(0.4, 0.6)},
      {"F1 P1 40, 24db LP", {{kFilter1ModePU, 2}, {kFilter1P1, 40}}, FIELD(p.mF1Cut), 1.0 - 0.4 * 0.4},
      {"F1 P1 40, mode set after", {{kFilter1P1, 40}, {kFilter1ModePU, 2}}, FIELD(p.mF1Cut), 1.0 - 0.4 * 0.4},
      {"F1 P1 40, 24db HP", {{kFilter1ModePU, 3}}, FIELD(p.mF1Cut), std::sqrt(0.4)},
      {"F1 P1 40, 24db PEAK", {{kFilter1ModePU, 6}}, FIELD(p.mF1Cut), std::sqrt(0.4)},
      {"F1 P1 100, 18db HP/LP", {{kFilter1ModePU, 1}, {kFilter1P1, 100}}, FIELD(p.mF1Cut), 0.0},
      {"F1 P1 40, mode 2.5 from automation", {{kFilter1ModePU, 2.5}}, FIELD(p.mF1Cut), 1.0 - 0.4 * 0.4},
      {"F2 P1 40, Filter2 Mode 24db LP", {{kFilter2ModePU, 3}, {kFilter2P1, 40}}, FIELD(p.mF2Cut), 1.0 - 0.4 * 0.4},
      {"F2 P1 40, LINK to 24db HP", {{kFilter1ModePU, 3}}, FIELD(p.mF2Cut), std::sqrt(0.4)},
      {"F1 P2 2, one-pole: high-pass floor", {{kFilter1P2, 2}}, FIELD(p.mF1HP), 0.0001},
      {"F1 P2 100, one-pole", {{kFilter1P2, 100}}, FIELD(p.mF1HP), 2e-05 * 100 * 100},
      {"F1 P2 100 with Spread 50: left high-pass", {{kFilter1P2, 100}, {kFilter1Spread, 50}},
       FIELD(p.mFilters[2].mCFHP), 2e-05 * 100 * 100 + (0.005 * 50) * (0.005 * 50)},  // CalcCF(x) = x at 44.1 kHz
      {"F1 P2 100 with Spread 50: right high-pass", {{kFilter1Spread, 50}, {kFilter1P2, 100}},
       FIELD(p.mFilters[3].mCFHP), 2e-05 * 100 * 100 - (0.005 * 50) * (0.005 * 50)},
      {"F2 P2 100, Spread 100: left", {{kFilter2P2, 100}, {kFilter2Spread, 100}}, FIELD(p.mFilters[4].mCFHP), 0.2 + 0.25},
      {"F2 P2 100, Spread 100: right clamps", {{kFilter2P2, 100}, {kFilter2Spread, 100}},
       FIELD(p.mFilters[5].mCFHP), 0.001},  // 0.2 - 0.25, clamped at the bottom
      {"F2 P2 50, one-pole", {{kFilter2P2, 50}}, FIELD(p.mF2HP), 2e-05 * 50 * 50},
      {"F1 Spread -100", {{kFilter1Spread, -100}}, FIELD(p.mF1Spread), -(0.005 * 100) * (0.005 * 100)},
      {"F1 Spread 50", {{kFilter1Spread, 50}}, FIELD(p.mF1Spread), (0.005 * 50) * (0.005 * 50)},
      {"F2 Spread 100", {{kFilter2Spread, 100}}, FIELD(p.mF2Spread), 0.25},
      {"F1 P2 50, 24db LP: damping with the decay", {{kFilter1ModePU, 2}, {kFilter1P2, 50}},
       FIELD(p.mFilters[2].mDamp[0].load()), 1.0 / (0.54 * (lp50 + 1.0))},
      {"F1 P2 50, 24db LP: gain", {{kFilter1ModePU, 2}, {kFilter1P2, 50}}, FIELD(p.mFilters[1].mResGain.load()),
       1.0 / (k65 * (lp50 * lp50 + lp50) + 1.05)},
      {"F1 P2 80, 24db PEAK, OUTPUT: outside the loop", {{kFilter1ModePU, 6}, {kFilter1P2, 80}, {kFilter1RoutePU, 2}},
       FIELD(p.mFilters[0].mResGain.load()), 1.0 / (0.066 * (peak80 * peak80 + peak80) + 1.0)},  // q > 1: c = 1
      {"F1 P2 30, 24db BP, decay changed then route", {{kFilter1ModePU, 4}, {kFilter1P2, 30}, {kDecay, 100},
                                                       {kFilter1RoutePU, 1}},
       FIELD(p.mFilters[3].mResGain.load()),
       (1.35 - 0.35 * std::sqrt(bp30)) / ((0.8 * d100 * d100 + 0.2) * (bp30 * bp30 + bp30) + 1.0)},
      {"F2 P2 60, 24db NOTCH: damping", {{kFilter2ModePU, 6}, {kFilter2P2, 60}, {kDecay2, 0}},
       FIELD(p.mFilters[5].mDamp[0].load()), 1.0 / (0.54 * notch60)},
      {"Filter1 Route OUTPUT>QV2", {{kFilter1RoutePU, 4}}, FIELD(p.mF1Route), 4},
      {"Filter1 Route OUTPUT>QV2 reaches filter 2 by LINK", {{kFilter1RoutePU, 4}}, FIELD(p.mF2RouteEff), 4},
      {"Filter1 Route OUTPUT>QV2: six filters outside", {{kFilter1RoutePU, 4}}, FIELD(FiltersOutsideLoop(p)), 6},
      {"Filter2 Route FEEDBACK keeps filter 2 in the loop", {{kFilter2RoutePU, 1}, {kFilter1RoutePU, 2}},
       FIELD(FiltersOutsideLoop(p)), 4},
      {"Filter2 Route FEEDBACK: effective", {{kFilter2RoutePU, 1}, {kFilter1RoutePU, 2}}, FIELD(p.mF2RouteEff), 1},
      {"Filter2 Route INPUT: effective", {{kFilter2RoutePU, 3}, {kFilter1RoutePU, 0}}, FIELD(p.mF2RouteEff), 3},
      {"Filter2 Route back to LINK", {{kFilter1RoutePU, 2}, {kFilter2RoutePU, 1}, {kFilter2RoutePU, 0}},
       FIELD(p.mF2RouteEff), 2},
      {"Filter1 Route 4.9 from automation", {{kFilter1RoutePU, 4.9}}, FIELD(p.mF1Route), 4},
      {"Filter1 Mode 5", {{kFilter1ModePU, 5}}, FIELD(p.mFilters[3].mMode), 5},
      {"Filter2 Mode 1 is one-pole", {{kFilter2ModePU, 1}, {kFilter1ModePU, 4}}, FIELD(p.mF2ModeEff), 0},
      {"Filter2 Mode 7 is PEAK", {{kFilter2ModePU, 7}}, FIELD(p.mFilters[5].mMode), 6},
      {"Filter2 Mode LINK follows Filter1 Mode", {{kFilter2ModePU, 2}, {kFilter2ModePU, 0}, {kFilter1ModePU, 4}},
       FIELD(p.mFilters[4].mMode), 4},
      {"a mode change recomputes line 1's cutoff coefficient", {{kFilter1ModePU, 3}, {kFilter1P1, 100},
                                                                {kRenderAtTempo, 120}, {kFilter1ModePU, 0}},
       FIELD(p.mFilters[1].mCF), 0.001, 0.0},  // cut 1 - 1^0.6 = 0, clamped; x itself at 44.1 kHz
      {"a mode change recomputes line 2's cutoff coefficient", {{kFilter2ModePU, 4}, {kFilter2P1, 100},
                                                                {kRenderAtTempo, 120}, {kFilter2ModePU, 1}},
       FIELD(p.mFilters[5].mCF), 0.001, 0.0},
      {"Time Mode 2.7 from automation", {{kTimeModePU, 2.7}}, FIELD(p.mTimeMode), 2},
      {"Time Mode 9 clamps", {{kTimeModePU, 9}}, FIELD(p.mTimeMode), 6},
      {"Out Swap", {{kOutSwapPU, 1}}, FIELD(p.mOutSwap), 1},
      {"QV2 Input QV1/M+IN", {{kQV2InputPU, 3}}, FIELD(p.mQV2Input), 3},
      {"Split Gain", {{kSplitGain, 1}}, FIELD(p.mSplitGain), 1},
      {"QV Page", {{kQVswitch, 1}}, FIELD(p.mQVPage), 1},
      {"Latency Correction in DELAY I", {{kTimeModePU, 2}, {kLatency, 1}}, FIELD(p.mLatencyCorr), 1},
      {"Latency Correction, back to QUOVAN I", {{kTimeModePU, 2}, {kLatency, 1}, {kTimeModePU, 0}},
       FIELD(p.mLatencyCorr), 0},
      {"Latency Correction, QUOVAN and back to a delay mode",
       {{kTimeModePU, 2}, {kLatency, 1}, {kTimeModePU, 0}, {kTimeModePU, 3}}, FIELD(p.mLatencyCorr), 1},
      {"Latency Correction set in QUOVAN II", {{kTimeModePU, 1}, {kLatency, 1}}, FIELD(p.mLatencyCorr), 0},
      {"Solo on QV2 page: line 1 muted", {{kQVswitch, 1}, {kSoloPU, 1}}, FIELD(p.mMute1), 1},
      {"Solo on QV2 page: line 2 plays", {{kQVswitch, 1}, {kSoloPU, 1}}, FIELD(p.mMute2), 0},
      {"Solo on QV1 page: line 2 muted", {{kSoloPU, 1}, {kQVswitch, 1}, {kQVswitch, 0}}, FIELD(p.mMute2), 1},
      {"Solo off: both play", {{kSoloPU, 1}, {kSoloPU, 0}}, FIELD(p.mMute1 + p.mMute2), 0},
      {"T-Mod Depth 100", {{kLFOdep, 100}}, FIELD(p.mTModDepth), (0.003 * 100) * (0.003 * 100)},
      {"T-LFO QV 1+2 X: line 1", {{kLFOdep, 100}, {kTimeLFOtargetPU, 4}}, FIELD(p.mTModDepth1), (0.003 * 100) * (0.003 * 100)},
      {"T-LFO QV 1+2 X: echo", {{kTimeLFOtargetPU, 4}, {kLFOdep, 100}}, FIELD(p.mTModDepth1Echo), 0.07 * (0.003 * 100) * (0.003 * 100)},
      {"T-LFO QV 1+2 X: line 2", {{kLFOdep, 100}, {kTimeLFOtargetPU, 4}}, FIELD(p.mTModDepth2), -(0.003 * 100) * (0.003 * 100)},
      {"T-LFO QV 2: line 1", {{kLFOdep, 50}, {kTimeLFOtargetPU, 2}}, FIELD(p.mTModDepth1), 0.0},
      {"T-LFO QV 2: line 2", {{kLFOdep, 50}, {kTimeLFOtargetPU, 2}}, FIELD(p.mTModDepth2), (0.003 * 50) * (0.003 * 50)},
      {"T-LFO OFF", {{kTimeLFOtargetPU, 3}, {kTimeLFOtargetPU, 0}}, FIELD(p.mTModDepth1 + p.mTModDepth2), 0.0},
      {"P-Mod Depth 50", {{kPanLFOdep, 50}}, FIELD(p.mPModDepth), (0.01 * 50) * (0.01 * 50)},
      {"F-Mod Depth 100", {{kFilterLFOdep, 100}}, FIELD(p.mFModDepth), (0.007 * 100) * (0.007 * 100)},
      {"A-Mod Depth 40: depth", {{kAmpLFOdep, 40}}, FIELD(p.mAModDepth), 0.4},
      {"A-Mod Depth 70: offset", {{kAmpLFOdep, 70}}, FIELD(p.mAModOffset), 1.0 - 0.01 * 70},
      {"P-LFO Targets", {{kPanLFOtargetPU, 4}}, FIELD(p.mLFOTargets[1]), 4},
      {"F-LFO Targets", {{kFilterLFOtargetPU, 6}}, FIELD(p.mLFOTargets[2]), 6},
      {"A-LFO Targets", {{kAmpLFOtargetPU, 8}}, FIELD(p.mLFOTargets[3]), 8},
      {"T-LFO Wave", {{kTimeLFOModePU, 3}}, FIELD(p.mLFOs[0].mShape), 3},
      {"T-LFO Wave has no PULSE", {{kTimeLFOModePU, 4}}, FIELD(p.mLFOs[0].mShape), 3},
      {"P-LFO Wave: kept", {{kPanLFOModePU, 4}}, FIELD(p.mPLFOWave), 4},
      {"P-LFO Wave: oscillator", {{kPanLFOModePU, 4}}, FIELD(p.mLFOs[1].mShape), 4},
      {"F-LFO Wave", {{kFilterLFOModePU, 0}}, FIELD(p.mFLFOWave * 10 + p.mLFOs[2].mShape), 0},
      {"A-LFO Wave", {{kAmpLFOModePU, 2}}, FIELD(p.mLFOs[3].mShape), 2},
      {"T-LFO Polarity POSITIVE: offset", {{kTimeLFOpol, 2}}, FIELD(p.mLFOs[0].mPolOffset), 1.0},
      {"T-LFO Polarity POSITIVE: scale", {{kTimeLFOpol, 2}}, FIELD(p.mLFOs[0].mPolScale), 0.5},
      {"P-LFO Polarity INVERT", {{kPanLFOoffpol, 1}}, FIELD(p.mLFOs[1].mPolScale), -1.0},
      {"F-LFO Polarity NEGATIVE", {{kFilterLFOoffpol, 3}}, FIELD(p.mLFOs[2].mPolOffset), -1.0},
      {"A-LFO Polarity NEGATIVE inverts", {{kAmpLFOpol, 1}}, FIELD(p.mLFOs[3].mPolScale), -1.0},
      {"A-LFO Polarity POSITIVE is normal", {{kAmpLFOpol, 1}, {kAmpLFOpol, 0}}, FIELD(p.mLFOs[3].mPolarity), 0},
      {"T-Mod Rate 10 Hz", {{kLFOrate, 10}}, FIELD(p.mLFOs[0].mPhaseInc), 2.0 * 10 / 44100.0, 1e-15},
      {"T-Mod Rate 1000 Hz: chaotic step", {{kLFOrate, 1000}}, FIELD(p.mLFOs[0].mLorDt), 0.08, 0.0},
      {"P-Mod Rate 20 Hz", {{kPanLFOrate, 20}}, FIELD(p.mLFOs[1].mPhaseInc), 2.0 * 20 / 44100.0, 1e-15},
      {"F-Mod Rate 0.5 Hz", {{kFilterLFOrate, 0.5}}, FIELD(p.mLFOs[2].mPhaseInc), 2.0 * 0.5 / 44100.0, 1e-15},
      {"A-Mod Rate 2 Hz at 96 kHz", {{kAmpLFOrate, 2}}, FIELD(p.mLFOs[3].mPhaseInc), 2.0 * 2 / 96000.0, 1e-15, 96000.0},
      {"T-Mod Sync 5 straight: beats", {{kTimeLFOsyncPU, 1}, {kTimeLFOsyncScale, 5}}, FIELD(p.mLFOSyncBeats[0]), 1.0},
      {"T-Mod Sync 5 straight: 2 Hz at 120", {{kTimeLFOsyncPU, 1}, {kTimeLFOsyncScale, 5}},
       FIELD(p.mLFOs[0].mPhaseInc), 4.0 / 44100.0, 1e-15},
      {"T-Mod Sync 5 dotted: beats", {{kTimeLFOsyncScale, 5}, {kTimeLFOsyncPU, 2}}, FIELD(p.mLFOSyncBeats[0]), 1.5},
      {"T-Mod Sync 5 dotted: 1.3333 Hz", {{kTimeLFOsyncScale, 5}, {kTimeLFOsyncPU, 2}},
       FIELD(p.mLFOHzPerBpm[0] * 120.0), 4.0 / 3.0, 1e-12},
      {"T-Mod Sync 5 triplet: beats", {{kTimeLFOsyncPU, 3}, {kTimeLFOsyncScale, 5}}, FIELD(p.mLFOSyncBeats[0]),
       2.0 / 3.0, 1e-12},
      {"T-Mod Sync 5 triplet: 3 Hz", {{kTimeLFOsyncPU, 3}, {kTimeLFOsyncScale, 5}}, FIELD(p.mLFOs[0].mPhaseInc),
       6.0 / 44100.0, 1e-15},
      {"T-Mod Sync 1: 16 beats", {{kTimeLFOsyncPU, 1}, {kTimeLFOsyncScale, 1}}, FIELD(p.mLFOSyncBeats[0]), 16.0},
      {"T-Mod Sync 7: 8 Hz", {{kTimeLFOsyncPU, 1}, {kTimeLFOsyncScale, 7}}, FIELD(p.mLFOHzPerBpm[0] * 120.0), 8.0},
      {"T-Mod Sync 6.99 is note 6", {{kTimeLFOsyncPU, 1}, {kTimeLFOsyncScale, 6.99}}, FIELD(p.mLFOSyncBeats[0]), 0.5},
      {"P-Mod Sync 4 straight", {{kPanLFOsyncPU, 1}, {kPanLFOsyncScale, 4}}, FIELD(p.mLFOSyncBeats[1]), 2.0},
      {"F-Mod Sync 3 triplet", {{kFilterLFOsyncPU, 3}}, FIELD(p.mLFOSyncBeats[2]), 8.0 / 3.0, 1e-12},
      {"A-Mod Sync 6 dotted", {{kAmpLFOsyncPU, 2}, {kAmpLFOsyncScale, 6}}, FIELD(p.mLFOSyncBeats[3]), 0.75},
      {"A-LFO Sync Mode", {{kAmpLFOsyncPU, 2}}, FIELD(p.mLFOSyncMode[3]), 2},
      {"a synced rate follows the last block's tempo", {{kRenderAtTempo, 90}, {kTimeLFOsyncPU, 1},
                                                        {kTimeLFOsyncScale, 5}},
       FIELD(p.mLFOs[0].mPhaseInc), 3.0 / 44100.0, 1e-15},
      {"a rate change while synced waits", {{kTimeLFOsyncPU, 1}, {kLFOrate, 10}}, FIELD(p.mLFOs[0].mPhaseInc),
       1.0 / 44100.0, 1e-15},
      {"... and applies on the way back to HZ", {{kTimeLFOsyncPU, 1}, {kLFOrate, 10}, {kTimeLFOsyncPU, 0}},
       FIELD(p.mLFOs[0].mPhaseInc), 20.0 / 44100.0, 1e-15},
      {"a sync scale of the same length clears the re-sync", {{kTimeLFOsyncPU, 1}, {kTimeLFOsyncScale, 3}},
       FIELD(p.mLFOResync), 0},
      {"a sync scale of a new length raises it", {{kTimeLFOsyncPU, 1}, {kTimeLFOsyncScale, 4}}, FIELD(p.mLFOResync),
       1},
      {"LFO Page FILTER", {{kLFOPagePU, 2}}, FIELD(p.mLFOPage), 2},
      {"LFO Page FILTER shows its depth", {{kFilterLFOdep, 70}, {kLFOPagePU, 2}}, FIELD(p.mShownLFODepth), 0.7},
  };
  for (const Row& row : rows) {
    // Puts the row's text into any failure message; without it a failure in this shared loop would
    // not tell which row it came from.
    SCOPED_TRACE(row.what);
    // A new instance for each row, so no row sees what another has set and the rows can be
    // reordered freely.
    Plug p(row.sr);
    for (const auto& [idx, v] : row.set) {
      // This index is never sent to the host path, which refuses negative indices. Example for a
      // synced rate: at 90 beats per minute a length of 1 beat is 1.5 Hz, and the phase increment
      // is 2 * 1.5 / 44100 = 3 / 44100. At the default 120 the same scale gives 2 Hz and 4 /
      // 44100.
      if (idx == kRenderAtTempo) {
        p.SetTransport(v, 0.0, false);
        // Setting the transport is not enough; a block has to be rendered before the next change
        // so that the handler finds this tempo.
        p.Silence(256);
      } else {
        // An assertion, so a refused parameter ends the whole test and later rows go unchecked,
        // while a wrong field value below is reported and the loop goes on.
        ASSERT_EQ(p.Set(idx, v), kCompNoErr) << "parameter " << idx;
      }
    }
    // Read straight after the last change with no block rendered in between, so the value has to
    // come from the handler itself and not from later work on the render thread.
    const double got = row.field(*p);
    // Exact comparison is for rows that expect a precise constant, such as the clamped coefficient
    // 0.001, where even a tiny deviation means the limit was not applied.
    if (row.tolerance == 0.0) {
      EXPECT_EQ(got, row.expected);
    } else {
      EXPECT_NEAR(got, row.expected, row.tolerance);
    }
  }
}

// Calls the host path refuses: an index outside the table, a value that is
// not a number. Nothing changes.
TEST(ParamChange, BadCallsChangeNothing) {
  Plug p;
  // Gives any fade from start-up time to finish, so that a fade seen at the end could only come
  // from the calls below.
  p.Silence(8000);
  // The snapshot is compared byte for byte afterwards, which covers every value the saved state
  // holds without listing them.
  const std::vector<uint8_t> before = p.GetState();
  // One index from each side of the table, since a check of the upper end alone would let -1
  // through.
  EXPECT_EQ(p.Set(58, 1), kCompErrInvalidParameter);
  EXPECT_EQ(p.Set(-1, 1), kCompErrInvalidParameter);
  // NaN fails every ordered comparison, so a clamp built from comparisons can pass it on. Infinity
  // has to be refused too, not clamped, unlike the finite but too large Gain of 20 in the table
  // above, which ends at 12 dB.
  EXPECT_EQ(p.Set(kGain, std::numeric_limits<double>::quiet_NaN()), kCompErrInvalidParameter);
  EXPECT_EQ(p.Set(kDecay, std::numeric_limits<double>::infinity()), kCompErrInvalidParameter);
  // Goes past the dispatcher and its index check, so the handler must ignore bad indices by
  // itself.
  p->OnParamChange(58);
  p->OnParamChange(-1);
  EXPECT_EQ(p.GetState(), before);
  EXPECT_FALSE(p->FadeOutPending());
  // The two fields that the NaN and infinity calls aimed at still hold their defaults: 0 dB is a
  // factor of exp(0) = 1, and Decay is 65.
  EXPECT_NEAR(p->mGain, 1.0, 1e-15);
  EXPECT_NEAR(p->mDecay1, Decay1(65), 1e-15);
}

// Time Mode, Size Sync and QV2 Input raise the fade request when the value
// differs, and only then; no other parameter raises it. The rebuild at the
// bottom of the fade takes the new lengths.
TEST(ParamChange, StructuralChangesRaiseTheFadeOnlyWhenTheValueDiffers) {
  // fade is the state expected straight after the change, before any further block is rendered.
  struct Case {
    const char* what;
    int idx;
    double value;
    bool fade;
  };
  // The three structural parameters start at 0, so value 0 is the unchanged case, and 0.6 counts
  // as unchanged because only its whole part is used. Other rows, such as Size 90 against 50 or
  // Decay 5 against 65, do change their value and must still raise nothing.
  const Case cases[] = {
      {"Time Mode, same", kTimeModePU, 0, false},     {"Time Mode 0.6, same whole value", kTimeModePU, 0.6, false},
      {"Time Mode, new", kTimeModePU, 1, true},       {"Size Sync, same", kSizeSyncPU, 0, false},
      {"Size Sync, new", kSizeSyncPU, 6, true},       {"QV2 Input, same", kQV2InputPU, 0, false},
      {"QV2 Input, new", kQV2InputPU, 2, true},       {"Size", kSize, 90, false},
      {"Filter1 Route", kFilter1RoutePU, 3, false},   {"Filter1 Mode", kFilter1ModePU, 4, false},
      {"Filter2 Route", kFilter2RoutePU, 2, false},   {"Decay", kDecay, 5, false},
      {"Latency Correction", kLatency, 1, false},     {"Solo", kSoloPU, 1, false},
      {"T-LFO Sync Mode", kTimeLFOsyncPU, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug p;
    p.Silence(8000);
    // A request left over from start-up would be mistaken for the effect of the change, so the
    // case is not worth running if one is pending.
    ASSERT_FALSE(p->FadeOutPending());
    p.Set(c.idx, c.value);
    // Has to be read before the next render, because rendering takes the request and clears it.
    EXPECT_EQ(p->FadeOutPending(), c.fade);
    p.Silence(8000);
    EXPECT_FALSE(p->FadeOutPending()) << "the render thread took the request and finished the fade";
  }

  // Time Mode with an unchanged value does nothing at all, unless a fade-out is
  // pending: then it runs in full (here seen by the size step it runs).
  {
    Plug p;
    p.Silence(8000);
    // A marker the handler would not produce here: the defaults give (0.3 + 0.01 * 50) * 4 = 3.2.
    // If 1.0 survives, the size step did not run; if 3.2 appears, it did.
    p->mSize1Target = 1.0;
    p.Set(kTimeModePU, 0);
    EXPECT_EQ(p->mSize1Target, 1.0);
    // Leaves a fade-out pending, which turns the same unchanged value from a call without effect
    // into a full run.
    p->Kill();
    p.Set(kTimeModePU, 0);
    EXPECT_NEAR(p->mSize1Target, 3.2, 1e-12);
  }

  // QUOVAN II, then DELAY I and back: each rebuild takes the mode's base lengths.
  Plug p;
  p.Set(kTimeModePU, 1);
  // Long enough for the fade to reach its bottom, where the lengths are rebuilt. Each length check
  // after a mode change needs such a render first.
  p.Silence(8000);
  EXPECT_EQ(p->mBaseDelays[2], 10093.0);
  p.Set(kTimeModePU, 2);
  // Read between the change and the next render. Taking the new lengths here would move the delay
  // lines while they are still audible.
  EXPECT_EQ(p->mBaseDelays[2], 10093.0) << "lengths change at the fade bottom, not at once";
  p.Silence(8000);
  // Entry 2 is the one that tells the modes apart: 359 here against 10093 in QUOVAN II. Entry 3 is
  // 647 in both, so on its own it would not show that a rebuild took place.
  EXPECT_EQ(p->mBaseDelays[2], 359.0);
  EXPECT_EQ(p->mBaseDelays[3], 647.0);
  p.Set(kTimeModePU, 1);
  p.Silence(8000);
  // The way back must restore all four lengths, with nothing left from DELAY I.
  const double quovan2[4] = {2207, 3217, 10093, 647};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(p->mBaseDelays[k], quovan2[k]);
  // Size Sync STRAIGHT in DELAY II: the note factor reaches the diffusion lengths.
  p.SetAll({{kTimeModePU, 3}, {kSizeSyncPU, 3}});
  p.Silence(8000);
  // Size 50 gives note index floor(58 / 18) = 3, the 1/8 note, and the lengths are an eighth of
  // those seen in DELAY I: 359 / 8 = 44.875 and 647 / 8 = 80.875. Division by a power of two is
  // exact in binary, so plain equality works.
  EXPECT_EQ(p->mBaseDelays[2], 44.875);
  EXPECT_EQ(p->mBaseDelays[3], 80.875);
  EXPECT_EQ(p->mDelayLenR, 330750.0);
}

// Switching a line's filter from a state-variable mode with a wide-open
// cutoff to a one-pole mode, in the middle of a control period, stays quiet:
// no output near full scale afterwards.
TEST(ParamChange, FilterModeSwitchToOnePoleStaysQuiet) {
  // Each case starts in mode from, switches to mode to at one exact sample, and is judged only on
  // what comes out after that.
  struct Case {
    const char* what;
    // Filter2 Mode keeps 0 for LINK, so its values lie one above those of Filter1 Mode: 24db HP is
    // 3 for filter 1 and 4 for filter 2.
    int modeParam, from, to;  // values of the mode parameter
    // At least 44100 samples, so the loops are filled with signal by then. The extra offsets
    // differ so that the switch falls at different points of the control period.
    int switchAfter;          // samples into the run
  };
  const Case cases[] = {
      {"line 1: 24db HP to 6db", kFilter1ModePU, 3, 0, 44100 + 50},
      {"line 1: 24db PEAK to 18db", kFilter1ModePU, 6, 1, 44100 + 128},
      {"line 1: 24db LP to 6db", kFilter1ModePU, 2, 0, 44100 + 1},
      {"line 2: 24db BP to 6db", kFilter2ModePU, 5, 1, 44100 + 77},
      {"line 2: 24db HP to 18db", kFilter2ModePU, 4, 2, 44100 + 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug p;
    // Cutoff wide open: P1 100 in the high-pass-like modes, 0 in 24db LP.
    const bool lp = (c.modeParam == kFilter1ModePU ? c.from : c.from - 1) == 2;
    // The two P1 settings follow from the cutoff formulas in the table: 24db LP uses 1 - x^2,
    // which is 1 at P1 0, and 24db HP uses sqrt(x), which is 1 at P1 100. In a one-pole mode P1
    // 100 means a cut of 0, so most cases jump from one end to the other. Filter 2 gets its own
    // route instead of LINK, and Mix 100 makes the dry factor 0, so only the delay lines are
    // measured.
    p.SetAll({{c.modeParam, static_cast<double>(c.from)}, {kFilter1P1, lp ? 0.0 : 100.0},
              {kFilter2P1, lp ? 0.0 : 100.0}, {kQV2InputPU, 1}, {kLevel2, 100}, {kFilter1RoutePU, 0},
              {kFilter2RoutePU, 1}, {kMix, 100}});
    // The length must stay a multiple of the block size: 176400 / 50 = 3528 whole blocks. The loop
    // below has no shorter last block and would otherwise read and write past the end.
    const Stereo in = Noise(44100 * 4, 0.1, 17);
    Stereo out(in.size());
    for (size_t pos = 0; pos < in.size(); pos += 50) {
      // True for exactly one block, the one that contains the switch sample.
      if (pos <= static_cast<size_t>(c.switchAfter) && static_cast<size_t>(c.switchAfter) < pos + 50) {
        // Between 0 and 49. With switchAfter 44228 the block starts at 44200 and first is 28; with
        // 44150 the switch falls on a block start and first is 0.
        const size_t first = static_cast<size_t>(c.switchAfter) - pos;
        // Skipped when the switch is at the block start, so no empty block is rendered. The second
        // part then covers all 50 samples.
        if (first) p.RenderBlock(&in.l[pos], &in.r[pos], &out.l[pos], &out.r[pos], static_cast<int>(first));
        // Between the two partial renders, so the new mode takes effect at that very sample and
        // not at the next multiple of 50.
        p.Set(c.modeParam, c.to);
        p.RenderBlock(&in.l[pos + first], &in.r[pos + first], &out.l[pos + first], &out.r[pos + first],
                      static_cast<int>(50 - first));
        // The block is already complete; falling through would feed the same input into the loops
        // a second time.
        continue;
      }
      p.RenderBlock(&in.l[pos], &in.r[pos], &out.l[pos], &out.r[pos], 50);
    }
    // The loud state-variable phase before the switch is left out of the level check.
    const size_t from = static_cast<size_t>(c.switchAfter);
    // Half of full scale: room for the noise circulating in the loops, but not for a burst from
    // filter state carried over into the new mode.
    EXPECT_LT(MaxAbs(out, from), 0.5);
    // Covers the whole run, including the part before the switch. It is needed next to the level
    // check because a maximum built from comparisons can skip NaN samples.
    EXPECT_TRUE(AllFinite(out.l) && AllFinite(out.r));
  }
}
