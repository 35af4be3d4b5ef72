#pragma once
// A private Application Support folder per test, with helpers to lay out the
// user and factory preset trees and open plug-in instances on them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/IGraphics.h"
#include "presets/IPresetMenu.h"
#include "tests/plugin/PlugHarness.h"

namespace ruztest {

// A preset file in the writer's layout: the given value texts by parameter
// index, "0.000000" for every other parameter.
std::string PresetText(const std::vector<std::pair<int, std::string>>& valueTexts);

class PresetTree : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Paths below the preset root ("User Presets/Pads/P1.txt").
  std::filesystem::path Root() const { return mRoot; }
  void File(const std::string& rel, const std::string& content);
  void Preset(const std::string& rel) { File(rel, PresetText({})); }
  void Folder(const std::string& rel);
  // The names of a folder in the order the file system lists them.
  std::vector<std::string> Listing(const std::string& rel) const;

  // A plug-in on this tree (its editor, preset menu included, is built but
  // no window is open).
  std::unique_ptr<Plug> Open();
  // The same with the editor's window open, for the menu and the save panel.
  IGraphics& OpenWindow(Plug& p);

  std::filesystem::path mDir, mRoot;
};

}  // namespace ruztest
