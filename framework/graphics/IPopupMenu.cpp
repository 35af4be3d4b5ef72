/*
 * Implements the menu's item list as a vector of raw pointers that it deletes itself. The text,
 * sub-menu and separator overloads each build an item and hand it to the pointer overload, the
 * single place where the list grows. Lookups by position go through GetItem, whose null result the
 * callers turn into a harmless default.
 */
#include "framework/graphics/IPopupMenu.h"

IPopupMenu::~IPopupMenu() { RemoveItems(); }

IPopupMenuItem* IPopupMenu::AddItem(IPopupMenuItem* pItem, int index) {
  if (!pItem) return nullptr;
  // With three items, index 1 inserts before the second, while 3 or -1 appends.
  if (index < 0 || index >= GetNItems()) mItems.push_back(pItem);
  else mItems.insert(mItems.begin() + index, pItem);
  return pItem;
}

IPopupMenuItem* IPopupMenu::AddItem(const char* text, int index, int flags) {
  return AddItem(new IPopupMenuItem(text, flags), index);
}

IPopupMenuItem* IPopupMenu::AddItem(const char* text, IPopupMenu* pSubMenu, int index) {
  return AddItem(new IPopupMenuItem(text, pSubMenu), index);
}

IPopupMenuItem* IPopupMenu::AddSeparator(int index) {
  return AddItem(new IPopupMenuItem("", IPopupMenuItem::kSeparator | IPopupMenuItem::kDisabled), index);
}

void IPopupMenu::RemoveItems() {
  for (IPopupMenuItem* item : mItems) delete item;
  mItems.clear();
}

IPopupMenuItem* IPopupMenu::GetItem(int index) const {
  return (index >= 0 && index < GetNItems()) ? mItems[static_cast<size_t>(index)] : nullptr;
}

const char* IPopupMenu::GetItemText(int index) const {
  IPopupMenuItem* item = GetItem(index);
  return item ? item->GetText() : "";
}

bool IPopupMenu::CheckItem(int index, bool state) {
  IPopupMenuItem* item = GetItem(index);
  if (!item) return false;
  item->SetChecked(state);
  return true;
}

void IPopupMenu::CheckItemAlone(int index) {
  // An index outside the menu matches no item, so it clears every mark.
  for (int i = 0; i < GetNItems(); ++i) mItems[static_cast<size_t>(i)]->SetChecked(i == index);
}

bool IPopupMenu::IsItemChecked(int index) const {
  IPopupMenuItem* item = GetItem(index);
  return item && item->GetChecked();
}
