// The plug-in's editor layout: the surface with its background, bitmaps and
// 104 controls in their stacking order.
#include <string>

#include "editor/RUZERUvodo_ctrls.h"
#include "framework/graphics/IGraphics.h"
#include "plugin/RUZERUvodo.h"
#include "presets/IPresetMenu.h"

namespace {

constexpr int kEditorW = 722, kEditorH = 324;
constexpr const char* kImg = "Resources/img/";

}  // namespace

void RUZERUvodo::MakeGUI() {
  IGraphics* g = new IGraphicsMac(this, kEditorW, kEditorH, 0);
  g->SetBundleID(GetInstanceInfo().mBundleID.c_str());
  g->AttachBackground(101, "Resources/img/bg.png");

  auto load = [g](int id, const char* name, int frames) {
    return g->LoadIBitmap(id, (std::string(kImg) + name + ".png").c_str(), frames);
  };
  IBitmap blu72 = load(102, "blu72", 51);
  IBitmap blu72b = load(123, "blu72b", 51);
  IBitmap blu56 = load(117, "blu56", 51);
  IBitmap red56 = load(104, "red56", 51);
  IBitmap green56 = load(137, "green56", 51);
  IBitmap white56 = load(125, "white56", 51);
  IBitmap bigknob = load(105, "bigknob", 101);
  IBitmap bigknob2 = load(122, "bigknob2", 101);
  IBitmap yel56 = load(103, "yel56", 51);
  IBitmap filter1Route = load(109, "filter1_route", 5);
  IBitmap filter2Route = load(138, "filter2_route", 4);
  IBitmap timeMode = load(108, "time_mode", 7);
  IBitmap filter1Mode = load(110, "filter1_mode", 7);
  IBitmap filter2Mode = load(139, "filter2_mode", 8);
  IBitmap outSwap = load(111, "out_swap", 2);
  IBitmap qv2Input = load(129, "qv2_input", 5);
  IBitmap lfoPage = load(121, "LFOPage", 4);
  IBitmap lfoWave1 = load(112, "LFOWave1", 4);
  IBitmap lfoWave2 = load(113, "LFOWave2", 5);
  IBitmap panLFOTarget = load(126, "pan_lfo_target", 5);
  IBitmap filterLFOTarget = load(135, "filter_lfo_target", 7);
  IBitmap ampLFOTarget = load(136, "amp_lfo_target", 9);
  IBitmap saveHilite = load(120, "save_hilite", 2);
  IBitmap arrowLeft = load(118, "arrow_left", 2);
  IBitmap arrowRight = load(119, "arrow_right", 2);
  IBitmap vu = load(107, "VU", 200);
  IBitmap soloSwitch = load(106, "solo_switch", 2);
  IBitmap sizeSync = load(131, "sizesync", 7);
  IBitmap sizeSyncNA = load(132, "sizesyncNA", 1);
  IBitmap led = load(134, "LED", 11);
  IBitmap split = load(133, "split", 2);
  IBitmap labelLP = load(141, "LP", 1);
  IBitmap labelHP = load(142, "HP", 1);
  IBitmap labelCF = load(143, "CF", 1);
  IBitmap labelQ = load(144, "Q", 1);
  IBitmap latency = load(145, "latency", 2);
  IBitmap spread = load(140, "spread", 31);
  IBitmap lfoRateMode = load(148, "lfo_rate_mode", 4);
  IBitmap lfoPol = load(146, "lfo_pol", 4);
  IBitmap lfoPol2 = load(147, "lfo_pol2", 2);
  IBitmap ledYel = load(149, "LEDyel", 31);
  IBitmap ledBlu = load(150, "LEDblu", 31);
  IBitmap ledRed = load(151, "LEDred", 31);
  IBitmap ledGreen = load(152, "LEDgreen", 31);
  IBitmap qvPage = load(128, "QVPage", 2);
  IBitmap labelHilight = load(114, "label_hilight", 2);

  auto knob = [this](IRECT r, int param, IBitmap& bmp, EDirection dir = kVertical) {
    return new IKnobMultiControlNoText(this, r, param, &bmp, &mLastTouchedParam, dir);
  };
  auto popup = [this](int x, int y, int param, IBitmap& bmp) { return new IParamPopupMenu(this, x, y, param, &bmp); };
  auto remote = [this](IParamPopupMenu* p) { return new IInvPURemote(this, *p->GetRECT(), p); };
  auto image = [this](int x, int y, IBitmap& bmp, int param = -1) {
    return new IBitmapControl(this, x, y, param, &bmp, IChannelBlend::kBlendNone);
  };
  auto button = [this](int x, int y, IBitmap& bmp, void (RUZERUvodo::*method)()) {
    return new IVoidContactControl<RUZERUvodo>(this, x, y, &bmp, this, method);
  };

  // Shown on every page, attached as they are made.
  g->AttachControl(knob(IRECT(427, 91, 483, 157), kMix, blu56));
  g->AttachControl(new ISwitchControl(this, 514, 87, kOutSwapPU, &outSwap));
  g->AttachControl(new ISwitchControl(this, 38, 16, kSoloPU, &soloSwitch));
  g->AttachControl(new ISwitchControl(this, 119, 88, kSplitGain, &split));

  // Line pages: line 1 and line 2 at the same places.
  const IRECT gainR(36, 92, 108, 174), sizeR(36, 193, 108, 275), decayR(181, 110, 325, 254),
      levelR(352, 91, 408, 157), p1R(427, 188, 483, 254), p2R(352, 188, 408, 254), panR(386, 156, 476, 176),
      spreadR(386, 253, 476, 273);
  mGainKnob = knob(gainR, kGain, blu72);
  mGain2Knob = knob(gainR, kGain2, blu72b);
  mSizeKnob = knob(sizeR, kSize, blu72);
  mSize2Knob = knob(sizeR, kSize2, blu72b);
  mDecayKnob = knob(decayR, kDecay, bigknob);
  mDecay2Knob = knob(decayR, kDecay2, bigknob2);
  mQV1LevelKnob = knob(levelR, kLevel1, blu56);
  mQV2LevelKnob = knob(levelR, kLevel2, white56);
  mF1P1Knob = knob(p1R, kFilter1P1, red56);
  mF2P1Knob = knob(p1R, kFilter2P1, white56);
  mF1P2Knob = knob(p2R, kFilter1P2, red56);
  mF2P2Knob = knob(p2R, kFilter2P2, white56);
  mPan1Knob = knob(panR, kPan1, spread, kHorizontal);
  mPan2Knob = knob(panR, kPan2, spread, kHorizontal);
  mF1SpreadKnob = knob(spreadR, kFilter1Spread, spread, kHorizontal);
  mF2SpreadKnob = knob(spreadR, kFilter2Spread, spread, kHorizontal);

  // Oscillator pages: the same places on each page, in the page's colour.
  const IRECT rateR(187, 14, 243, 80), depthR(257, 14, 313, 80);
  mTModRateKnob = knob(rateR, kLFOrate, yel56);
  mTModSyncKnob = knob(rateR, kTimeLFOsyncScale, yel56);
  mTModDepthKnob = knob(depthR, kLFOdep, yel56);
  mPModRateKnob = knob(rateR, kPanLFOrate, blu56);
  mPModSyncKnob = knob(rateR, kPanLFOsyncScale, blu56);
  mPModDepthKnob = knob(depthR, kPanLFOdep, blu56);
  mFModRateKnob = knob(rateR, kFilterLFOrate, red56);
  mFModSyncKnob = knob(rateR, kFilterLFOsyncScale, red56);
  mFModDepthKnob = knob(depthR, kFilterLFOdep, red56);
  mAModRateKnob = knob(rateR, kAmpLFOrate, green56);
  mAModSyncKnob = knob(rateR, kAmpLFOsyncScale, green56);
  mAModDepthKnob = knob(depthR, kAmpLFOdep, green56);

  mTLFOSyncModeMenu = popup(135, 21, kTimeLFOsyncPU, lfoRateMode);
  mPLFOSyncModeMenu = popup(135, 21, kPanLFOsyncPU, lfoRateMode);
  mFLFOSyncModeMenu = popup(135, 21, kFilterLFOsyncPU, lfoRateMode);
  mALFOSyncModeMenu = popup(135, 21, kAmpLFOsyncPU, lfoRateMode);
  mTLFOPolarityMenu = popup(135, 42, kTimeLFOpol, lfoPol);
  mPLFOPolarityMenu = popup(135, 42, kPanLFOoffpol, lfoPol);
  mFLFOPolarityMenu = popup(135, 42, kFilterLFOoffpol, lfoPol);
  mALFOPolarityMenu = popup(135, 42, kAmpLFOpol, lfoPol2);
  mTLFOWaveMenu = popup(327, 21, kTimeLFOModePU, lfoWave1);
  mPLFOWaveMenu = popup(327, 21, kPanLFOModePU, lfoWave2);
  mFLFOWaveMenu = popup(327, 21, kFilterLFOModePU, lfoWave2);
  mALFOWaveMenu = popup(327, 21, kAmpLFOModePU, lfoWave2);
  mTLFOTargetsMenu = popup(327, 42, kTimeLFOtargetPU, panLFOTarget);
  mPLFOTargetsMenu = popup(327, 42, kPanLFOtargetPU, panLFOTarget);
  mFLFOTargetsMenu = popup(327, 42, kFilterLFOtargetPU, filterLFOTarget);
  mALFOTargetsMenu = popup(327, 42, kAmpLFOtargetPU, ampLFOTarget);
  mTLFOSyncModeRemote = remote(mTLFOSyncModeMenu);
  mPLFOSyncModeRemote = remote(mPLFOSyncModeMenu);
  mFLFOSyncModeRemote = remote(mFLFOSyncModeMenu);
  mALFOSyncModeRemote = remote(mALFOSyncModeMenu);
  mTLFOPolarityRemote = remote(mTLFOPolarityMenu);
  mPLFOPolarityRemote = remote(mPLFOPolarityMenu);
  mFLFOPolarityRemote = remote(mFLFOPolarityMenu);
  mALFOPolarityRemote = remote(mALFOPolarityMenu);
  mTLFOWaveRemote = remote(mTLFOWaveMenu);
  mPLFOWaveRemote = remote(mPLFOWaveMenu);
  mFLFOWaveRemote = remote(mFLFOWaveMenu);
  mALFOWaveRemote = remote(mALFOWaveMenu);
  mTLFOTargetsRemote = remote(mTLFOTargetsMenu);
  mPLFOTargetsRemote = remote(mPLFOTargetsMenu);
  mFLFOTargetsRemote = remote(mFLFOTargetsMenu);
  mALFOTargetsRemote = remote(mALFOTargetsMenu);
  mLFOLEDT = image(242, 64, ledYel);
  mLFOLEDP = image(242, 64, ledBlu);
  mLFOLEDF = image(242, 64, ledRed);
  mLFOLEDA = image(242, 64, ledGreen);

  // The six main pop-ups, each with its remote.
  IParamPopupMenu* timeModeMenu = popup(514, 33, kTimeModePU, timeMode);
  IParamPopupMenu* qv2InputMenu = popup(514, 142, kQV2InputPU, qv2Input);
  IParamPopupMenu* f1RouteMenu = popup(515, 197, kFilter1RoutePU, filter1Route);
  IParamPopupMenu* f2RouteMenu = popup(558, 197, kFilter2RoutePU, filter2Route);
  IParamPopupMenu* f1ModeMenu = popup(515, 251, kFilter1ModePU, filter1Mode);
  IParamPopupMenu* f2ModeMenu = popup(558, 251, kFilter2ModePU, filter2Mode);

  mQVPageTabs = new ISwitchFramesControl(this, 75, 33, kQVswitch, &qvPage, false, IChannelBlend::kBlendNone);
  mLFOPageTabs = new ISwitchFramesControl(this, 420, 20, kLFOPagePU, &lfoPage, false, IChannelBlend::kBlendNone);
  mQVPageStepButton = button(38, 50, split, &RUZERUvodo::StepQVpage);
  mLFOPageStepButton = button(382, 47, split, &RUZERUvodo::StepLFOpage);
  IVoidContactControl<RUZERUvodo>* killButton = button(118, 250, soloSwitch, &RUZERUvodo::Kill);
  mInfoButton = button(601, 232, labelHilight, &RUZERUvodo::OpenInfo);
  mMeterL = image(639, 40, vu);
  mMeterR = image(658, 40, vu);
  mLevelLED = image(125, 148, led);

  // The size-sync place: four controls at one point.
  mLatencyCorrectionSwitch = new ISwitchControl(this, 123, 192, kLatency, &latency);
  mSizeSyncNA = image(123, 192, sizeSyncNA);
  mSizeSyncDisplay = image(123, 192, sizeSync, kSizeSyncPU);
  mSizeSyncMenu = popup(123, 192, kSizeSyncPU, sizeSync);

  mLabelLP = image(443, 243, labelLP);
  mLabelCF = image(443, 243, labelCF);
  mLabelHP = image(364, 242, labelHP);
  mLabelQ = image(364, 242, labelQ);

  // The bottom bar: value display and preset bar.
  const int top = 297 - mTextYOffset;
  const IRECT presetR(430, top, 660, 310);
  const IColor textColor(160, 255, 255, 255);
  IText textStyle(mTextSize, &textColor, "Arial", IText::kStyleBold, IText::kAlignCenter, 0, IText::kQualityDefault);
  mPresetMenu = new IPresetMenu(this, presetR, -1);
  mPresetNameText = new ITextControl(this, presetR, &textStyle, mPresetName.Get());
  mPresetMenuButton = new IVoidInvContactControl<RUZERUvodo>(this, presetR, this, &RUZERUvodo::DoPresetMenu);
  mValueText = new ITextControl(this, IRECT(135, top, 390, 310), &textStyle, "");
  mSaveButton = button(400, 296, saveHilite, &RUZERUvodo::SavePreset);
  mPrevPresetButton = button(659, 296, arrowLeft, &RUZERUvodo::DecPreset);
  mNextPresetButton = button(679, 296, arrowRight, &RUZERUvodo::IncPreset);

  // The stack, bottom up: the drawing order, and read backwards the order in
  // which a click finds its control. Remotes lie above every pop-up and the
  // preset menu button above the whole preset bar.
  IControl* const stack[] = {
      mLatencyCorrectionSwitch, mSizeSyncNA, mSizeSyncDisplay,
      mLFOPageStepButton, mQVPageTabs, mLFOPageTabs,
      mLevelLED, mMeterL, mMeterR,
      mInfoButton, mPresetNameText, mValueText,
      mNextPresetButton, mPrevPresetButton, mSaveButton, killButton, mQVPageStepButton,
      mLFOLEDA, mLFOLEDF, mLFOLEDP, mLFOLEDT,
      mAModDepthKnob, mAModSyncKnob, mAModRateKnob, mFModDepthKnob, mFModSyncKnob, mFModRateKnob,
      mPModDepthKnob, mPModSyncKnob, mPModRateKnob, mTModDepthKnob, mTModSyncKnob, mTModRateKnob,
      mDecay2Knob, mDecayKnob, mF2SpreadKnob, mF1SpreadKnob, mQV2LevelKnob, mQV1LevelKnob,
      mPan1Knob, mPan2Knob, mSize2Knob, mSizeKnob, mGain2Knob, mGainKnob,
      mLabelLP, mLabelHP, mLabelCF, mLabelQ,
      mF2P2Knob, mF2P1Knob, mF1P2Knob, mF1P1Knob,
      mTLFOWaveMenu, mPLFOWaveMenu, mFLFOWaveMenu, mALFOWaveMenu,
      mTLFOSyncModeMenu, mFLFOSyncModeMenu, mALFOSyncModeMenu, mTLFOPolarityMenu, mPLFOPolarityMenu,
      mTLFOTargetsMenu, mFLFOPolarityMenu, mALFOPolarityMenu, mPLFOTargetsMenu, mPLFOSyncModeMenu,
      mFLFOTargetsMenu, mALFOTargetsMenu,
      mPresetMenu, mSizeSyncMenu,
      timeModeMenu, qv2InputMenu, f1RouteMenu, f2RouteMenu, f1ModeMenu, f2ModeMenu,
      mPresetMenuButton,
      remote(timeModeMenu), remote(qv2InputMenu), remote(f1RouteMenu), remote(f2RouteMenu), remote(f1ModeMenu),
      remote(f2ModeMenu),
      mTLFOPolarityRemote, mPLFOPolarityRemote, mFLFOPolarityRemote, mALFOPolarityRemote,
      mTLFOSyncModeRemote, mPLFOSyncModeRemote, mFLFOSyncModeRemote, mALFOSyncModeRemote,
      mALFOTargetsRemote, mFLFOTargetsRemote, mPLFOTargetsRemote, mTLFOTargetsRemote,
      mTLFOWaveRemote, mPLFOWaveRemote, mFLFOWaveRemote, mALFOWaveRemote,
  };
  static_assert(sizeof stack / sizeof stack[0] == 100, "100 controls above the first four");
  for (IControl* c : stack) g->AttachControl(c);

  // Every bound control takes its parameter's default, which the knobs keep
  // for the double-click. Nothing is attached after this: host threads walk
  // the list without a lock.
  AttachGraphics(g);
}
