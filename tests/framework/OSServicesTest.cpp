/*
 * Checks the lookup of the application support folder and the conversion of the result to a path,
 * against the real file system. Each fixture test gets its own temporary root, and ScopedEnv
 * points the environment at it, so the lookup's answer is known beforehand. Find wraps the folder
 * call and returns its error code along with the path. Since the environment belongs to the whole
 * process, these tests must not run in parallel threads.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "framework/OSServices.h"

namespace fs = std::filesystem;

namespace {

// Sets or clears an environment variable for one test and puts it back.
class ScopedEnv {
public:
  // A null value removes the variable.
  ScopedEnv(const char* name, const char* value) : mName(name) {
    if (const char* old = std::getenv(name)) mOld = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (mOld)
      ::setenv(mName.c_str(), mOld->c_str(), 1);
    else
      ::unsetenv(mName.c_str());
  }

private:
  std::string mName;
  // Optional, because a variable that was unset has to be removed again, which differs from one
  // that was set to an empty string.
  std::optional<std::string> mOld;
};

class OSServices : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/ruz-os-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    mRoot = tmpl;
  }
  void TearDown() override { fs::remove_all(mRoot); }

  OSErr Find(Boolean create, std::string* path = nullptr) {
    FSRef ref;
    OSErr err = FSFindFolder(kLocalDomain, kApplicationSupportFolderType, create, &ref);
    if (path) *path = ref.path;
    return err;
  }

  std::string mRoot;
};

TEST_F(OSServices, TheVariableNamesTheFolderAndAMissingOneIsMade) {
  const std::string want = mRoot + "/a/b/Application Support";
  // The trailing slash is there to be stripped: the returned path has to equal the folder name
  // without it.
  ScopedEnv env("RUZERUVODO_APP_SUPPORT", (want + "/").c_str());
  std::string path;
  EXPECT_EQ(Find(false, &path), fnfErr);  // missing and not to be made
  EXPECT_FALSE(fs::exists(want));
  EXPECT_EQ(Find(true, &path), noErr);
  EXPECT_EQ(path, want);
  EXPECT_TRUE(fs::is_directory(want));
  EXPECT_EQ(Find(false, &path), noErr);  // now it exists

  FSRef ref;
  ASSERT_EQ(FSFindFolder(kLocalDomain, kApplicationSupportFolderType, true, &ref), noErr);
  UInt8 buf[1024];
  ASSERT_EQ(FSRefMakePath(&ref, buf, sizeof buf), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), want);
}

TEST_F(OSServices, FoldersThatCannotBeFoundOrMadeFail) {
  const std::string file = mRoot + "/plain-file";
  std::ofstream(file) << "x";
  {
    ScopedEnv env("RUZERUVODO_APP_SUPPORT", file.c_str());
    EXPECT_EQ(Find(true), fnfErr);  // a file, not a folder
  }
  {
    ScopedEnv env("RUZERUVODO_APP_SUPPORT", (file + "/below").c_str());
    EXPECT_EQ(Find(true), dirNFErr);  // cannot be made under a file
  }
  ScopedEnv env("RUZERUVODO_APP_SUPPORT", mRoot.c_str());
  FSRef ref;
  EXPECT_EQ(FSFindFolder(kLocalDomain, kApplicationSupportFolderType, true, nullptr), paramErr);
  // Domains and folder types other than the supported pair are refused even though the variable
  // names a folder that exists.
  EXPECT_EQ(FSFindFolder(-32763 /* the user's domain */, kApplicationSupportFolderType, true, &ref), fnfErr);
  EXPECT_EQ(FSFindFolder(kLocalDomain, 0x70726566 /* 'pref' */, true, &ref), fnfErr);
}

TEST_F(OSServices, WithoutTheVariableTheFirstAbsoluteDataDir) {
  ScopedEnv env("RUZERUVODO_APP_SUPPORT", nullptr);
  // Home points into the temporary root so that the last check can see whether anything was
  // created there.
  ScopedEnv home("HOME", mRoot.c_str());
  const std::string dir = mRoot + "/share";
  // The relative entry and the empty one between the colons are skipped. The next, absolute, does
  // not exist yet and is created, so /usr/share is not reached.
  ScopedEnv xdg("XDG_DATA_DIRS", ("relative/dir::" + dir + "/:/usr/share").c_str());
  std::string path;
  EXPECT_EQ(Find(true, &path), noErr);
  EXPECT_EQ(path, dir);
  {
    // Hides the list until the end of this block. The default folder depends on the machine, hence
    // the check that it exists.
    ScopedEnv none("XDG_DATA_DIRS", nullptr);
    if (fs::is_directory("/usr/local/share")) {
      EXPECT_EQ(Find(false, &path), noErr);
      EXPECT_EQ(path, "/usr/local/share");
    }
  }
  EXPECT_EQ(fs::exists(mRoot + "/.local"), false);  // never the home folder
}

TEST(OSServicesPath, APathThatDoesNotFitFails) {
  FSRef ref;
  ref.path = "/tmp/abc";  // 8 bytes and the terminator
  UInt8 buf[16];
  // Size 9 is the exact fit for 8 characters and the terminator; 8 is one too few.
  EXPECT_EQ(FSRefMakePath(&ref, buf, 9), noErr);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "/tmp/abc");
  std::memset(buf, 'z', sizeof buf);
  EXPECT_EQ(FSRefMakePath(&ref, buf, 8), pathTooLongErr);
  EXPECT_EQ(buf[0], 0);     // empty, not cut
  EXPECT_EQ(buf[1], 'z');   // nothing written past it
  EXPECT_EQ(FSRefMakePath(nullptr, buf, 16), paramErr);
  EXPECT_EQ(FSRefMakePath(&ref, nullptr, 16), paramErr);
  EXPECT_EQ(FSRefMakePath(&ref, buf, 0), paramErr);
  FSRef empty;
  EXPECT_EQ(FSRefMakePath(&empty, buf, 16), fnfErr);
}

}  // namespace
