// The scan of the preset trees into the flat index, the folder ranges and the
// menu model. Expected orders come from the test's own listing of each
// folder: nothing is sorted.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/presets/PresetTree.h"

namespace {

using ruztest::PresetTree;

std::vector<std::string> MenuTexts(const IPopupMenu& m) {
  std::vector<std::string> texts;
  for (int i = 0; i < m.GetNItems(); ++i) texts.push_back(m.GetItemText(i));
  return texts;
}

bool IsPresetName(const std::string& n) {
  const size_t dot = n.rfind('.');
  return n.compare(dot == std::string::npos ? 0 : dot + 1, 3, "txt") == 0;
}

using PresetScan = PresetTree;

TEST_F(PresetScan, BothTreesMissing) {
  auto p = Open();
  EXPECT_EQ((*p)->mPresetFiles, (std::vector<std::string>{"title", "title"}));
  EXPECT_EQ((*p)->mNumPresets, 2);
  EXPECT_EQ((*p)->mFactoryTitleIndex, 1);
  EXPECT_EQ((*p)->mFirstPresetIndex, 2);
  const IPopupMenu& root = (*p)->mPresetMenu->mMenu;
  ASSERT_EQ(MenuTexts(root), (std::vector<std::string>{"--  User  Presets  --", "-- Factory Presets --"}));
  EXPECT_FALSE(root.GetItem(0)->GetEnabled());
  EXPECT_FALSE(root.GetItem(1)->GetEnabled());
  EXPECT_EQ((*p)->mPresetMenu->mNumFolders, 0);
  // It made nothing on disk.
  EXPECT_FALSE(std::filesystem::exists(Root()));
}

// A user tree with files and a sub-folder, met in listing order; the flat
// index, the folder range, the root position and the menus follow that order.
TEST_F(PresetScan, FlatIndexFollowsTheListing) {
  Preset("User Presets/A.txt");
  Preset("User Presets/B.txt");
  Preset("User Presets/Pads/P1.txt");
  Preset("User Presets/Pads/P2.txt");
  Folder("Factory Presets");
  auto p = Open();
  std::vector<std::string> files{"title"}, rootMenu{"--  User  Presets  --"};
  int first = -1, end = -1, item = -1;
  for (const std::string& name : Listing("User Presets")) {
    if (name == "Pads") {
      item = static_cast<int>(rootMenu.size());
      rootMenu.push_back("Pads");
      first = static_cast<int>(files.size());
      for (const std::string& inner : Listing("User Presets/Pads")) files.push_back(inner);
      end = static_cast<int>(files.size());
    } else {
      files.push_back(name);
      rootMenu.push_back(name.substr(0, 1));
    }
  }
  files.push_back("title");
  rootMenu.push_back("-- Factory Presets --");
  EXPECT_EQ((*p)->mPresetFiles, files);
  EXPECT_EQ((*p)->mNumPresets, 6);
  EXPECT_EQ((*p)->mFactoryTitleIndex, 5);
  EXPECT_EQ((*p)->mFirstPresetIndex, 1);
  EXPECT_EQ((*p)->mFolderFirst, std::vector<int>{first});
  EXPECT_EQ((*p)->mFolderEnd, std::vector<int>{end});
  EXPECT_EQ((*p)->mFolderMenuItem, std::vector<int>{item});
  const IPresetMenu& menu = *(*p)->mPresetMenu;
  EXPECT_EQ(MenuTexts(menu.mMenu), rootMenu);
  EXPECT_EQ(menu.mMenu.GetItem(item)->GetSubmenu(), &menu.mSubMenus[0]);
  EXPECT_EQ(menu.mSubMenus[0].GetNItems(), 2);
  EXPECT_EQ(menu.mFolderFirst, (*p)->mFolderFirst);
  EXPECT_EQ(menu.mNumFolders, 1);
  for (int i = first; i < end; ++i) EXPECT_EQ((*p)->FindPresetDir(i), 0);
  EXPECT_EQ((*p)->FindPresetDir(end == 6 ? 1 : end), -1);
}

// Which entries are presets, and the names they show.
TEST_F(PresetScan, ExtensionsNamesAndEntryTypes) {
  for (const char* n : {"Warm.txt", "Warm2.txtx", "Warm3.TXT", "Warm4.tx", "txtfile", "Big.Room.txt", ".DS_Store",
                        "Other.wav"})
    Preset(std::string("User Presets/") + n);
  Folder("User Presets/Sub/Deeper");
  Preset("User Presets/Sub/Deeper/Hidden.txt");
  Folder("User Presets/Sub/x.txt");
  Preset("User Presets/Sub/In.txt");
  Folder("User Presets/Empty");
  ASSERT_EQ(::symlink((Root() / "User Presets/Warm.txt").c_str(), (Root() / "User Presets/Link.txt").c_str()), 0);
  auto p = Open();
  std::vector<std::string> files;
  for (size_t i = 1; i < (*p)->mPresetFiles.size() - 1; ++i) files.push_back((*p)->mPresetFiles[i]);
  std::vector<std::string> expected;
  for (const std::string& name : Listing("User Presets")) {
    if (name == "Sub") expected.push_back("In.txt");
    else if (IsPresetName(name) && name != "Link.txt") expected.push_back(name);
  }
  EXPECT_EQ(files, expected);
  EXPECT_EQ(expected.size(), 5u);  // Warm, Warm2, txtfile, Big.Room, In
  const auto root = MenuTexts((*p)->mPresetMenu->mMenu);
  EXPECT_NE(std::find(root.begin(), root.end(), "Big.Room"), root.end());
  EXPECT_NE(std::find(root.begin(), root.end(), "Warm2"), root.end());
  EXPECT_NE(std::find(root.begin(), root.end(), "txtfile"), root.end());
  // The empty folder: an item with an empty sub-menu and an empty range.
  const int empty = (*p)->mPresetFolders[0] == "Empty" ? 0 : 1;
  EXPECT_EQ((*p)->mFolderFirst[empty], (*p)->mFolderEnd[empty]);
  EXPECT_EQ((*p)->mPresetMenu->mSubMenus[empty].GetNItems(), 0);
  EXPECT_EQ((*p)->mPresetMenu->mNumFolders, 2);
}

// Factory sub-folders continue the user tree's folder numbers.
TEST_F(PresetScan, FolderNumbersRunOnAcrossTrees) {
  Preset("User Presets/U1/a.txt");
  Preset("User Presets/U2/b.txt");
  Preset("Factory Presets/F1/c.txt");
  auto p = Open();
  ASSERT_EQ((*p)->mPresetFolders.size(), 3u);
  EXPECT_EQ((*p)->mPresetFolders[2], "F1");
  EXPECT_EQ((*p)->FindPresetDir((*p)->mFactoryTitleIndex + 1), 2);
  EXPECT_EQ((*p)->mPresetMenu->mSubMenus[2].GetNItems(), 1);
  EXPECT_EQ((*p)->mPresetMenu->mSubMenus[2].GetItemText(0), std::string("c"));
}

// 130 sub-folders: the first 128 listed are kept, each with its own sub-menu;
// the count is the folders kept.
TEST_F(PresetScan, AtMost128Folders) {
  for (int i = 0; i < 130; ++i) Preset("User Presets/F" + std::to_string(i) + "/p.txt");
  auto p = Open();
  EXPECT_EQ((*p)->mPresetFolders.size(), 128u);
  EXPECT_EQ((*p)->mPresetMenu->mNumFolders, 128);
  EXPECT_EQ((*p)->mNumPresets, 128 + 2);
  const std::vector<std::string> listed = Listing("User Presets");
  EXPECT_EQ((*p)->mPresetFolders.back(), listed[127]);
  EXPECT_EQ((*p)->mPresetMenu->mSubMenus[127].GetNItems(), 1);
}

// No Application Support folder: no root, nothing listed, read or saved.
TEST_F(PresetScan, NoRoot) {
  File("blocker", "");
  ::setenv("RUZERUVODO_APP_SUPPORT", (Root() / "blocker").c_str(), 1);
  auto p = Open();
  EXPECT_EQ((*p)->mPresetRoot, "");
  EXPECT_EQ((*p)->mNumPresets, 2);
  EXPECT_FALSE((*p)->ReadPreset(1, -1));
  EXPECT_FALSE((*p)->SavePresetAs((mDir / "x.txt").c_str()));
  EXPECT_FALSE(std::filesystem::exists(mDir / "x.txt"));
}

}  // namespace
