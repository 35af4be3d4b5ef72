#pragma once
// The plug-in object: one per opened instance. It holds the whole engine (its
// QuovanEngine base), the plug-in's own text and preset state, and plain,
// non-owning pointers to the editor's controls (owned by the editor surface).
#include <string>
#include <vector>

#include "engine/QuovanEngine.h"
#include "framework/IPlugBase.h"
#include "framework/ITimeInfo.h"
#include "framework/WDL_String.h"
#include "plugin/Params.h"

namespace presetfile {
struct Slot;
}
class ITextControl;
class IParamPopupMenu;
class IPresetMenu;
class IKnobMultiControlNoText;
template <class T> class IVoidContactControl;
template <class T> class IVoidInvContactControl;
class ISwitchFramesControl;
class IInvPURemote;
class IBitmapControl;
class ISwitchControl;

// Version 3.0.1: major in the upper 16 bits, minor in bits 8-15, patch in 0-7.
constexpr int kRUZERUvodoVersion = 0x00030001;
constexpr int kRUZERUvodoUniqueID = RUZ_FOURCC('Z', 'O', 'r', 'u');
constexpr int kRUZERUvodoMfrID = RUZ_FOURCC('R', 'A', 'V', 'u');
constexpr const char* kRUZERUvodoBundleID = "com.vkr-audio.RUZERUvodo";

class RUZERUvodo : public IPlugAU, public QuovanEngine {
public:
  explicit RUZERUvodo(IPlugInstanceInfo instanceInfo);
  ~RUZERUvodo() override;

  void Reset() override;
  void OnParamChange(int paramIdx) override;
  void ProcessDoubleReplacing(double** inputs, double** outputs, int frameCount) override;
  bool SerializeState(ByteChunk* pChunk) override;
  int UnserializeState(ByteChunk* pChunk, int startPos) override;
  bool CompareState(const unsigned char* incomingState, int startPos) override;

  void SetParams();
  void InitPUEnums(int paramIdx, const char* name, const std::vector<const char*>& texts, int defaultValue);
  void MakeGUI();
  void CalcMutes();
  void DoGraphics();

  // Value displays.
  // They build their texts in fixed buffers: the change handler also runs on
  // the render thread. `format` is "%.Nf"; numbers print with a point whatever
  // the process locale.
  void UpdateParamDisplay(int paramIdx, double value, const char* format, const char* prefix, const char* suffix);
  void UpdateSizeDisp();
  void DoSizeSteps(double size);
  void UpdateLFORateDisp(double value, const char* prefix, int syncMode);

  // The editor's buttons, called on the main thread at mouse-up.
  void StepQVpage();
  void StepLFOpage();
  void OpenInfo();

  // ---- presets (presets/) ----
  // Folders, the flat index and the menu model; main thread.
  int ScanPresets();
  int FindPresetDir(int index);
  // The file of a flat entry; "" for a title, an index or folder outside the
  // lists, or when there is no preset root.
  std::string PresetPath(int index, int folder) const;
  // Reads a preset into the parameters and leaves it pending; returns the pending flag.
  bool ReadPreset(int index, int folder);
  // Applies values already parsed from a file, as ReadPreset does after its read.
  // slots: kNumParams of them; name: the preset's name (cut to kPresetNameBytes).
  void ApplyPresetSlots(const presetfile::Slot* slots, const char* name);
  void SavePreset();
  bool SavePresetAs(const char* path);  // the save flow once the panel has answered
  void DecPreset();
  void IncPreset();
  void DoPresetMenu();
  bool SetMenuCheck();  // true when the preset was read
  // Name, change handler, redraw, pending cleared, all under the lock; the
  // render thread only tries the lock (false: busy, try again).
  bool ActivatePreset(bool renderThread = false);

  // The entry's preset calls.
  bool GetPresetStatus(RuzPresetStatus* pStatus) override;
  bool GetPresetEntry(int index, RuzPresetEntry* pEntry) override;
  bool ChoosePreset(int index) override;
  bool StepPreset(int direction) override;
  bool SavePresetToPath(const char* path) override;
  bool GetPresetFailure(RuzPresetFailure* pFailure) override;

  // Whether the last Reset found a usable set-up (rate accepted, buffers made).
  SetupResult LastSetupResult() const { return mLastSetup; }

protected:
  bool ActivatePendingPreset() override;
  void EndOfBlock() override;

private:
  void HandleParam(int paramIdx, double v, int i);
  void FilterCutoff(int line, double v);
  void FilterP2(int line, double v);
  void FilterSpread(int line, double v);
  void SyncScale(int k, int i);
  void SyncMode(int k, int i);
  void ShowValueText(const char* text);

  // Editor steps of the change handler: which controls are shown, the filter
  // labels, the Size Sync display. They act on the editor's controls.
  void EditorLinePage();
  void EditorSizeSyncPlace();
  void EditorGainKnobs();
  void EditorFilterLabels();
  void EditorLFOPage();
  void EditorSizeSyncDisplay(int value);
  void EditorSizeKnobRedraw();
  void EditorSetIndicator(IBitmapControl* control, double value);
  void EditorSizeKnobSteps(double steps, double exponent);
  void EditorShowValueText(const char* text);
  void EditorShowPresetName(const char* text);
  // The preset bar's controls stay dirty for one more redraw pass.
  void EditorSaveButtonRedrawAgain();
  void EditorPresetNameRedrawAgain();
  // Reads the current preset and activates it at once when the audio is idle.
  bool LoadCurrentPreset();
  int SteppedPresetIndex(int direction) const;  // the arrows' next index: 1 next, -1 previous

public:
  // Text of the value display line.
  char mValueTextBuf[30] = {};
  // Written by knob presses on the main thread without the lock, read by the
  // change handler on any thread.
  Relaxed<int> mLastTouchedParam{0};

  int mFileType = 0, mDirType = 0;
  int mTextSize = 0, mTextYOffset = 0;

  std::string mPresetRoot;
  WDL_String mPresetName;
  ITimeInfo mTimeInfo;

  // Preset state.
  static constexpr int kPresetNameBytes = 38;  // longest name shown and stored
  // The name read with the pending values, for their activation.
  char mPendingPresetName[kPresetNameBytes + 1] = {};
  int mCurrentPreset = 0;
  int mCurrentFolder = 0;
  int mNumPresets = 0;
  int mFactoryTitleIndex = 0, mFirstPresetIndex = 0;
  std::vector<std::string> mPresetFiles, mPresetFolders;
  std::vector<int> mFolderFirst, mFolderEnd, mFolderMenuItem;
  std::string mUserPresetDir;
  std::string mPathSeparator;
  // Why the last preset read or save failed, and its file ("" when it did
  // not, or for no nameable reason); main thread.
  std::string mPresetFailurePath, mPresetFailureReason;

  // Editor control pointers, set once by MakeGUI (null while no editor is built).
  ITextControl *mValueText = nullptr, *mPresetNameText = nullptr;
  IParamPopupMenu *mPLFOTargetsMenu = nullptr, *mTLFOTargetsMenu = nullptr, *mSizeSyncMenu = nullptr,
                  *mFLFOTargetsMenu = nullptr, *mALFOTargetsMenu = nullptr, *mTLFOSyncModeMenu = nullptr,
                  *mPLFOSyncModeMenu = nullptr, *mFLFOSyncModeMenu = nullptr, *mALFOSyncModeMenu = nullptr,
                  *mTLFOWaveMenu = nullptr, *mPLFOWaveMenu = nullptr, *mFLFOWaveMenu = nullptr,
                  *mALFOWaveMenu = nullptr, *mTLFOPolarityMenu = nullptr, *mPLFOPolarityMenu = nullptr,
                  *mFLFOPolarityMenu = nullptr, *mALFOPolarityMenu = nullptr;
  IPresetMenu* mPresetMenu = nullptr;
  IKnobMultiControlNoText *mDecayKnob = nullptr, *mDecay2Knob = nullptr, *mTModRateKnob = nullptr,
                          *mTModSyncKnob = nullptr, *mTModDepthKnob = nullptr, *mPModRateKnob = nullptr,
                          *mPModSyncKnob = nullptr, *mPModDepthKnob = nullptr, *mFModRateKnob = nullptr,
                          *mFModSyncKnob = nullptr, *mFModDepthKnob = nullptr, *mAModRateKnob = nullptr,
                          *mAModSyncKnob = nullptr, *mAModDepthKnob = nullptr, *mSizeKnob = nullptr,
                          *mSize2Knob = nullptr, *mQV1LevelKnob = nullptr, *mQV2LevelKnob = nullptr,
                          *mF1P1Knob = nullptr, *mF2P1Knob = nullptr, *mF1P2Knob = nullptr, *mF2P2Knob = nullptr,
                          *mGainKnob = nullptr, *mGain2Knob = nullptr, *mF1SpreadKnob = nullptr,
                          *mF2SpreadKnob = nullptr, *mPan1Knob = nullptr, *mPan2Knob = nullptr;
  IVoidContactControl<RUZERUvodo>*mPrevPresetButton = nullptr, *mSaveButton = nullptr,
                                  *mNextPresetButton = nullptr, *mInfoButton = nullptr,
                                  *mQVPageStepButton = nullptr, *mLFOPageStepButton = nullptr;
  IVoidInvContactControl<RUZERUvodo>* mPresetMenuButton = nullptr;
  ISwitchFramesControl *mLFOPageTabs = nullptr, *mQVPageTabs = nullptr;
  IInvPURemote *mTLFOTargetsRemote = nullptr, *mPLFOTargetsRemote = nullptr, *mFLFOTargetsRemote = nullptr,
               *mALFOTargetsRemote = nullptr, *mTLFOWaveRemote = nullptr, *mPLFOWaveRemote = nullptr,
               *mFLFOWaveRemote = nullptr, *mALFOWaveRemote = nullptr, *mTLFOSyncModeRemote = nullptr,
               *mPLFOSyncModeRemote = nullptr, *mFLFOSyncModeRemote = nullptr, *mALFOSyncModeRemote = nullptr,
               *mTLFOPolarityRemote = nullptr, *mPLFOPolarityRemote = nullptr, *mFLFOPolarityRemote = nullptr,
               *mALFOPolarityRemote = nullptr;
  IBitmapControl *mMeterL = nullptr, *mMeterR = nullptr, *mSizeSyncDisplay = nullptr, *mSizeSyncNA = nullptr,
                 *mLevelLED = nullptr, *mLabelLP = nullptr, *mLabelHP = nullptr, *mLabelCF = nullptr,
                 *mLabelQ = nullptr;
  ISwitchControl* mLatencyCorrectionSwitch = nullptr;
  IBitmapControl *mLFOLEDT = nullptr, *mLFOLEDP = nullptr, *mLFOLEDF = nullptr, *mLFOLEDA = nullptr;

private:
  SetupResult mLastSetup = SetupResult::kOk;
};
