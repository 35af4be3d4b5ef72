#pragma once
// The pop-up menu model: an ordered list of items, each with a text, flags
// (1 disabled, 4 checked) and an optional sub-menu it opens, and the index of
// the item chosen when the menu was last shown. A menu owns its items; a
// sub-menu belongs to whoever made it.
#include <string>
#include <vector>

class IPopupMenu;

class IPopupMenuItem {
public:
  enum Flags { kNoFlags = 0, kDisabled = 1 << 0, kTitle = 1 << 1, kChecked = 1 << 2, kSeparator = 1 << 3 };

  explicit IPopupMenuItem(const char* text, int flags = kNoFlags) : mText(text ? text : ""), mFlags(flags) {}
  IPopupMenuItem(const char* text, IPopupMenu* pSubMenu) : mText(text ? text : ""), mSubmenu(pSubMenu) {}

  const char* GetText() const { return mText.c_str(); }
  void SetText(const char* text) { mText = text ? text : ""; }
  int GetFlags() const { return mFlags; }
  bool GetEnabled() const { return !(mFlags & kDisabled); }
  bool GetChecked() const { return (mFlags & kChecked) != 0; }
  bool GetIsTitle() const { return (mFlags & kTitle) != 0; }
  bool GetIsSeparator() const { return (mFlags & kSeparator) != 0; }
  IPopupMenu* GetSubmenu() const { return mSubmenu; }
  void SetSubmenu(IPopupMenu* pSubMenu) { mSubmenu = pSubMenu; }
  void SetEnabled(bool state) { SetFlag(kDisabled, !state); }
  void SetChecked(bool state) { SetFlag(kChecked, state); }
  void SetTitle(bool state) { SetFlag(kTitle, state); }

private:
  void SetFlag(int flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }
  std::string mText;
  IPopupMenu* mSubmenu = nullptr;  // not owned
  int mFlags = kNoFlags;
};

class IPopupMenu {
public:
  IPopupMenu() = default;
  ~IPopupMenu();
  IPopupMenu(const IPopupMenu&) = delete;
  IPopupMenu& operator=(const IPopupMenu&) = delete;

  // Takes ownership of the item; index -1 (or past the end) appends.
  IPopupMenuItem* AddItem(IPopupMenuItem* pItem, int index = -1);
  IPopupMenuItem* AddItem(const char* text, int index = -1, int flags = IPopupMenuItem::kNoFlags);
  IPopupMenuItem* AddItem(const char* text, IPopupMenu* pSubMenu, int index = -1);
  IPopupMenuItem* AddSeparator(int index = -1);
  void RemoveItems();  // deletes every item (sub-menus stay with their owners)

  int GetNItems() const { return static_cast<int>(mItems.size()); }
  IPopupMenuItem* GetItem(int index) const;  // null outside the menu
  const char* GetItemText(int index) const;  // "" outside the menu

  void SetChosenItemIdx(int index) { mChosenItemIdx = index; }
  int GetChosenItemIdx() const { return mChosenItemIdx; }

  // Sets or clears one item's check mark; false for a position outside the menu.
  bool CheckItem(int index, bool state);
  // Checks the item and clears every other mark of this menu.
  void CheckItemAlone(int index);
  bool IsItemChecked(int index) const;

private:
  std::vector<IPopupMenuItem*> mItems;
  int mChosenItemIdx = -1;
};
