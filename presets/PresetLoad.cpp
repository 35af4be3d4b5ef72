// Reading a preset file into the parameters and saving the current values as
// a preset file. Both run on the main thread without the plug-in lock; the
// values, the pending flag, the name they go with and the fade request are
// written together under the lock, after the file has been parsed.
#include <filesystem>

#include "plugin/RUZERUvodo.h"
#include "presets/PresetFile.h"
#include "presets/PresetNames.h"

#include "framework/graphics/IGraphics.h"

bool RUZERUvodo::ReadPreset(int index, int folder) {
  mPresetFailurePath.clear();
  mPresetFailureReason.clear();
  if (index < 1 || index >= static_cast<int>(mPresetFiles.size()) || index == mFactoryTitleIndex)
    return mPresetPending;
  const std::string path = PresetPath(index, folder);
  std::string bytes;
  if (path.empty() || !presetfile::ReadFile(path, bytes, &mPresetFailureReason)) {
    mPresetFailurePath = path;
    // Gone since the last scan: list again. A preset read earlier and still
    // waiting for the audio stays pending, so its values do reach the engine.
    mNumPresets = ScanPresets();
    return mPresetPending;
  }
  presetfile::Slot slots[kNumParams];
  if (!presetfile::Parse(bytes.data(), bytes.size(), slots, kNumParams)) {
    mPresetFailurePath = path;
    mPresetFailureReason = std::string("not a preset file: it does not begin with ") + presetfile::kMagicWord;
    return mPresetPending;
  }
  const std::string name = presetnames::WithoutExtension(mPresetFiles[index]);
  ApplyPresetSlots(slots, name.c_str());
  return mPresetPending;
}

void RUZERUvodo::ApplyPresetSlots(const presetfile::Slot* slots, const char* name) {
  Lock();
  for (int i = 0; i < kNumParams; ++i) {
    IParam* param = GetParam(i);
    if (slots[i].kind != presetfile::Slot::kNumber) {
      param->SetToDefault();
      continue;
    }
    double v = slots[i].value;
    if (v < param->GetMin()) v = param->GetMin();
    if (v > param->GetMax()) v = param->GetMax();
    param->Set(v);
  }
  presetnames::CutName(name, mPendingPresetName, kPresetNameBytes);
  InformHostOfParamChange(0, GetParam(0)->GetNormalized());
  mPresetPending = true;
  RaiseFadeOut();
  Unlock();
}

void RUZERUvodo::SavePreset() {
  WDL_String file("NewPreset");
  WDL_String folder(mUserPresetDir.c_str());
  // No editor window: the panel cannot open, as if it was cancelled.
  if (IGraphics* g = GetGUI(); g && !mPresetRoot.empty()) g->PromptForFile(&file, kFileSave, &folder, "txt");
  else file.Set("");
  if (file.GetLength() > 0) SavePresetAs(file.Get());
  EditorSaveButtonRedrawAgain();
}

bool RUZERUvodo::SavePresetAs(const char* path) {
  mPresetFailurePath.clear();
  mPresetFailureReason.clear();
  if (mPresetRoot.empty() || !path || !*path) return false;
  const std::string fullPath = path;
  const size_t sep = fullPath.rfind(mPathSeparator);
  const std::string fileName = sep == std::string::npos ? fullPath : fullPath.substr(sep + mPathSeparator.size());
  const std::string shown = presetnames::WithoutExtension(fileName);
  mPresetFailurePath = fullPath;
  // ".txt" alone would be a hidden file listed, and made current, with no name.
  if (shown.empty()) {
    mPresetFailureReason = "the preset name is empty";
    return false;
  }
  double values[kNumParams];
  for (int i = 0; i < kNumParams; ++i) {
    const IParam* param = GetParam(i);
    values[i] = param ? param->Value() : 0.0;
  }
  if (!presetfile::WriteFileAtomically(path, presetfile::Format(kParamKeys, values, kNumParams),
                                       &mPresetFailureReason))
    return false;
  mPresetFailurePath.clear();
  EditorShowPresetName(shown.c_str());
  EditorPresetNameRedrawAgain();
  mNumPresets = ScanPresets();

  // The saved file itself, not another preset of the same file name.
  for (int k = mNumPresets - 1; k >= mFirstPresetIndex; --k) {
    const std::string listed = PresetPath(k, FindPresetDir(k));
    std::error_code ec;
    if (!listed.empty() && std::filesystem::equivalent(listed, fullPath, ec)) {
      mCurrentPreset = k;
      SetMenuCheck();
      return true;
    }
  }
  // Saved outside the preset trees: nothing to select; the name is the saved one.
  char name[kPresetNameBytes + 1];
  presetnames::CutName(shown.c_str(), name, kPresetNameBytes);
  Lock();
  mPresetName.Set(name);
  Unlock();
  EditorShowPresetName(name);
  return true;
}
