#include "presets/IPresetMenu.h"

#include <algorithm>

#include "framework/graphics/IGraphics.h"

IPresetMenu::IPresetMenu(IPlugBase* pPlug, IRECT rect, int /*paramIdx*/) : IControl(pPlug, rect, -1) {}

IPresetMenu::~IPresetMenu() {
  // The sub-menus are members; the root's items only point at them.
  mMenu.RemoveItems();
  for (IPopupMenu& m : mSubMenus) m.RemoveItems();
}

void IPresetMenu::doPopupMenu() {
  IGraphics* g = GetGUI();
  IPopupMenu* chosen = g ? g->CreateIPopupMenu(&mMenu, &mRECT) : nullptr;
  mChosenMenu = chosen;
  if (!chosen) return;

  if (mCheckedMenu) mCheckedMenu->CheckItem(mCheckedItem, false);
  mCheckedMenu = chosen;
  const int item = chosen->GetChosenItemIdx();
  mCheckedItem = item;
  chosen->CheckItemAlone(item);
  mChosenIndex = FlatIndexOf(chosen, item);
}

int IPresetMenu::FlatIndexOf(const IPopupMenu* chosen, int item) {
  // Whatever mNumFolders says, never look past the sub-menus or the lists.
  const int folders = std::clamp(mNumFolders, 0, kMaxFolders);
  mChosenFolder = -1;
  for (int f = 0; f < folders; ++f)
    if (chosen == &mSubMenus[f]) mChosenFolder = f;

  if (mChosenFolder >= 0) {
    if (mChosenFolder < static_cast<int>(mFolderFirst.size())) return item + mFolderFirst[mChosenFolder];
    return item;
  }

  // Every folder item above the chosen one stands for its folder's presets in
  // one root position: add the shift of the last such folder.
  const int listed = static_cast<int>(std::min(mFolderMenuItem.size(), mFolderEnd.size()));
  int k = -1;
  for (int j = 0; j < listed; ++j)
    if (mFolderMenuItem[j] < item) ++k;
  if (k >= 0) return item + mFolderEnd[k] - 1 - mFolderMenuItem[k];
  return item;
}
