// The host's editor command on the real bundle: the module finds its own
// bitmaps, the snapshot has the same bytes run after run, and the script's
// actions and bad scripts are handled.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "framework/graphics/Image.h"
#include "tests/editor/HostRun.h"

namespace {

using edhost::ReadAll;
using edhost::RunHost;
using edhost::Temp;

// The rectangles of the controls above the background, from --controls.
std::vector<std::array<int, 4>> ControlRects(const std::string& out) {
  // Parsing begins at the "controls:" heading, and output without one gives an empty list. Lines
  // that don't fit the pattern, the heading among them, are skipped rather than ending the scan.
  // Index 0 is dropped because the background fills the window and would mark each pixel as
  // covered.
  std::vector<std::array<int, 4>> rects;
  size_t at = out.find("controls:\n");
  if (at == std::string::npos) return rects;
  std::istringstream in(out.substr(at));
  std::string line;
  while (std::getline(in, line)) {
    int i, l, t, r, b;
    if (std::sscanf(line.c_str(), " %d: (%d, %d, %d, %d)", &i, &l, &t, &r, &b) == 5 && i > 0)
      rects.push_back({l, t, r, b});
  }
  return rects;
}

TEST(HostEditor, SnapshotShowsTheBundlesBackgroundAndIsStable) {
  const std::string events = Temp("events.txt"), a = Temp("a.png"), b = Temp("b.png");
  // The temporary stream closes at the end of this statement, so the script is on disk before the
  // host starts.
  std::ofstream(events) << "# a click on the background and a few passes\n"
                           "click 100 100\n"
                           "double-click 10 10 shift,ctrl\n"
                           "wheel 5 5 -3\n"
                           "tick 3\n"
                           "menu \"a text with \\\"quotes\\\"\" #2\n"
                           "file /tmp/x.txt\n"
                           "url fail\n"
                           "set Gain=-6\n";
  const auto first = RunHost("editor --png '" + a + "' --events '" + events + "' --set Mix=40 --controls");
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("editor 722 x 324"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("requests: none"), std::string::npos) << first.out;
  const auto second = RunHost("editor --png '" + b + "' --events '" + events + "' --set Mix=40");
  ASSERT_EQ(second.status, 0) << second.out;
  const std::vector<char> pa = ReadAll(a), pb = ReadAll(b);
  // ReadAll gives an empty vector for a file it can't open, so without this check two missing
  // snapshots would compare as equal.
  ASSERT_FALSE(pa.empty());
  EXPECT_TRUE(pa == pb);

  // The window shows the bundle's own background wherever no control lies.
  ruz::Image shot, bg;
  std::string error;
  ASSERT_TRUE(ruz::ReadPNGFile(a, shot, error)) << error;
  ASSERT_TRUE(ruz::ReadPNGFile(std::string(RUZ_BUNDLE) + "/Contents/Resources/img/bg.png", bg, error)) << error;
  // The sizes must match before the loop below, which uses the background's coordinates to index
  // the snapshot.
  ASSERT_EQ(shot.Width(), bg.Width());
  ASSERT_EQ(shot.Height(), bg.Height());
  const auto rects = ControlRects(first.out);
  // A listing that failed to parse would leave too few rectangles, and pixels under controls would
  // then be compared with the background.
  ASSERT_EQ(rects.size(), 104u) << first.out;
  int compared = 0, differ = 0;
  for (int y = 0; y < bg.Height(); ++y)
    for (int x = 0; x < bg.Width(); ++x) {
      bool covered = false;
      // Right and bottom edges are exclusive: a control from 10 to 30 covers pixels 10 to 29.
      for (const auto& r : rects) covered = covered || (x >= r[0] && x < r[2] && y >= r[1] && y < r[3]);
      if (covered) continue;
      ++compared;
      differ += std::memcmp(shot.At(x, y), bg.At(x, y), 4) != 0;
    }
  // Guards against an empty comparison. For a 722 x 324 background, more than 116964 pixels must
  // lie clear of the controls.
  EXPECT_GT(compared, bg.Width() * bg.Height() / 2);
  EXPECT_EQ(differ, 0);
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
    const auto r = RunHost("editor --png '" + png + "' --events '" + events + "'");
    EXPECT_EQ(r.status, 2) << s << r.out;
    EXPECT_NE(r.out.find("bad.txt:1"), std::string::npos) << s << r.out;
  }
  // An events file that can't be opened exits with 1, which keeps it apart from the 2 of a
  // malformed script.
  const auto missing = RunHost("editor --png '" + png + "' --events /nonexistent/events.txt");
  EXPECT_EQ(missing.status, 1) << missing.out;
  std::remove(events.c_str());
  std::remove(png.c_str());
}

}  // namespace
