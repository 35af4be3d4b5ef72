/*
 * Gives each test a fresh temporary folder and fills it with preset files and folders. SetUp makes
 * the folder and names it in the environment, so it runs before Open builds a plug-in. File,
 * Folder and Listing take paths relative to mRoot, and TearDown deletes everything below mDir.
 */
#include "tests/presets/PresetTree.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>


namespace ruztest {

std::string PresetText(const std::vector<std::pair<int, std::string>>& valueTexts) {
  std::string text = "RUZERUvodo_Preset 2.0\n";
  for (int i = 0; i < kNumParams; ++i) {
    std::string value;
    // The scan does not stop at a match, so the last of several entries for one index wins.
    for (const auto& [k, v] : valueTexts)
      if (k == i) value = v;
    text += ' ';
    text += kParamKeys[i];
    text += ", ";
    text += value.empty() ? std::string("0.000000") : value;
    text += '\n';
  }
  return text;
}

void PresetTree::SetUp() {
  UseTemporaryAppSupport();
  std::string tmpl = (std::filesystem::temp_directory_path() / "ruz-preset-tests-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  ASSERT_NE(::mkdtemp(buf.data()), nullptr);
  mDir = buf.data();
  ::setenv("RUZERUVODO_APP_SUPPORT", mDir.c_str(), 1);
  // Only the path is set here; File and Folder create the directories on demand.
  mRoot = mDir / "vkr-audio/Quovan+/Presets";
}

void PresetTree::TearDown() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing.
  std::filesystem::remove_all(mDir, ec);
}

void PresetTree::File(const std::string& rel, const std::string& content) {
  const std::filesystem::path p = mRoot / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

void PresetTree::Folder(const std::string& rel) { std::filesystem::create_directories(mRoot / rel); }

std::vector<std::string> PresetTree::Listing(const std::string& rel) const {
  std::vector<std::string> names;
  if (DIR* d = ::opendir((mRoot / rel).c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

std::unique_ptr<Plug> PresetTree::Open() {
  auto p = std::make_unique<Plug>();
  EXPECT_NE((*p)->mPresetMenu, nullptr);
  return p;
}

IGraphics& PresetTree::OpenWindow(Plug& p) {
  IGraphics* g = p->GetGUI();
  EXPECT_NE(g, nullptr);
  g->OpenWindow();
  return *g;
}

}  // namespace ruztest
