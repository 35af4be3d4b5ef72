// The parameter table: names, kinds, ranges, defaults, steps, units, shapes and
// the display texts of the enumerated parameters.
#include "plugin/Params.h"

#include "plugin/RUZERUvodo.h"

// In the same order as the setup calls in SetParams. The array has a fixed size, so a forgotten
// key would still compile and leave a null pointer at the end.
const char* const kParamKeys[kNumParams] = {
    "kGain",            "kFilter1P1",        "kFilter1P2",        "kLFOrate",          "kLFOdep",
    "kDecay",           "kMix",              "kSize",             "kFilter1RoutePU",   "kFilter1ModePU",
    "kTimeModePU",      "kOutSwapPU",        "kTimeLFOModePU",    "kFilter2P1",        "kFilter2P2",
    "kPanLFOrate",      "kPanLFOdep",        "kDecay2",           "kSize2",            "kTimeLFOtargetPU",
    "kPanLFOtargetPU",  "kQVswitch",         "kQV2InputPU",       "kLevel1",           "kLevel2",
    "kLFOPagePU",       "kPanLFOModePU",     "kSoloPU",           "kSizeSyncPU",       "kSplitGain",
    "kGain2",           "kFilterLFOrate",    "kFilterLFOdep",     "kFilterLFOModePU",  "kFilterLFOtargetPU",
    "kFilter1Spread",   "kFilter2Spread",    "kFilter2RoutePU",   "kFilter2ModePU",    "kLatency",
    "kPan1",            "kPan2",             "kTimeLFOpol",       "kPanLFOoffpol",     "kFilterLFOoffpol",
    "kTimeLFOsyncPU",   "kPanLFOsyncPU",     "kFilterLFOsyncPU",  "kTimeLFOsyncScale", "kPanLFOsyncScale",
    "kFilterLFOsyncScale", "kAmpLFOrate",    "kAmpLFOdep",        "kAmpLFOModePU",     "kAmpLFOtargetPU",
    "kAmpLFOsyncScale", "kAmpLFOpol",        "kAmpLFOsyncPU",
};

namespace {

// In all these lists the position is the parameter's value, so reordering entries changes what a
// stored number means. The handlers also compare positions: the delay modes must stay behind the
// two QUOVAN modes for the latency rule.
const std::vector<const char*> kTimeModeTexts = {"QUOVAN I", "QUOVAN II", "DELAY I", "DELAY II",
                                                 "DELAY III", "X-DELAY I", "X-DELAY II"};
// The change handler treats entries 0 and 1 as inside the loop and all later ones as outside.
const std::vector<const char*> kFilterRouteTexts = {"IN+FB", "FEEDBACK", "OUTPUT", "INPUT", "OUTPUT>QV2"};
// LINK replaces entry 0, so 1 to 3 mean the same as in the list above.
const std::vector<const char*> kFilter2RouteTexts = {"LINK", "FEEDBACK", "OUTPUT", "INPUT"};
// The first two are the one-pole modes, in which P2 is a high-pass; from the third on P2 is
// resonance. The cutoff prefixes in FilterCutoff follow this order too.
const std::vector<const char*> kFilterModeTexts = {"6db HP/LP", "18db HP/LP", "24db LP", "24db HP",
                                                   "24db BP", "24db NOTCH", "24db PEAK"};
// LINK comes before the whole filter 1 list, so each mode is one higher here and the handler
// subtracts 1.
const std::vector<const char*> kFilter2ModeTexts = {"LINK", "6db HP/LP", "18db HP/LP", "24db LP",
                                                    "24db HP", "24db BP", "24db NOTCH", "24db PEAK"};
const std::vector<const char*> kWaveTexts = {"ALTERNATE", "SINUS", "RAMP UP", "RAMP DOWN", "PULSE"};
// The same as the list above without PULSE at the end, so the shared shapes keep their numbers.
const std::vector<const char*> kTimeWaveTexts = {"ALTERNATE", "SINUS", "RAMP UP", "RAMP DOWN"};
const std::vector<const char*> kTargetTexts = {"OFF", "QV 1", "QV 2", "QV 1+2", "QV 1+2 X"};
const std::vector<const char*> kFilterTargetTexts = {"OFF", "QV 1", "QV 2", "QV 1+2", "QV 1 X", "QV 2 X", "QV 1+2 X"};
const std::vector<const char*> kAmpTargetTexts = {"OFF",       "QV 1 OUT", "QV 2 OUT",  "QV 1+2 OUT", "QV 1+2 X OUT",
                                                  "QV 1 IN",   "QV 2 IN",  "QV 1+2 IN", "QV 1+2 X IN"};
const std::vector<const char*> kPolarityTexts = {"NORMAL", "INVERT", "POSITIVE", "NEGATIVE"};
// A separate two-entry list: the handler translates its values to kPolNormal and kPolInvert, where
// the other oscillators pass theirs straight to setPol.
const std::vector<const char*> kAmpPolarityTexts = {"POSITIVE", "NEGATIVE"};
const std::vector<const char*> kSyncModeTexts = {"HZ", "STRAIGHT", "DOTTED", "TRIPLET"};
const std::vector<const char*> kSizeSyncTexts = {"1/4", "2/4", "4/4", "STRAIGHT", "DOTTED", "TRIPLET", "MSECONDS"};
const std::vector<const char*> kQVPageTexts = {"QV1", "QV2"};
// Must keep the oscillator order used by kDepthParam, which is indexed by the page.
const std::vector<const char*> kLFOPageTexts = {"TIME", "PAN", "FILTER", "LEVEL"};
const std::vector<const char*> kQV2InputTexts = {"OFF", "INPUT", "QV1", "QV1/M+IN", "QV1/ST+IN"};

}  // namespace

// Takes the number of values from the list, so value v always has the text texts[v]. The nine
// amplitude targets, for example, give values 0 to 8, and the default must lie in that range.
void RUZERUvodo::InitPUEnums(int paramIdx, const char* name, const std::vector<const char*>& texts,
                             int defaultValue) {
  IParam* p = GetParam(paramIdx);
  p->InitEnum(name, defaultValue, static_cast<int>(texts.size()), "", "");
  for (int v = 0; v < static_cast<int>(texts.size()); ++v) p->SetDisplayText(v, texts[v]);
}

// Expects the parameter objects to exist already, since the pointers are used without a check.
// Ranges set here are what the scaling in the change handler is built around, so a new limit also
// changes the reach of the engine value.
void RUZERUvodo::SetParams() {
  auto dbl = [this](int idx, const char* name, double def, double min, double max, double step, const char* label,
                    double shape = 1.0) {
    IParam* p = GetParam(idx);
    p->InitDouble(name, def, min, max, step, label, "", 1.0);
    // The parameter is set up with shape 1.0, and only a call that names another shape replaces it
    // afterwards.
    if (shape != 1.0) p->SetShape(shape);
  };
  auto integer = [this](int idx, const char* name, int def, int min, int max) {
    GetParam(idx)->InitInt(name, def, min, max, "", "");
  };

  dbl(kGain, "Gain", 0.0, -30.0, 12.0, 0.1, "dB", 1.1);
  dbl(kFilter1P1, "F1 P1", 40.0, 0.0, 100.0, 0.1, "%");
  dbl(kFilter1P2, "F1 P2", 5.0, 0.0, 100.0, 1.0, "%");
  // The time oscillator goes up to 1000 Hz and has a stronger shape; the other three stop at 20
  // Hz.
  dbl(kLFOrate, "T-Mod Rate", 1.0, 0.01, 1000.0, 0.01, "Hz", 5.0);
  dbl(kLFOdep, "T-Mod Depth", 40.0, 0.0, 100.0, 0.1, "%");
  dbl(kDecay, "Decay", 65.0, 0.0, 100.0, 0.1, "%");
  dbl(kMix, "Mix", 65.0, 0.0, 100.0, 0.1, "%");
  dbl(kSize, "Size", 50.0, 10.0, 100.0, 1.0, "%", 1.15);
  InitPUEnums(kFilter1RoutePU, "Filter1 Route", kFilterRouteTexts, kRouteInFb);
  InitPUEnums(kFilter1ModePU, "Filter1 Mode", kFilterModeTexts, kMode6dbHpLp);
  InitPUEnums(kTimeModePU, "Time Mode", kTimeModeTexts, kTimeQuovan1);
  integer(kOutSwapPU, "Out Swap", 0, 0, 1);
  InitPUEnums(kTimeLFOModePU, "T-LFO Wave", kTimeWaveTexts, kWaveAlternate);
  dbl(kFilter2P1, "F2 P1", 40.0, 0.0, 100.0, 1.0, "%");
  dbl(kFilter2P2, "F2 P2", 5.0, 0.0, 100.0, 1.0, "%");
  dbl(kPanLFOrate, "P-Mod Rate", 1.0, 0.01, 20.0, 0.01, "Hz", 3.0);
  dbl(kPanLFOdep, "P-Mod Depth", 40.0, 0.0, 100.0, 0.1, "%");
  dbl(kDecay2, "Decay2", 65.0, 0.0, 100.0, 0.1, "%");
  // The lower limit of 10 % keeps the second size at 1.5 times mSRRatio or more.
  dbl(kSize2, "Size2", 50.0, 10.0, 100.0, 1.0, "%", 1.15);
  InitPUEnums(kTimeLFOtargetPU, "T-LFO Targets", kTargetTexts, kTargetOff);
  InitPUEnums(kPanLFOtargetPU, "P-LFO Targets", kTargetTexts, kTargetOff);
  InitPUEnums(kQVswitch, "QV Page", kQVPageTexts, kQVPage1);
  InitPUEnums(kQV2InputPU, "QV2 Input", kQV2InputTexts, kQV2InOff);
  dbl(kLevel1, "QV1-Level", 100.0, 0.0, 100.0, 0.1, "%");
  dbl(kLevel2, "QV2-Level", 0.0, 0.0, 100.0, 0.1, "%");
  InitPUEnums(kLFOPagePU, "LFO Page", kLFOPageTexts, kLFOPageTime);
  InitPUEnums(kPanLFOModePU, "P-LFO Wave", kWaveTexts, kWaveSinus);
  integer(kSoloPU, "Solo", 0, 0, 1);
  InitPUEnums(kSizeSyncPU, "Size Sync", kSizeSyncTexts, kSizeSync1_4);
  integer(kSplitGain, "Split Gain", 0, 0, 1);
  dbl(kGain2, "Gain2", 0.0, -30.0, 12.0, 0.1, "dB", 1.1);
  dbl(kFilterLFOrate, "F-Mod Rate", 0.25, 0.01, 20.0, 0.01, "Hz", 3.0);
  dbl(kFilterLFOdep, "F-Mod Depth", 40.0, 0.0, 100.0, 0.1, "%");
  InitPUEnums(kFilterLFOModePU, "F-LFO Wave", kWaveTexts, kWaveSinus);
  InitPUEnums(kFilterLFOtargetPU, "F-LFO Targets", kFilterTargetTexts, kFTargetOff);
  // The handler squares the value with its sign, so this range becomes -0.25 to 0.25, with the
  // finest steps around 0.
  dbl(kFilter1Spread, "F1 Spread", 0.0, -100.0, 100.0, 0.01, "%");
  dbl(kFilter2Spread, "F2 Spread", 0.0, -100.0, 100.0, 0.01, "%");
  // Route and mode both start at LINK, so filter 2 follows filter 1 until one of them is changed.
  InitPUEnums(kFilter2RoutePU, "Filter2 Route", kFilter2RouteTexts, kRouteLink);
  InitPUEnums(kFilter2ModePU, "Filter2 Mode", kFilter2ModeTexts, kModeLink);
  // Has no effect with the default time mode, which comes before kTimeDelay1.
  integer(kLatency, "Latency Correction", 0, 0, 1);
  dbl(kPan1, "Pan 1", 0.0, -100.0, 100.0, 1.0, "%");
  dbl(kPan2, "Pan 2", 0.0, -100.0, 100.0, 1.0, "%");
  InitPUEnums(kTimeLFOpol, "T-LFO Polarity", kPolarityTexts, kPolNormal);
  InitPUEnums(kPanLFOoffpol, "P-LFO Polarity", kPolarityTexts, kPolNormal);
  InitPUEnums(kFilterLFOoffpol, "F-LFO Polarity", kPolarityTexts, kPolNormal);
  // All oscillators start in Hz, so their rate knobs apply and the sync scales below wait until a
  // tempo lock is chosen.
  InitPUEnums(kTimeLFOsyncPU, "T-LFO Sync Mode", kSyncModeTexts, kSyncHz);
  InitPUEnums(kPanLFOsyncPU, "P-LFO Sync Mode", kSyncModeTexts, kSyncHz);
  InitPUEnums(kFilterLFOsyncPU, "F-LFO Sync Mode", kSyncModeTexts, kSyncHz);
  // A note index in whole steps, kept as a double and cut to an integer by the handler. 1 is 16
  // beats per cycle, the default 3 is 4 beats, 5 is one beat and 7 a quarter of a beat.
  dbl(kTimeLFOsyncScale, "T-Mod Sync", 3.0, 1.0, 7.0, 1.0, "");
  dbl(kPanLFOsyncScale, "P-Mod Sync", 3.0, 1.0, 7.0, 1.0, "");
  dbl(kFilterLFOsyncScale, "F-Mod Sync", 3.0, 1.0, 7.0, 1.0, "");
  dbl(kAmpLFOrate, "A-Mod Rate", 0.25, 0.01, 20.0, 0.01, "Hz", 3.0);
  dbl(kAmpLFOdep, "A-Mod Depth", 40.0, 0.0, 100.0, 0.1, "%");
  InitPUEnums(kAmpLFOModePU, "A-LFO Wave", kWaveTexts, kWaveSinus);
  InitPUEnums(kAmpLFOtargetPU, "A-LFO Targets", kAmpTargetTexts, kATargetOff);
  dbl(kAmpLFOsyncScale, "A-Mod Sync", 3.0, 1.0, 7.0, 1.0, "");
  InitPUEnums(kAmpLFOpol, "A-LFO Polarity", kAmpPolarityTexts, kAmpPolPositive);
  InitPUEnums(kAmpLFOsyncPU, "A-LFO Sync Mode", kSyncModeTexts, kSyncHz);
}
