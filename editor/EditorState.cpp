// The change handler's editor steps: which controls are shown, the filter
// labels, the Size Sync display, the Size knob's stepping, the indicators,
// the value line and the preset name.
#include "editor/RUZERUvodo_ctrls.h"
#include "framework/graphics/IGraphics.h"
#include "plugin/RUZERUvodo.h"

namespace {

void Show(IControl* c, bool shown) {
  if (c) c->Hide(!shown);
}

}  // namespace

// The editor steps of the change handler. They run under the plug-in lock on
// whatever thread changed the parameter and only store flags, values and
// texts in the controls; each rule is applied on every run, changed or not.

void RUZERUvodo::EditorLinePage() {
  const bool two = mQVPage != 0;
  // Line 1's knob, then line 2's at the same place, pair by pair.
  const struct { IControl* c; bool line2; } knobs[] = {
      {mSizeKnob, false},     {mSize2Knob, true},     {mDecayKnob, false},    {mDecay2Knob, true},
      {mF1P1Knob, false},     {mF1P2Knob, false},     {mF2P1Knob, true},      {mF2P2Knob, true},
      {mF1SpreadKnob, false}, {mF2SpreadKnob, true},  {mQV1LevelKnob, false}, {mQV2LevelKnob, true},
      {mPan1Knob, false},     {mPan2Knob, true},
  };
  for (const auto& k : knobs) Show(k.c, k.line2 == two);
  const bool delay = mTimeMode >= kTimeDelay1;
  Show(mSizeSyncDisplay, !two && delay);
  Show(mSizeSyncNA, !delay);
  Show(mSizeSyncMenu, !two && delay);
  Show(mLatencyCorrectionSwitch, two && delay);
  EditorGainKnobs();
  EditorFilterLabels();
}

void RUZERUvodo::EditorSizeSyncPlace() {
  const bool two = mQVPage != 0, delay = mTimeMode >= kTimeDelay1;
  Show(mSizeSyncDisplay, !two && delay);
  Show(mSizeSyncNA, !delay);
  Show(mLatencyCorrectionSwitch, two && delay);
  Show(mSizeSyncMenu, !two && delay);
}

void RUZERUvodo::EditorGainKnobs() {
  const bool split = mQVPage != 0 && mSplitGain != 0;
  Show(mGainKnob, !split);
  Show(mGain2Knob, split);
}

void RUZERUvodo::EditorFilterLabels() {
  const int mode = mQVPage != 0 ? mF2ModeEff : mF1Mode;
  const bool onePole = mode <= kMode18dbHpLp;
  Show(mLabelLP, onePole);
  Show(mLabelHP, onePole);
  Show(mLabelCF, !onePole);
  Show(mLabelQ, !onePole);
}

void RUZERUvodo::EditorLFOPage() {
  const int page = mLFOPage;
  struct Page {
    IControl *rate, *sync, *depth;
    IControl* rest[9];  // targets, polarity, sync-mode and wave pop-ups, their remotes, the LED
  };
  const Page pages[4] = {
      {mTModRateKnob, mTModSyncKnob, mTModDepthKnob,
       {mTLFOTargetsMenu, mTLFOPolarityMenu, mTLFOSyncModeMenu, mTLFOWaveMenu, mTLFOTargetsRemote,
        mTLFOPolarityRemote, mTLFOSyncModeRemote, mTLFOWaveRemote, mLFOLEDT}},
      {mPModRateKnob, mPModSyncKnob, mPModDepthKnob,
       {mPLFOTargetsMenu, mPLFOPolarityMenu, mPLFOSyncModeMenu, mPLFOWaveMenu, mPLFOTargetsRemote,
        mPLFOPolarityRemote, mPLFOSyncModeRemote, mPLFOWaveRemote, mLFOLEDP}},
      {mFModRateKnob, mFModSyncKnob, mFModDepthKnob,
       {mFLFOTargetsMenu, mFLFOPolarityMenu, mFLFOSyncModeMenu, mFLFOWaveMenu, mFLFOTargetsRemote,
        mFLFOPolarityRemote, mFLFOSyncModeRemote, mFLFOWaveRemote, mLFOLEDF}},
      {mAModRateKnob, mAModSyncKnob, mAModDepthKnob,
       {mALFOTargetsMenu, mALFOPolarityMenu, mALFOSyncModeMenu, mALFOWaveMenu, mALFOTargetsRemote,
        mALFOPolarityRemote, mALFOSyncModeRemote, mALFOWaveRemote, mLFOLEDA}},
  };
  for (int k = 0; k < 4; ++k) {
    const bool on = page == k, locked = mLFOSyncMode[k] != kSyncHz;
    Show(pages[k].rate, on && !locked);
    Show(pages[k].sync, on && locked);
    Show(pages[k].depth, on);
  }
  for (int k = 0; k < 4; ++k)
    for (IControl* c : pages[k].rest) Show(c, page == k);
}

void RUZERUvodo::EditorSizeSyncDisplay(int value) {
  // The pop-up's choice does not reach the display, the other control of the parameter, by itself.
  if (mSizeSyncDisplay) mSizeSyncDisplay->SetValueFromPlug(value / 6.0);
}

void RUZERUvodo::EditorSizeKnobRedraw() {
  if (mSizeKnob) mSizeKnob->Redraw();
}

void RUZERUvodo::EditorSizeKnobSteps(double steps, double exponent) {
  // A new stepping draws another frame for the same value: the knob must be
  // redrawn, which the redraw flag alone does not ask for.
  if (mSizeKnob && mSizeKnob->SetSteps(steps, exponent)) mSizeKnob->SetDirty(false);
}

// Render thread: stores the value and marks the control; no allocation, lock or wait.
void RUZERUvodo::EditorSetIndicator(IBitmapControl* control, double value) {
  if (control) control->SetValueFromPlug(value);
}

// The text control's own lock hands the text to the drawing, which never reads the plug-in's buffers.
void RUZERUvodo::EditorShowValueText(const char* text) {
  if (mValueText) mValueText->SetTextFromPlug(text);
}

void RUZERUvodo::EditorShowPresetName(const char* text) {
  if (mPresetNameText) mPresetNameText->SetTextFromPlug(text);
}

// After the save panel, whose modal wait keeps the button drawn pressed, the
// button is drawn released once more.
void RUZERUvodo::EditorSaveButtonRedrawAgain() {
  if (mSaveButton) mSaveButton->Redraw();
}

void RUZERUvodo::EditorPresetNameRedrawAgain() {
  if (!mPresetNameText) return;
  mPresetNameText->SetDirty(true);
  mPresetNameText->Redraw();
}
