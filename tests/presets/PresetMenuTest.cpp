// The preset menu control: the chosen item as a flat index and folder, the
// single check mark, and a dismissal.
#include <gtest/gtest.h>

#include "presets/IPresetMenu.h"
#include "tests/editor/EditorTestSupport.h"

namespace {

// Root: user title, A, Pads (P1, P2 at flat 2 and 3), B, factory title, C.
// Flat: 0 title, 1 A, 2 P1, 3 P2, 4 B, 5 title, 6 C.
// Or with an empty folder E instead of Pads: flat 0 title, 1 A, 2 B.
class PresetMenuFixture : public ::testing::Test {
protected:
  PresetMenuFixture() {
    g = new IGraphics(&plug, 700, 400);
    menu = new IPresetMenu(&plug, IRECT(430, 297, 660, 310), -1);
    g->AttachControl(menu);
    plug.AttachGraphics(g);
    g->OpenWindow();
  }
  // Builds by hand the model a scan would leave. mFolderFirst and mFolderEnd are flat indices, the
  // end being one past the last file, so {2} and {4} cover P1 and P2. mFolderMenuItem is a
  // position in the root menu instead.
  void FillWithPads() {
    IPopupMenu& root = menu->mMenu;
    root.AddItem("--  User  Presets  --", -1, IPopupMenuItem::kDisabled);
    root.AddItem("A");
    root.AddItem("Pads", &menu->mSubMenus[0]);
    root.AddItem("B");
    root.AddItem("-- Factory Presets --", -1, IPopupMenuItem::kDisabled);
    root.AddItem("C");
    menu->mSubMenus[0].AddItem("P1");
    menu->mSubMenus[0].AddItem("P2");
    menu->mNumFolders = 1;
    menu->mFolderFirst = {2};
    menu->mFolderEnd = {4};
    menu->mFolderMenuItem = {2};
  }
  // First and end are both 2, so the range holds no file, yet E still takes up root item 2.
  void FillWithEmptyFolder() {
    IPopupMenu& root = menu->mMenu;
    root.AddItem("--  User  Presets  --", -1, IPopupMenuItem::kDisabled);
    root.AddItem("A");
    root.AddItem("E", &menu->mSubMenus[0]);
    root.AddItem("B");
    menu->mNumFolders = 1;
    menu->mFolderFirst = {2};
    menu->mFolderEnd = {2};
    menu->mFolderMenuItem = {2};
  }
  // The answer has to be queued before the pop-up opens, since doPopupMenu takes its choice from
  // it. The path holds item texts from the root menu down.
  void Choose(const std::vector<std::string>& path) {
    g->QueueMenuAnswer(path);
    menu->doPopupMenu();
  }
  edtest::FakePlug plug;
  IGraphics* g;
  IPresetMenu* menu;
};

// A root item's flat index is its root position plus the files in the folders above it, less one
// for each such folder's own item. B is root item 3 below Pads: 3 + (4 - 2) - 1 = 4. In a sub-menu
// it is the folder's first index plus the position: P2 gives 2 + 1 = 3.
TEST_F(PresetMenuFixture, ChoicesBecomeFlatIndicesAndFolders) {
  FillWithPads();
  struct Case {
    std::vector<std::string> path;
    int index, folder;
  } cases[] = {
      {{"A"}, 1, -1},
      {{"Pads", "P2"}, 3, 0},
      {{"Pads", "P1"}, 2, 0},
      {{"B"}, 3 + 4 - 1 - 2, -1},
      {{"C"}, 6, -1},
  };
  for (const Case& c : cases) {
    Choose(c.path);
    EXPECT_EQ(menu->mChosenIndex, c.index) << c.path.back();
    EXPECT_EQ(menu->mChosenFolder, c.folder) << c.path.back();
    ASSERT_NE(menu->mChosenMenu, nullptr);
  }
}

TEST_F(PresetMenuFixture, AnEmptyFolderTakesOneRootPlaceAndNoFlatEntry) {
  FillWithEmptyFolder();
  Choose({"B"});
  // B is root item 3; E adds no files and its own item takes one off, which leaves 2.
  EXPECT_EQ(menu->mChosenIndex, 3 + 2 - 1 - 2);
  EXPECT_EQ(menu->mChosenFolder, -1);
}

TEST_F(PresetMenuFixture, OneCheckMarkFollowsTheChoiceAcrossMenus) {
  FillWithPads();
  IPopupMenu& pads = menu->mSubMenus[0];
  Choose({"Pads", "P1"});
  Choose({"Pads", "P2"});
  EXPECT_FALSE(pads.IsItemChecked(0));
  EXPECT_TRUE(pads.IsItemChecked(1));
  Choose({"C"});
  EXPECT_FALSE(pads.IsItemChecked(1));
  // Check marks go by position in the menu, not by flat index: C is root item 5 but flat 6.
  EXPECT_TRUE(menu->mMenu.IsItemChecked(5));
  EXPECT_EQ(menu->mCheckedMenu, &menu->mMenu);
  EXPECT_EQ(menu->mCheckedItem, 5);
}

TEST_F(PresetMenuFixture, ADismissalOnlyForgetsTheChosenMenu) {
  FillWithPads();
  Choose({"Pads", "P2"});
  g->QueueMenuDismiss();
  menu->doPopupMenu();
  // Index and folder still hold the choice of P2, so only the null menu tells a dismissal from a
  // choice.
  EXPECT_EQ(menu->mChosenMenu, nullptr);
  EXPECT_EQ(menu->mChosenIndex, 3);
  EXPECT_EQ(menu->mChosenFolder, 0);
  EXPECT_TRUE(menu->mSubMenus[0].IsItemChecked(1));
  EXPECT_EQ(menu->mCheckedMenu, &menu->mSubMenus[0]);
}

TEST_F(PresetMenuFixture, AStaleCheckPlaceIsClearedWithoutEffect) {
  FillWithPads();
  Choose({"C"});
  menu->mMenu.RemoveItems();  // a rescan that shortened the menu
  menu->mMenu.AddItem("A");
  // The remembered check place is still root item 5, while the menu now has a single item.
  Choose({"A"});
  EXPECT_EQ(menu->mChosenIndex, 0);  // no folder item stands above it
  EXPECT_TRUE(menu->mMenu.IsItemChecked(0));
}

TEST_F(PresetMenuFixture, AFolderCountBeyondTheListsIndexesNothingOutside) {
  FillWithPads();
  menu->mNumFolders = 100000;  // larger than the sub-menus and the lists
  Choose({"Pads", "P2"});
  EXPECT_EQ(menu->mChosenIndex, 3);
  menu->mFolderFirst.clear();
  Choose({"Pads", "P1"});
  EXPECT_EQ(menu->mChosenFolder, 0);
  // With no first index on record the folder counts from 0, so P1 at position 0 gives 0.
  EXPECT_EQ(menu->mChosenIndex, 0);
  menu->mFolderEnd.clear();
  Choose({"B"});
  // Without its range Pads corrects nothing, and B keeps its plain root position 3 instead of 4.
  EXPECT_EQ(menu->mChosenIndex, 3);
}

TEST_F(PresetMenuFixture, DrawsNothing) {
  EXPECT_TRUE(menu->Draw(g));
  EXPECT_EQ(menu->ParamIdx(), -1);
  // Even when built with parameter index 3, the control reports none.
  IPresetMenu bound(&plug, IRECT(0, 0, 1, 1), 3);
  EXPECT_EQ(bound.ParamIdx(), -1);
}

}  // namespace
