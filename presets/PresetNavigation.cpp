// Stepping through the flat preset index, the preset menu's choice, the check
// mark, and the activation of a read preset: at once when the audio is idle,
// otherwise by the render thread at the bottom of its fade-out.
#include <cstdio>
#include <ctime>

#include "plugin/RUZERUvodo.h"
#include "presets/IPresetMenu.h"
#include "presets/PresetNames.h"

// Works on flat indices, where entry 0 and mFactoryTitleIndex are titles to step over. A negative
// direction goes back, zero or positive goes forward. With the factory title at 5 and 8 entries, 6
// steps back to 4, 1 wraps back to 7, and 7 wraps forward to mFirstPresetIndex.
int RUZERUvodo::SteppedPresetIndex(int direction) const {
  if (direction < 0) {
    int i = mCurrentPreset - 1;
    if (i == mFactoryTitleIndex) i = mCurrentPreset - 2;
    if (i < 1) {
      i = mNumPresets - 1;
      // With no factory presets listed, their title is the last entry, so the wrap has to land one
      // before it.
      if (i == mFactoryTitleIndex) i = mNumPresets - 2;
    }
    return i;
  }
  int i = mCurrentPreset + 1;
  if (i == mFactoryTitleIndex) i = mCurrentPreset + 2;
  if (i >= mNumPresets) i = mFirstPresetIndex;
  return i;
}

void RUZERUvodo::DecPreset() {
  mCurrentPreset = SteppedPresetIndex(-1);
  SetMenuCheck();
}

void RUZERUvodo::IncPreset() {
  mCurrentPreset = SteppedPresetIndex(1);
  SetMenuCheck();
}

bool RUZERUvodo::LoadCurrentPreset() {
  const double t = static_cast<double>(std::clock());
  // ReadPreset returns the pending flag, so this is also true when the read failed but an earlier
  // preset is still waiting.
  const bool read = ReadPreset(mCurrentPreset, mCurrentFolder);
  if (read && AudioIdle(t)) {
    RequestClearBuffers();
    ActivatePreset();
  }
  return read;
}

bool RUZERUvodo::SetMenuCheck() {
  // ReadPreset builds the path from this folder, so it must match the index before the load.
  mCurrentFolder = FindPresetDir(mCurrentPreset);
  const bool read = LoadCurrentPreset();
  // A failed read lists the folders again: place the mark by the new lists.
  mCurrentFolder = FindPresetDir(mCurrentPreset);
  if (!mPresetMenu) return read;
  IPopupMenu* menu = &mPresetMenu->mMenu;
  int item = mCurrentPreset;
  if (mCurrentFolder >= 0) {
    menu = &mPresetMenu->mSubMenus[mCurrentFolder];
    item = mCurrentPreset - mFolderFirst[mCurrentFolder];
  } else {
    // In the root menu a folder takes one item, however many flat indices it covers. With a folder
    // over 1 to 3 (end 4), preset 5 is item 5 - (4 - 1 - 1) = 3. An empty folder has end equal to
    // first and so adds one.
    for (size_t d = 0; d < mFolderEnd.size(); ++d)
      if (mFolderEnd[d] <= mCurrentPreset) item -= mFolderEnd[d] - mFolderFirst[d] - 1;
  }
  // The old mark may sit in a different menu from the new one, so it is cleared through its own
  // menu.
  if (mPresetMenu->mCheckedMenu) mPresetMenu->mCheckedMenu->CheckItem(mPresetMenu->mCheckedItem, false);
  mPresetMenu->mCheckedMenu = menu;
  menu->CheckItemAlone(item);
  mPresetMenu->mCheckedItem = item;
  mPresetMenu->mChosenIndex = mCurrentPreset;
  mPresetMenu->mChosenFolder = mCurrentFolder;
  return read;
}

void RUZERUvodo::DoPresetMenu() {
  if (!mPresetMenu) return;
  mPresetMenu->doPopupMenu();
  // Dismissed: nothing is read again, edits since the last choice stay.
  if (!mPresetMenu->mChosenMenu) return;
  mCurrentPreset = mPresetMenu->mChosenIndex;
  mCurrentFolder = mPresetMenu->mChosenFolder;
  LoadCurrentPreset();
}

bool RUZERUvodo::ActivatePreset(bool renderThread) {
  if (renderThread) {
    // The render thread does not wait for the lock: false means this call activated nothing and
    // left the pending flag alone.
    if (!TryLock()) return false;
  } else {
    Lock();
  }
  // The other thread may have activated it in the meantime.
  if (mPresetPending) {
    mPresetName.Set(mPendingPresetName);
    EditorShowPresetName(mPresetName.Get());
    EditorPresetNameRedrawAgain();
    OnParamReset();
    RedrawParamControls();
    mPresetPending = false;
  }
  Unlock();
  return true;
}

// ---- the entry's preset calls ----

bool RUZERUvodo::GetPresetStatus(RuzPresetStatus* pStatus) {
  std::snprintf(pStatus->root, sizeof pStatus->root, "%s", mPresetRoot.c_str());
  pStatus->numEntries = mNumPresets;
  pStatus->current = mCurrentPreset;
  pStatus->pending = mPresetPending ? 1 : 0;
  // The render thread can replace the name in ActivatePreset, so it is copied under the lock.
  Lock();
  std::snprintf(pStatus->name, sizeof pStatus->name, "%s", mPresetName.Get());
  Unlock();
  return true;
}

bool RUZERUvodo::GetPresetEntry(int index, RuzPresetEntry* pEntry) {
  if (index < 0 || index >= static_cast<int>(mPresetFiles.size())) return false;
  if (index == 0 || index == mFactoryTitleIndex) {
    pEntry->kind = kRuzPresetTitle;
    pEntry->folder = -1;
    std::snprintf(pEntry->name, sizeof pEntry->name, "%s",
                  index == 0 ? "--  User  Presets  --" : "-- Factory Presets --");
    return true;
  }
  pEntry->kind = index > mFactoryTitleIndex ? kRuzPresetFactory : kRuzPresetUser;
  pEntry->folder = FindPresetDir(index);
  // An entry directly in a tree has folder -1 and leaves folderName unwritten.
  if (pEntry->folder >= 0)
    std::snprintf(pEntry->folderName, sizeof pEntry->folderName, "%s", mPresetFolders[pEntry->folder].c_str());
  std::snprintf(pEntry->name, sizeof pEntry->name, "%s",
                presetnames::WithoutExtension(mPresetFiles[index]).c_str());
  return true;
}

bool RUZERUvodo::ChoosePreset(int index) {
  mCurrentPreset = index;
  return SetMenuCheck();
}

bool RUZERUvodo::StepPreset(int direction) {
  mCurrentPreset = SteppedPresetIndex(direction);
  return SetMenuCheck();
}

bool RUZERUvodo::SavePresetToPath(const char* path) { return SavePresetAs(path); }

// ReadPreset and SavePresetAs clear both strings first, so these describe the latest attempt only.
bool RUZERUvodo::GetPresetFailure(RuzPresetFailure* pFailure) {
  std::snprintf(pFailure->path, sizeof pFailure->path, "%s", mPresetFailurePath.c_str());
  std::snprintf(pFailure->reason, sizeof pFailure->reason, "%s", mPresetFailureReason.c_str());
  return true;
}
