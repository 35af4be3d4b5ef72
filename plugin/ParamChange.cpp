// The parameter-change handler: every change of a value, from the host, the
// editor, a preset or a restored state, ends here and becomes the plain fields
// the engine reads, the engine operations that need the value at once, and the
// fade request of changes that rebuild the delay network.
#include <climits>
#include <cmath>

#include "common/FixedText.h"
#include "plugin/RUZERUvodo.h"

namespace {

// Holds the plug-in's lock for one scope, so every early return releases it. Handlers call
// OnParamChange again while it is held, so the same thread must be able to take the lock more than
// once.
struct PlugLock {
  explicit PlugLock(IPlugBase& plug) : mPlug(plug) { mPlug.Lock(); }
  ~PlugLock() { mPlug.Unlock(); }
  PlugLock(const PlugLock&) = delete;
  PlugLock& operator=(const PlugLock&) = delete;
  IPlugBase& mPlug;
};

// ln(10) / 20, so exp(kDbToGain * dB) equals 10^(dB / 20): -30 dB gives about 0.032 and 12 dB
// about 3.98.
constexpr double kDbToGain = 0.1151292546497;

// Oscillator k (T, P, F, A): its rate, sync-scale and depth parameters and texts.
constexpr int kRateParam[4] = {kLFOrate, kPanLFOrate, kFilterLFOrate, kAmpLFOrate};
constexpr int kSyncScaleParam[4] = {kTimeLFOsyncScale, kPanLFOsyncScale, kFilterLFOsyncScale, kAmpLFOsyncScale};
// Also indexed by the LFO page, so this order must match the page order TIME, PAN, FILTER, LEVEL.
constexpr int kDepthParam[4] = {kLFOdep, kPanLFOdep, kFilterLFOdep, kAmpLFOdep};
const char* const kRatePrefix[4] = {"Time LFO RATE: ", "Pan LFO RATE: ", "Filter LFO RATE: ", "Amp LFO RATE: "};

}  // namespace

// Reads the current value from the parameter itself, so calling it with an index alone replays
// that parameter. The handlers use this to refresh whatever depends on a value they just stored.
// An unknown index is ignored, and a value that is not finite is replaced by the default.
void RUZERUvodo::OnParamChange(int paramIdx) {
  PlugLock lock(*this);
  if (paramIdx < 0 || paramIdx >= kNumParams) return;
  const IParam* param = GetParam(paramIdx);
  if (!param) return;
  double v = param->Value();
  if (!std::isfinite(v)) v = param->GetDefault();
  // Every path stores clamped values; the integer part stays defined regardless.
  const double t = std::trunc(v);
  // Converting a double outside the int range is undefined in C++, so both ends are pinned before
  // the cast.
  const int i = t <= -2147483648.0 ? INT_MIN : (t >= 2147483647.0 ? INT_MAX : static_cast<int>(t));
  HandleParam(paramIdx, v, i);
}

// Runs under the lock taken by OnParamChange. Continuous parameters use v, switches and lists use
// i, the same value cut to an integer. Cases that replay others store their own fields first,
// because the replayed handlers read them.
void RUZERUvodo::HandleParam(int paramIdx, double v, int i) {
  switch (paramIdx) {
    case kGain:
      mGain = std::exp(kDbToGain * v);
      UpdateParamDisplay(kGain, v, "%.1f", "GAIN: ", " dB");
      break;
    case kFilter1P1: FilterCutoff(1, v); break;
    case kFilter1P2: FilterP2(1, v); break;
    case kLFOrate:
    case kPanLFOrate:
    case kFilterLFOrate:
    case kAmpLFOrate: {
      const int k = paramIdx == kLFOrate ? 0 : paramIdx == kPanLFOrate ? 1 : paramIdx == kFilterLFOrate ? 2 : 3;
      // In a tempo-locked mode the rate knob has no effect here; SyncMode replays it when the
      // oscillator returns to Hz.
      if (mLFOSyncMode[k] == kSyncHz) {
        mLFOs[k].setRate(v);
        if (mLastTouchedParam == paramIdx) UpdateLFORateDisp(v, kRatePrefix[k], kSyncHz);
      }
      break;
    }
    case kLFOdep:
      if (mLFOPage == kLFOPageTime) mShownLFODepth = 0.01 * v;
      UpdateParamDisplay(kLFOdep, v, "%.0f", "Time LFO DEPTH: ", " %");
      // Squared for finer control at small depths: 40 % gives 0.12 * 0.12 = 0.0144, 100 % gives
      // 0.09.
      mTModDepth = (0.003 * v) * (0.003 * v);
      CalcTimeLFOdep();
      break;
    case kDecay:
      // Stays just below 1 even at 100 %: sqrt(0.999) + 0.0005 is about 0.9999999. At 0 % it is
      // 0.0005, while DECAY 2 has no offset and reaches 0.
      mDecay1 = std::sqrt(0.00999 * v) + 0.0005;
      UpdateParamDisplay(kDecay, v, "%.0f", "DECAY 1: ", " %");
      break;
    case kMix:
      mWet = 0.01 * v;
      mDry = 1.0 - 0.01 * v;
      if (mLastTouchedParam == kMix) {
        ruz::FixedText<64> text("MIX: ");
        text.AppendFixed(v, 0).Append("% wet  ").AppendFixed(100.0 - v, 0).Append("% dry");
        ShowValueText(text.Get());
      }
      break;
    case kSize:
      UpdateSizeDisp();
      CalcSize();
      break;
    case kFilter1RoutePU: {
      mF1Route = i;
      for (int k = 0; k < 4; ++k) RequestClearFilter(k);
      if (mF2Route == kRouteLink) {
        mF2RouteEff = i;
        RequestClearFilter(4);
        RequestClearFilter(5);
        mFilters[4].mOutsideLoop = (i > 1);
        mFilters[5].mOutsideLoop = (i > 1);
      }
      for (int k = 0; k < 4; ++k) mFilters[k].mOutsideLoop = (i > 1);
      OnParamChange(kFilter1P2);
      OnParamChange(kFilter2P2);
      break;
    }
    case kFilter1ModePU:
      mF1Mode = i;
      for (int k = 0; k < 4; ++k) {
        mFilters[k].mMode = i;
        RequestClearFilter(k);
      }
      // The same knob position means another cutoff in another mode, so P1 is mapped again before
      // the line's cutoffs are set.
      OnParamChange(kFilter1P1);
      // The coefficient of the old mode would otherwise run in the new one
      // until the next control tick (a state-variable value blows up a one-pole).
      SetLineCutoffs(1);
      OnParamChange(kFilter1P2);
      // A linked filter 2 follows by replaying its own mode, which picks up the mF1Mode stored
      // above.
      if (mF2Mode == kModeLink) OnParamChange(kFilter2ModePU);
      EditorFilterLabels();
      break;
    case kTimeModePU: {
      const bool changed = (i != mTimeMode);
      // An unchanged mode is normally skipped. While a fade-out is pending the values are worked
      // out again, but no second fade is requested.
      if (!changed && !FadeOutPending()) break;
      mTimeMode = i;
      EditorSizeSyncPlace();
      UpdateSizeDisp();
      // Latency correction counts only from kTimeDelay1 on. The kLatency case applies the same
      // rule, so either parameter may change first.
      mLatencyCorr = i < kTimeDelay1 ? 0 : static_cast<int>(std::trunc(GetParam(kLatency)->Value()));
      CalcSize();
      // Raised after the new values are stored, so that a rebuild that follows
      // the request always sees them.
      if (changed) RaiseFadeOut();
      break;
    }
    case kOutSwapPU: mOutSwap = i; break;
    case kTimeLFOModePU: mLFOs[0].mShape = i; break;
    case kFilter2P1: FilterCutoff(2, v); break;
    case kFilter2P2: FilterP2(2, v); break;
    case kPanLFOdep:
      if (mLFOPage == kLFOPagePan) mShownLFODepth = 0.01 * v;
      UpdateParamDisplay(kPanLFOdep, v, "%.0f", "Pan LFO DEPTH: ", " %");
      mPModDepth = (0.01 * v) * (0.01 * v);
      break;
    case kDecay2:
      mDecay2 = std::sqrt(0.00999 * v);
      UpdateParamDisplay(kDecay2, v, "%.0f", "DECAY 2: ", " %");
      break;
    case kSize2:
      // The knob range of 10 to 100 % gives 1.5 to 6 times mSRRatio; the default 50 % gives 3.5
      // times.
      mSize2Target = (0.01 * v + 0.2) * 5.0 * mSRRatio;
      UpdateParamDisplay(kSize2, v, "%.0f", "SIZE 2: ", " %");
      break;
    case kTimeLFOtargetPU:
      mLFOTargets[0] = i;
      CalcTimeLFOdep();
      break;
    case kPanLFOtargetPU: mLFOTargets[1] = i; break;
    case kQVswitch:
      mQVPage = i;
      EditorLinePage();
      CalcMutes();
      break;
    case kQV2InputPU: {
      const int old = mQV2Input;
      mQV2Input = i;
      // Only a real change asks for a fade, so replaying the same value stays silent. The new
      // input is stored before the request.
      if (old != i) RaiseFadeOut();
      break;
    }
    case kLevel1:
      mLevel1 = 0.01 * v;
      UpdateParamDisplay(kLevel1, v, "%.0f", "QV-Line 1: ", " %");
      break;
    case kLevel2:
      mLevel2 = 0.01 * v;
      UpdateParamDisplay(kLevel2, v, "%.0f", "QV-Line 2: ", " %");
      break;
    case kLFOPagePU:
      mLFOPage = i;
      // The range check guards the kDepthParam lookup. The shown depth then switches to the
      // oscillator of the chosen page, as the depth cases update it only for the visible page.
      if (i >= 0 && i <= 3) mShownLFODepth = 0.01 * GetParam(kDepthParam[i])->Value();
      EditorLFOPage();
      break;
    case kPanLFOModePU:
      mPLFOWave = i;
      mLFOs[1].mShape = i;
      break;
    case kSoloPU:
      mSolo = i;
      CalcMutes();
      break;
    case kSizeSyncPU: {
      const bool changed = (i != mSizeSyncMode);
      EditorSizeSyncDisplay(i);
      // Only the 4/4 and 2/4 entries give 4 and 2 beats; every other entry sets 1.
      mSizeBeats = i == kSizeSync4_4 ? 4 : (i == kSizeSync2_4 ? 2 : 1);
      EditorSizeKnobRedraw();
      mSizeSyncMode = i;
      UpdateSizeDisp();
      CalcSize();
      if (changed) RaiseFadeOut();
      break;
    }
    case kSplitGain:
      mSplitGain = i;
      EditorGainKnobs();
      break;
    case kGain2:
      mGain2 = std::exp(kDbToGain * v);
      UpdateParamDisplay(kGain2, v, "%.1f", "GAIN 2: ", " dB");
      break;
    case kFilterLFOdep:
      if (mLFOPage == kLFOPageFilter) mShownLFODepth = 0.01 * v;
      UpdateParamDisplay(kFilterLFOdep, v, "%.0f", "Filter LFO DEPTH: ", " %");
      mFModDepth = (0.007 * v) * (0.007 * v);
      break;
    case kFilterLFOModePU:
      mFLFOWave = i;
      mLFOs[2].mShape = i;
      break;
    case kFilterLFOtargetPU:
      mLFOTargets[2] = i;
      // Both cutoffs are replayed once the new target is stored.
      OnParamChange(kFilter1P1);
      OnParamChange(kFilter2P1);
      break;
    case kFilter1Spread:
    case kFilter2Spread: FilterSpread(paramIdx == kFilter1Spread ? 1 : 2, v); break;
    case kFilter2RoutePU: {
      mF2Route = i;
      RequestClearFilter(4);
      RequestClearFilter(5);
      // The route list of filter 2 has LINK in place of entry 0, so its other entries carry the
      // same numbers as those of filter 1 and need no shift.
      const int eff = i != kRouteLink ? i : static_cast<int>(mF1Route);
      mF2RouteEff = eff;
      mFilters[4].mOutsideLoop = (eff > 1);
      mFilters[5].mOutsideLoop = (eff > 1);
      // Replays filter 1's route, which sets a linked filter 2 from the parameter's current value
      // and refreshes both P2 values. That case does not call back here, so the chain ends.
      OnParamChange(kFilter1RoutePU);
      break;
    }
    case kFilter2ModePU: {
      mF2Mode = i;
      // Here LINK is an extra entry at the front, so the others sit one higher than in filter 1's
      // list: 3, "24db LP", becomes mode 2.
      const int eff = i != kModeLink ? i - 1 : static_cast<int>(mF1Mode);
      mF2ModeEff = eff;
      mFilters[4].mMode = eff;
      mFilters[5].mMode = eff;
      RequestClearFilter(4);
      RequestClearFilter(5);
      OnParamChange(kFilter2P1);
      SetLineCutoffs(2);
      OnParamChange(kFilter2P2);
      EditorFilterLabels();
      break;
    }
    case kLatency: mLatencyCorr = mTimeMode >= kTimeDelay1 ? i : 0; break;
    case kPan1:
    case kPan2: {
      const bool one = paramIdx == kPan1;
      if (mLastTouchedParam == paramIdx) {
        ruz::FixedText<64> text(one ? "PAN1: " : "PAN2: ");
        // The text stops at 100 % per side although the gain goes on rising: v = 30 shows 70 % L
        // and 100 % R, while the gains below are 0.7 and 1.3. The two gains always add up to 2.
        text.AppendFixed(std::fmin(100.0 - v, 100.0), 0).Append("% L  ");
        text.AppendFixed(std::fmin(v + 100.0, 100.0), 0).Append("% R");
        ShowValueText(text.Get());
      }
      if (one) {
        mPan1L = 1.0 - 0.01 * v;
        mPan1R = 1.0 + 0.01 * v;
      } else {
        mPan2L = 1.0 - 0.01 * v;
        mPan2R = 1.0 + 0.01 * v;
      }
      break;
    }
    case kTimeLFOpol: mLFOs[0].setPol(i); break;
    case kPanLFOoffpol: mLFOs[1].setPol(i); break;
    case kFilterLFOoffpol: mLFOs[2].setPol(i); break;
    case kTimeLFOsyncPU: SyncMode(0, i); break;
    case kPanLFOsyncPU: SyncMode(1, i); break;
    case kFilterLFOsyncPU: SyncMode(2, i); break;
    case kAmpLFOsyncPU: SyncMode(3, i); break;
    case kTimeLFOsyncScale: SyncScale(0, i); break;
    case kPanLFOsyncScale: SyncScale(1, i); break;
    case kFilterLFOsyncScale: SyncScale(2, i); break;
    case kAmpLFOsyncScale: SyncScale(3, i); break;
    case kAmpLFOdep:
      if (mLFOPage == kLFOPageLevel) mShownLFODepth = 0.01 * v;
      mAModDepth = 0.01 * v;
      UpdateParamDisplay(kAmpLFOdep, v, "%.0f", "Amp LFO DEPTH: ", " %");
      // Offset and depth add up to 1: 40 % gives depth 0.4 and offset 0.6.
      mAModOffset = 1.0 - mAModDepth;
      break;
    case kAmpLFOModePU: mLFOs[3].mShape = i; break;
    case kAmpLFOtargetPU: mLFOTargets[3] = i; break;
    // "POSITIVE" (0) runs the oscillator normal, "NEGATIVE" (1) inverted.
    case kAmpLFOpol: mLFOs[3].setPol(i == kAmpPolNegative ? kPolInvert : kPolNormal); break;
    default: break;
  }
}

// P1 of a filter: the cutoff position, by the line's filter mode.
void RUZERUvodo::FilterCutoff(int line, double v) {
  const int mode = line == 1 ? static_cast<int>(mF1Mode) : static_cast<int>(mF2ModeEff);
  const double b = 0.01 * v;
  double cut;
  // At P1 = 40 the one-pole modes get 1 - 0.4^0.6, about 0.42, the 24 dB low-pass 1 - 0.16 = 0.84,
  // and the others sqrt(0.4), about 0.63. Turning P1 up therefore lowers the cutoff in the first
  // two cases and raises it in the last.
  if (mode <= kMode18dbHpLp) cut = 1.0 - std::pow(b, 0.6);
  else if (mode == kMode24dbLp) cut = 1.0 - b * b;
  else cut = std::sqrt(b);
  if (line == 1) mF1Cut = cut; else mF2Cut = cut;

  const int paramIdx = line == 1 ? kFilter1P1 : kFilter2P1;
  // The cutoff is stored by now; only the text is skipped, so a replay does not overwrite the
  // display of another knob.
  if (mLastTouchedParam != paramIdx) return;
  static const char* const kFreqNames[] = {"LP", "LP", "LP Freq", "HP Freq", "BP Freq", "NT Freq", "PK Freq"};
  ruz::FixedText<32> prefix(line == 1 ? "F1 " : "F2 ");
  prefix.Append(mode >= 0 && mode <= 6 ? kFreqNames[mode] : "LP").Append(": ");
  if (mode <= kMode18dbHpLp) UpdateParamDisplay(paramIdx, 100.0 * b, "%.0f", prefix.Get(), " %");
  else UpdateParamDisplay(paramIdx, std::pow(19950.0, cut) + 50.0, "%.0f", prefix.Get(), " Hz");
}

// P2 of a filter: resonance in the state-variable modes, the high-pass in the one-pole modes.
void RUZERUvodo::FilterP2(int line, double v) {
  const int mode = line == 1 ? static_cast<int>(mF1Mode) : static_cast<int>(mF2ModeEff);
  const int paramIdx = line == 1 ? kFilter1P2 : kFilter2P2;
  if (mode > kMode18dbHpLp) {
    UpdateParamDisplay(paramIdx, v, "%.0f", line == 1 ? "F1 Resonance: " : "F2 Resonance: ", " %");
    // Squared, so the default 5 % gives 0.0025. Each filter of the line also gets the line's decay
    // value.
    const double r = (0.01 * v) * (0.01 * v);
    const double decay = line == 1 ? static_cast<double>(mDecay1) : static_cast<double>(mDecay2);
    const int first = line == 1 ? 0 : 4, last = line == 1 ? 3 : 5;
    for (int k = first; k <= last; ++k) mFilters[k].setRes(r, decay);
    return;
  }
  UpdateParamDisplay(paramIdx, v, "%.0f", line == 1 ? "F1 Hi Pass: " : "F2 Hi Pass: ", " %");
  // Quadratic with a floor: v = 5 gives 0.0005, v = 100 gives 0.2, and below about 2.2 the floor
  // of 0.0001 holds.
  const double hp = std::fmax(0.0001, 2e-05 * v * v);
  if (line == 1) mF1HP = hp;
  else mF2HP = hp;
  SetHighPass(line);
}

// Spread: a signed square; P1 and P2 of the same filter follow at once.
void RUZERUvodo::FilterSpread(int line, double v) {
  UpdateParamDisplay(line == 1 ? kFilter1Spread : kFilter2Spread, v, "%.0f", line == 1 ? "F1 Spread: " : "F2 Spread: ",
                     " %");
  // Multiplying by the absolute value keeps the sign: 50 gives 0.0625, -50 gives -0.0625, and the
  // ends reach plus and minus 0.25.
  const double s = 0.005 * v;
  if (line == 1) mF1Spread = s * std::fabs(s);
  else mF2Spread = s * std::fabs(s);
  OnParamChange(line == 1 ? kFilter1P1 : kFilter2P1);
  OnParamChange(line == 1 ? kFilter1P2 : kFilter2P2);
}

// Tempo lock of oscillator k from its sync scale (note index 1 to 7).
void RUZERUvodo::SyncScale(int k, int n) {
  const int mode = mLFOSyncMode[k];
  // In Hz mode the scale is left alone; SyncMode replays it when a tempo lock is chosen.
  if (mode == kSyncHz) return;
  const double old = mLFOSyncBeats[k];
  // Beats per cycle and Hz per BPM describe the same period, so their product stays 1/60. Index 3
  // gives 4 beats and 0.25 / 60, which is 0.5 Hz at 120 BPM; dotted makes it 6 beats, triplet
  // about 2.67.
  double beats = std::ldexp(1.0, 5 - n);
  double f = std::ldexp(1.0, n - 5) / 60.0;
  if (mode == kSyncDotted) {
    f = f / 1.5;
    beats = beats * 1.5;
  } else if (mode == kSyncTriplet) {
    f = f * 1.5;
    beats = beats / 1.5;
  }
  mLFOSyncBeats[k] = beats;
  mLFOHzPerBpm[k] = f;
  if (mLastTouchedParam == kSyncScaleParam[k])
    UpdateLFORateDisp(GetParam(kSyncScaleParam[k])->Value(), kRatePrefix[k], mode);
  mLFOResync = (beats != old);
  mLFOs[k].setRate(f * mTempo);
}

// The mode is stored first because the rate and scale handlers both test it. Exactly one of them
// is then replayed, so the oscillator gets its speed from the knob that now applies.
void RUZERUvodo::SyncMode(int k, int i) {
  mLFOSyncMode[k] = i;
  OnParamChange(kLFOPagePU);
  // The display line follows the knob that is now visible.
  if (i == kSyncHz) {
    if (mLastTouchedParam == kSyncScaleParam[k]) mLastTouchedParam = kRateParam[k];
    OnParamChange(kRateParam[k]);
  } else {
    if (mLastTouchedParam == kRateParam[k]) mLastTouchedParam = kSyncScaleParam[k];
    OnParamChange(kSyncScaleParam[k]);
  }
}

// Solo keeps the line of the open page and mutes the other; without solo both mutes are 0. It
// depends on both the page and the solo switch, so each of those cases calls it.
void RUZERUvodo::CalcMutes() {
  double m1 = 0.0, m2 = 0.0;
  if (mSolo != 0) {
    if (mQVPage != 0) m1 = 1.0;
    else m2 = 1.0;
  }
  mMute1 = m1;
  mMute2 = m2;
}
