#pragma once
// The control that owns the preset menu: a root menu with the tree titles,
// the presets and one item per sub-folder, and a sub-menu per sub-folder.
// The scan fills it; it shows the menu at its rectangle, keeps the single
// check mark and turns the chosen item back into a flat preset index and a
// folder number. It draws nothing (the name is a separate text control).
// Main thread only.
#include <vector>

#include "framework/graphics/IControl.h"
#include "framework/graphics/IPopupMenu.h"

class IPresetMenu : public IControl {
public:
  static constexpr int kMaxFolders = 128;

  // Bound to no parameter whatever paramIdx says.
  IPresetMenu(IPlugBase* pPlug, IRECT rect, int paramIdx = -1);
  ~IPresetMenu() override;

  bool Draw(IGraphics*) override { return true; }

  // Shows the menu and records the choice; a dismissal only clears mChosenMenu.
  void doPopupMenu();

  int mChosenFolder = -1;  // folder of the last choice, -1 for the root menu
  int mChosenIndex = 0;    // flat index of the last choice or the current preset
  int mNumFolders = 0;     // sub-menus 0 .. mNumFolders - 1 are in use
  IPopupMenu mMenu;
  IPopupMenu mSubMenus[kMaxFolders];
  IPopupMenu* mChosenMenu = nullptr;  // null after a dismissal
  IPopupMenu* mCheckedMenu = &mMenu;  // the menu that holds the check mark
  std::vector<int> mFolderFirst, mFolderEnd, mFolderMenuItem;  // copies taken by the scan
  int mCheckedItem = 0;

  // The choice's place as a flat index: `item` of `chosen`, which is the root
  // menu or one of the sub-menus. Sets mChosenFolder.
  int FlatIndexOf(const IPopupMenu* chosen, int item);
};
