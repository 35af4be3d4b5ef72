// The host's editor command on the real bundle: the module finds its own
// bitmaps, the snapshot has the same bytes run after run, and the script's
// actions and bad scripts are handled.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/graphics/Image.h"

namespace {

struct HostRun {
  int status;
  std::string out;
};

HostRun RunHost(const std::string& args) {
  const std::string cmd = std::string("'") + RUZ_HOST + "' --bundle '" + RUZ_BUNDLE + "' " + args + " 2>&1";
  HostRun r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string Temp(const char* name) { return std::string("/tmp/ruz_editor_host_") + std::to_string(getpid()) + "_" + name; }

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(HostEditor, SnapshotShowsTheBundlesBackgroundAndIsStable) {
  const std::string events = Temp("events.txt"), a = Temp("a.png"), b = Temp("b.png");
  std::ofstream(events) << "# a click on the background and a few passes\n"
                           "click 100 100\n"
                           "double-click 10 10 shift,ctrl\n"
                           "wheel 5 5 -3\n"
                           "tick 3\n"
                           "menu \"a text with \\\"quotes\\\"\" #2\n"
                           "file /tmp/x.txt\n"
                           "url fail\n"
                           "set Gain=-6\n";
  const HostRun first = RunHost("editor --png '" + a + "' --events '" + events + "' --set Mix=40");
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("editor 722 x 324"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("requests: none"), std::string::npos) << first.out;
  const HostRun second = RunHost("editor --png '" + b + "' --events '" + events + "' --set Mix=40");
  ASSERT_EQ(second.status, 0) << second.out;
  const std::vector<char> pa = ReadAll(a), pb = ReadAll(b);
  ASSERT_FALSE(pa.empty());
  EXPECT_TRUE(pa == pb);

  // The window shows the bundle's own background.
  ruz::Image shot, bg;
  std::string error;
  ASSERT_TRUE(ruz::ReadPNGFile(a, shot, error)) << error;
  ASSERT_TRUE(ruz::ReadPNGFile(std::string(RUZ_BUNDLE) + "/Contents/Resources/img/bg.png", bg, error)) << error;
  EXPECT_EQ(shot.Pixels(), bg.Pixels());
  std::remove(a.c_str());
  std::remove(b.c_str());
  std::remove(events.c_str());
}

TEST(HostEditor, BadScriptsAreUsageErrors) {
  const std::string events = Temp("bad.txt"), png = Temp("bad.png");
  const char* scripts[] = {"press 1\n", "jump 1 2\n", "menu \"unterminated\n", "press 1 2 meta\n", "tick -4\n",
                           "url maybe\n", "set NoSuchParam=1\n"};
  for (const char* s : scripts) {
    std::ofstream(events) << s;
    const HostRun r = RunHost("editor --png '" + png + "' --events '" + events + "'");
    EXPECT_EQ(r.status, 2) << s << r.out;
    EXPECT_NE(r.out.find("bad.txt:1"), std::string::npos) << s << r.out;
  }
  const HostRun missing = RunHost("editor --png '" + png + "' --events /nonexistent/events.txt");
  EXPECT_EQ(missing.status, 1) << missing.out;
  std::remove(events.c_str());
  std::remove(png.c_str());
}

}  // namespace
