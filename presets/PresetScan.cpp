// The preset folders: the scan of the user and factory trees into the flat
// preset index, the folder ranges and the preset menu's model, and the path of
// a flat entry. Nothing is sorted: the listing order of the file system is the
// order of the presets.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "plugin/RUZERUvodo.h"
#include "presets/IPresetMenu.h"
#include "presets/PresetNames.h"

namespace {

const char* const kUserTree = "/User Presets";
const char* const kFactoryTree = "/Factory Presets";
const char* const kTitleFile = "title";

// The entry's type as the listing reports it; an unknown type is settled by
// lstat, so that a link stays a link (and is skipped).
int EntryType(const dirent* e, const std::string& dir) {
  if (e->d_type != DT_UNKNOWN) return e->d_type;
  struct stat st;
  if (::lstat((dir + "/" + e->d_name).c_str(), &st) != 0) return DT_UNKNOWN;
  if (S_ISREG(st.st_mode)) return DT_REG;
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  return DT_UNKNOWN;
}

bool IsDotEntry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

}  // namespace

int RUZERUvodo::ScanPresets() {
  mPresetFiles.clear();
  mPresetFolders.clear();
  mFolderFirst.clear();
  mFolderEnd.clear();
  mFolderMenuItem.clear();
  IPopupMenu* root = mPresetMenu ? &mPresetMenu->mMenu : nullptr;
  if (mPresetMenu) {
    root->RemoveItems();
    for (IPopupMenu& sub : mPresetMenu->mSubMenus) sub.RemoveItems();
  }
  int n = 1;          // next flat index
  int rootItems = 0;  // items of the root menu so far
  int folders = 0;    // sub-folders listed over both trees

  for (int tree = 0; tree < 2; ++tree) {
    const bool factory = tree == 1;
    mFactoryTitleIndex = -1;
    if (factory) mFactoryTitleIndex = n++;
    if (root) root->AddItem(factory ? "-- Factory Presets --" : "--  User  Presets  --", -1, IPopupMenuItem::kDisabled);
    ++rootItems;
    mPresetFiles.push_back(kTitleFile);

    // Without a preset root there is nothing to list (never "/User Presets").
    if (mPresetRoot.empty()) continue;
    const std::string dir = mPresetRoot + (factory ? kFactoryTree : kUserTree);
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) continue;
    while (const dirent* e = ::readdir(listing)) {
      const char* name = e->d_name;
      if (IsDotEntry(name) || std::strcmp(name, ".DS_Store") == 0) continue;
      const int type = EntryType(e, dir);
      if (type == mDirType) {
        // One sub-menu per folder: folders past the last sub-menu are not listed.
        if (folders >= IPresetMenu::kMaxFolders) continue;
        const int f = folders++;
        mPresetFolders.push_back(name);
        mFolderMenuItem.push_back(rootItems);
        IPopupMenu* sub = mPresetMenu ? &mPresetMenu->mSubMenus[f] : nullptr;
        if (root) root->AddItem(name, sub);
        ++rootItems;
        mFolderFirst.push_back(n);
        const std::string subDir = dir + "/" + name;
        if (DIR* inner = ::opendir(subDir.c_str())) {
          while (const dirent* p = ::readdir(inner)) {
            if (IsDotEntry(p->d_name)) continue;
            const std::string file = p->d_name;
            if (EntryType(p, subDir) != mFileType || !presetnames::PassesExtensionTest(file)) continue;
            mPresetFiles.push_back(file);
            if (sub) sub->AddItem(presetnames::WithoutExtension(file).c_str());
            ++n;
          }
          ::closedir(inner);
        }
        mFolderEnd.push_back(n);
      } else if (type == mFileType && presetnames::PassesExtensionTest(name)) {
        if (root) root->AddItem(presetnames::WithoutExtension(name).c_str());
        ++rootItems;
        mPresetFiles.push_back(name);
        ++n;
      }
    }
    ::closedir(listing);
  }

  if (mPresetMenu) {
    mPresetMenu->mFolderFirst = mFolderFirst;
    mPresetMenu->mFolderEnd = mFolderEnd;
    mPresetMenu->mFolderMenuItem = mFolderMenuItem;
    mPresetMenu->mNumFolders = folders;
  }
  mFirstPresetIndex = mPresetFiles[1] == kTitleFile ? 2 : 1;
  return n;
}

int RUZERUvodo::FindPresetDir(int index) {
  for (size_t f = 0; f < mPresetFolders.size() && f < mFolderFirst.size() && f < mFolderEnd.size(); ++f)
    if (mFolderFirst[f] <= index && index < mFolderEnd[f]) return static_cast<int>(f);
  return -1;
}

std::string RUZERUvodo::PresetPath(int index, int folder) const {
  const int entries = static_cast<int>(mPresetFiles.size());
  // Titles are not files, whatever a tree holds under their name.
  if (mPresetRoot.empty() || index < 1 || index >= entries || index == mFactoryTitleIndex) return std::string();
  if (folder >= static_cast<int>(mPresetFolders.size())) return std::string();
  std::string path = mPresetRoot + (index > mFactoryTitleIndex ? kFactoryTree : kUserTree) + "/";
  if (folder >= 0) path += mPresetFolders[folder] + "/";
  return path + mPresetFiles[index];
}
