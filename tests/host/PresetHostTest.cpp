// The host's preset commands and options on the real bundle: installing the
// factory presets, listing, choosing, stepping and saving, and the errors.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/HostProcess.h"

namespace {

namespace fs = std::filesystem;

using hostproc::HostRun;
std::string Slurp(const fs::path& p) { return hostproc::ReadText(p); }

class PresetHost : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array.
    char templ[] = "/tmp/ruz_preset_host.XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    mDir = templ;
    fs::create_directories(mDir / "appsupport");
    // Only the path is set here; the folders below appsupport are left to the installer or the
    // test.
    mRoot = mDir / "appsupport/vkr-audio/Quovan+/Presets";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(mDir, ec);
  }

  // Runs argv with this test's Application Support folder.
  HostRun Exec(std::vector<std::string> argv) {
    return hostproc::Wait(hostproc::Spawn(argv, mDir / "appsupport", mDir / "out.txt", mDir / "err.txt"),
                          mDir / "out.txt", mDir / "err.txt");
  }
  HostRun Host(std::vector<std::string> args) {
    args.insert(args.begin(), {RUZ_HOST_EXE, "--bundle", RUZ_BUNDLE_DIR});
    return Exec(args);
  }
  void Install() {
    const HostRun r = Exec({RUZ_INSTALL_PRESETS, RUZ_HOST_EXE, RUZ_BUNDLE_DIR});
    ASSERT_EQ(r.rc, 0) << r.err;
  }

  // The "current" line of a presets listing.
  static std::string Current(const std::string& listing) {
    const size_t at = listing.rfind("current\t");
    // Without a trailing newline the length becomes huge and substr clamps it to the end of the
    // text.
    return at == std::string::npos ? std::string() : listing.substr(at, listing.find('\n', at) - at);
  }

  fs::path mDir, mRoot;
};

// Every factory preset of the source tree, as `presets` names it.
std::vector<std::pair<std::string, fs::path>> FactoryPresets() {
  std::vector<std::pair<std::string, fs::path>> all;
  for (const auto& e : fs::recursive_directory_iterator(RUZ_FACTORY_PRESETS)) {
    if (!e.is_regular_file()) continue;
    // A file Motion/Slow Swirl.txt becomes "Motion/Slow Swirl"; one at the top level has an empty
    // parent and gives just its stem.
    const fs::path rel = fs::relative(e.path(), RUZ_FACTORY_PRESETS);
    all.emplace_back((rel.parent_path() / rel.stem()).string(), e.path());
  }
  return all;
}

TEST_F(PresetHost, InstallListChooseAndSave) {
  fs::create_directories(mRoot / "User Presets");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // installer starts.
  std::ofstream(mRoot / "User Presets/Keep.txt") << "RUZERUvodo_Preset 2.0\n kGain, -1.000000\n";
  Install();
  Install();  // again: nothing doubles, the user's file stays
  EXPECT_EQ(Slurp(mRoot / "User Presets/Keep.txt"), "RUZERUvodo_Preset 2.0\n kGain, -1.000000\n");
  const auto factory = FactoryPresets();
  ASSERT_GE(factory.size(), 6u);

  HostRun r = Host({"presets"});
  ASSERT_EQ(r.rc, 0) << r.err;
  // Searching backwards from position 0 can match only there, making this a prefix test.
  EXPECT_EQ(r.out.rfind("root\t" + mRoot.string() + "\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("0\ttitle\t--  User  Presets  --\n"), std::string::npos);
  EXPECT_NE(r.out.find("1\tuser\tKeep\n"), std::string::npos);
  EXPECT_NE(r.out.find("2\ttitle\t-- Factory Presets --\n"), std::string::npos);
  for (const auto& [name, path] : factory) EXPECT_NE(r.out.find("\tfactory\t" + name + "\n"), std::string::npos) << name;
  EXPECT_EQ(Current(r.out), "current\t0\tdefault");

  r = Host({"presets", "--preset", "Motion/Slow Swirl"});
  ASSERT_EQ(r.rc, 0) << r.err;
  // The listing shows the leaf name, without the Motion folder used to choose it.
  EXPECT_NE(Current(r.out).find("\tSlow Swirl"), std::string::npos) << r.out;

  // Saved into the user tree: it becomes the current preset and loads again by name.
  const fs::path mine = mRoot / "User Presets/Mine";
  r = Host({"presets", "--preset", "Wide Hall", "--set", "Gain=-4.5", "--save-preset", mine.string()});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(Current(r.out).find("\tMine"), std::string::npos) << r.out;
  // The path was passed without an extension, and the host adds .txt.
  const std::string saved = Slurp(mine.string() + ".txt");
  EXPECT_NE(saved.find(" kGain, -4.500000\n"), std::string::npos);
  r = Host({"presets", "--preset", "Mine", "--save-preset", (mDir / "again.txt").string()});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(Slurp(mDir / "again.txt"), saved);

  // Steps after the preset: Keep is the first entry, so previous wraps to the last.
  r = Host({"presets", "--preset", "Keep", "--step-preset", "next", "--step-preset", "prev"});
  ASSERT_EQ(r.rc, 0) << r.err;
  // One step forward and one back cancel out, so Keep is current again.
  EXPECT_NE(Current(r.out).find("\tKeep"), std::string::npos) << r.out;
}

// Each factory preset is exactly what the writer writes: loaded and saved again, byte for byte.
TEST_F(PresetHost, FactoryPresetsResaveByteForByte) {
  Install();
  for (const auto& [name, path] : FactoryPresets()) {
    SCOPED_TRACE(name);
    const fs::path out = mDir / "resaved.txt";
    const HostRun r = Host({"presets", "--preset", name, "--save-preset", out.string()});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Slurp(out), Slurp(path));
  }
}

TEST_F(PresetHost, Errors) {
  Install();
  // A second Wide Hall makes the bare name ambiguous. copy_file creates no folders, so Install
  // must already have made User Presets.
  fs::copy_file(mRoot / "Factory Presets/Wide Hall.txt", mRoot / "User Presets/Wide Hall.txt");
  std::ofstream(mRoot / "User Presets/Broken.txt") << "not a preset\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int rc;
    const char* message;
  };
  // Code 2 is expected where the arguments select nothing usable, and 1 where reading or writing a
  // preset file fails.
  const Case cases[] = {
      {"unknown name", {"presets", "--preset", "Nope"}, 2, "Small Chamber"},
      {"ambiguous name", {"presets", "--preset", "Wide Hall"}, 2, "factory Wide Hall"},
      {"a title", {"presets", "--preset", "#0"}, 2, "title"},
      {"an index past the list", {"presets", "--preset", "#99"}, 2, "no such index"},
      {"not a step", {"presets", "--step-preset", "up"}, 2, "step-preset"},
      {"unreadable", {"presets", "--preset", "Broken"}, 1, "Broken"},
      {"save into a missing folder", {"presets", "--save-preset", "/nonexistent/dir/x"}, 1, "/nonexistent/dir/x.txt"},
      {"render with a bad preset", {"render", "--signal", "impulse", "--seconds", "0.1", "--preset", "Nope",
                                    "--out", (mDir / "x.wav").string()}, 2, "Nope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HostRun r = Host(c.args);
    EXPECT_EQ(r.rc, c.rc) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// Preset files may be named with any bytes but "/" and NUL. The listing
// escapes whatever would break its lines or fields (the root path too: the
// test folder gets a tab, a backslash and a line feed in its name), and
// --preset takes each name as listed and as it is.
TEST_F(PresetHost, ListingEscapesNamesAndPresetTakesThemAsListed) {
  const std::string plainDir = mDir.string();
  mDir = plainDir + "\t\\q\n";
  fs::rename(plainDir, mDir);
  mRoot = mDir / "appsupport/vkr-audio/Quovan+/Presets";
  const std::string listedRoot = plainDir + "\\t\\\\q\\n/appsupport/vkr-audio/Quovan+/Presets";
  struct Case {
    const char* what;
    std::string raw, listed;  // Folder/Name
  };
  const Case cases[] = {
      {"tab", "tab\tx", "tab\\tx"},
      {"line feed", "lf\nx", "lf\\nx"},
      {"carriage return", "cr\rx", "cr\\rx"},
      {"a backslash and a t", "a\\tb", "a\\\\tb"},
      {"control byte", "c\x01" "x", "c\\x01x"},
      {"delete", "d\x7f" "x", "d\\x7fx"},
      {"C1 control", "e\xc2\x9b" "x", "e\\xc2\\x9bx"},
      {"byte that is not UTF-8", "f\xff" "x", "f\\xffx"},
      {"UTF-8 sequence cut short", "g\xe6\x97" "x", "g\\xe6\\x97x"},
      {"valid UTF-8", "Café 日本", "Café 日本"},
      {"folder with a tab", "Fo\tld/in", "Fo\\tld/in"},
  };
  for (const Case& c : cases) {
    const fs::path file = mRoot / "User Presets" / (c.raw + ".txt");
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "RUZERUvodo_Preset 2.0\n kGain, -1.000000\n";
  }

  HostRun r = Host({"presets"});
  ASSERT_EQ(r.rc, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> listing;
  for (std::string line; std::getline(lines, line);) listing.push_back(line);
  const size_t entries = std::size(cases) + 2;  // and the two titles
  ASSERT_EQ(listing.size(), entries + 2) << r.out;
  EXPECT_EQ(listing.front(), "root\t" + listedRoot);
  for (const std::string& line : listing)
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), line.rfind("root\t", 0) == 0 ? 1 : 2) << line;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string index;
    for (const std::string& line : listing) {
      const size_t tab = line.find('\t');
      if (tab != std::string::npos && line.compare(tab, std::string::npos, "\tuser\t" + c.listed) == 0)
        index = line.substr(0, tab);
    }
    ASSERT_FALSE(index.empty()) << "no entry " << c.listed << " in\n" << r.out;
    const std::string current = "current\t" + index + "\t" + c.listed.substr(c.listed.rfind('/') + 1);
    for (const std::string& given : {c.listed, c.raw}) {
      r = Host({"presets", "--preset", given});
      ASSERT_EQ(r.rc, 0) << r.err;
      EXPECT_EQ(Current(r.out), current);
    }
  }

  // A raw name that is another preset's listed form names two presets: refused, both named as listed.
  std::ofstream(mRoot / "User Presets/a\tb.txt") << "RUZERUvodo_Preset 2.0\n kGain, -2.000000\n";
  r = Host({"presets", "--preset", "a\\tb"});
  EXPECT_EQ(r.rc, 2) << r.err;
  EXPECT_NE(r.err.find("ambiguous"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" user a\\\\tb"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" user a\\tb"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  r = Host({"presets", "--preset", "a\\\\tb"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(Current(r.out).find("\ta\\\\tb"), std::string::npos) << r.out;

  // The installer reads the root from the listing and undoes its escapes.
  Install();
  EXPECT_TRUE(fs::exists(mRoot / "Factory Presets/Wide Hall.txt"));
}

// An empty --preset used to load nothing and succeed; it is a usage error
// that names the valid forms, before anything is written.
TEST_F(PresetHost, EmptyPresetOptionsAreRefused) {
  Install();
  const fs::path out = mDir / "x.wav";
  const struct {
    const char* option;
    const char* message;
  } options[] = {
      {"--preset", "--preset: cannot be empty; valid: NAME (as `presets` lists it) or #INDEX"},
      {"--save-preset", "--save-preset: cannot be empty; valid: a FILE path"},
  };
  for (const auto& o : options) {
    const std::vector<std::string> commands[] = {
        {"presets", o.option, ""},
        {"render", "--signal", "impulse", "--seconds", "0.1", o.option, "", "--out", out.string()},
        {"editor", "--png", (mDir / "x.png").string(), o.option, ""},
    };
    for (const auto& args : commands) {
      SCOPED_TRACE(std::string(o.option) + " " + args[0]);
      const HostRun r = Host(args);
      EXPECT_EQ(r.rc, 2) << r.err;
      EXPECT_NE(r.err.find(o.message), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(mDir / "x.png"));
}

// A valid preset followed by a 1 GB hole: its 58 values load, and the host's
// memory stays far below the file's size.
TEST_F(PresetHost, HugePresetFileReadsOnlyItsStart) {
  Install();
  const fs::path big = mRoot / "User Presets/Big.txt";
  fs::create_directories(big.parent_path());
  fs::copy_file(mRoot / "Factory Presets/Wide Hall.txt", big);
  const uintmax_t size = uintmax_t{1} << 30;
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(size)), 0);

  const fs::path out = mDir / "resaved.txt";
  const HostRun r = Host({"presets", "--preset", "Big", "--save-preset", out.string()});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(Slurp(out), Slurp(mRoot / "Factory Presets/Wide Hall.txt"));
  rusage usage{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  const uintmax_t peak = static_cast<uintmax_t>(usage.ru_maxrss) * 1024;  // the largest child so far
  EXPECT_LT(peak, size / 4) << "peak resident size " << peak / (1024 * 1024) << " MiB";
}

// Saves and preset reads that fail say why, on one line that names the file.
class PresetHostFailures : public PresetHost {
protected:
  void TearDown() override {
    if (mMounted) ::umount(mFull.c_str());
    PresetHost::TearDown();
  }

  // A small file system filled to the last byte; false when it cannot be mounted here.
  bool MountFullDisk() {
    mFull = mDir / "full";
    fs::create_directories(mFull);
    if (::mount("tmpfs", mFull.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
    mMounted = true;
    const int fd = ::open((mFull / "fill").c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    return true;
  }

  // argv for a host run where file permissions bite: as nobody when root, or
  // empty when that cannot be done here.
  std::vector<std::string> Unprivileged(std::vector<std::string> args) {
    args.insert(args.begin(), {RUZ_HOST_EXE, "--bundle", RUZ_BUNDLE_DIR});
    if (::geteuid() != 0) return args;
    const char* setpriv = "/usr/bin/setpriv";
    if (::access(setpriv, X_OK) != 0) return {};
    args.insert(args.begin(), {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
    // The bundle and this test's folder must be readable to nobody.
    std::vector<std::string> probe(args.begin(), args.begin() + 7);
    probe.push_back("presets");
    return Exec(probe).rc == 0 ? args : std::vector<std::string>{};
  }

  fs::path mFull;
  bool mMounted = false;
};

TEST_F(PresetHostFailures, ErrorsSayWhy) {
  fs::permissions(mDir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  Install();
  const fs::path user = mRoot / "User Presets";
  const std::string wideHall = Slurp(mRoot / "Factory Presets/Wide Hall.txt");
  fs::create_directories(user);
  std::ofstream(user / "Kept.txt") << wideHall;
  fs::permissions(user / "Kept.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::ofstream(user / "Secret.txt") << wideHall;
  fs::permissions(user / "Secret.txt", fs::perms::none);
  const fs::path locked = mDir / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const bool fullDisk = MountFullDisk();
  // Secret's flat index: the listing order is the file system's.
  const std::string listing = Host({"presets"}).out;
  const size_t secretEnd = listing.find("\tuser\tSecret\n");
  ASSERT_NE(secretEnd, std::string::npos) << listing;
  const size_t secretStart = listing.rfind('\n', secretEnd) + 1;
  const std::string secret = listing.substr(secretStart, secretEnd - secretStart);

  enum Needs { kAnywhere, kPermissions, kFullDisk };
  struct Row {
    const char* what;
    Needs needs;
    std::vector<std::string> args;
    std::string message;
  };
  const std::string save = "cannot save the preset ";
  const Row rows[] = {
      {"missing folder", kAnywhere, {"presets", "--save-preset", (mDir / "missing/x").string()},
       save + (mDir / "missing/x.txt").string() + ": No such file or directory"},
      {"write-protected file", kAnywhere, {"presets", "--save-preset", (user / "Kept").string()},
       save + (user / "Kept.txt").string() + ": the file is write-protected"},
      {"empty name", kAnywhere, {"presets", "--save-preset", user.string() + "/"},
       save + (user / ".txt").string() + ": the preset name is empty"},
      {"folder not writable", kPermissions, {"presets", "--save-preset", (locked / "x").string()},
       save + (locked / "x.txt").string() + ": Permission denied"},
      {"unreadable preset", kPermissions, {"presets", "--preset", "Secret"},
       "cannot read the preset #" + secret + " user Secret (" + (user / "Secret.txt").string() + "): Permission denied"},
      {"full disk", kFullDisk, {"presets", "--save-preset", (mFull / "x").string()},
       save + (mFull / "x.txt").string() + ": No space left on device"},
  };
  std::string skipped;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> argv = row.args;
    argv.insert(argv.begin(), {RUZ_HOST_EXE, "--bundle", RUZ_BUNDLE_DIR});
    if (row.needs == kPermissions) argv = Unprivileged(row.args);
    if ((row.needs == kPermissions && argv.empty()) || (row.needs == kFullDisk && !fullDisk)) {
      skipped += std::string(skipped.empty() ? "" : ", ") + row.what;
      continue;
    }
    const HostRun r = Exec(argv);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "ruzeruvodo-host: error: " + row.message + "\n");
  }
  // Nothing was written or left behind.
  EXPECT_EQ(Slurp(user / "Kept.txt"), wideHall);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(user)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Kept.txt", "Secret.txt"}));
  EXPECT_FALSE(fs::exists(mDir / "missing"));
  EXPECT_TRUE(fs::is_empty(locked));
  if (fullDisk) {
    EXPECT_EQ(std::distance(fs::directory_iterator(mFull), fs::directory_iterator()), 1);
  }
  if (!skipped.empty()) GTEST_SKIP() << "not possible here: " << skipped;
}

}  // namespace
