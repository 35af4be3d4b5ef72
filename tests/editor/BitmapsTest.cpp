// The generated bitmaps: every file of the editor exists with its frame count
// and frame size, fits the controls placed with it, and the generator writes
// the same bytes every time. Also the loader's answers for missing and broken
// files and its cache by id.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/editor/EditorTestSupport.h"

namespace {

// Only r is tested to tell the two forms apart. Right and bottom are exclusive: {36, 92, 108, 174}
// is 72 wide and 82 high.
struct Place {
  int l, t, r, b;  // the control's rectangle; r = b = 0: placed by its frame at (l, t)
};

// frames is used as a divisor and must not be 0. The filter labels need at least one place,
// because their test reads places[0].
struct BitmapRow {
  const char* file;
  int frames, frameW, frameH;
  std::vector<Place> places;
};

// File, frame count, size of one frame, and where the editor puts it.
const std::vector<BitmapRow>& Table() {
  static const std::vector<BitmapRow> rows = {
      {"bg", 1, 722, 324, {{0, 0, 0, 0}}},
      {"blu72", 51, 72, 72, {{36, 92, 108, 174}, {36, 193, 108, 275}}},
      {"blu72b", 51, 72, 72, {{36, 92, 108, 174}, {36, 193, 108, 275}}},
      {"blu56", 51, 56, 56, {{352, 91, 408, 157}, {427, 91, 483, 157}, {187, 14, 243, 80}, {257, 14, 313, 80}}},
      {"red56", 51, 56, 56, {{427, 188, 483, 254}, {352, 188, 408, 254}, {187, 14, 243, 80}, {257, 14, 313, 80}}},
      {"green56", 51, 56, 56, {{187, 14, 243, 80}, {257, 14, 313, 80}}},
      {"white56", 51, 56, 56, {{352, 91, 408, 157}, {427, 188, 483, 254}, {352, 188, 408, 254}}},
      {"yel56", 51, 56, 56, {{187, 14, 243, 80}, {257, 14, 313, 80}}},
      {"bigknob", 101, 144, 144, {{181, 110, 325, 254}}},
      {"bigknob2", 101, 144, 144, {{181, 110, 325, 254}}},
      {"spread", 31, 90, 20, {{386, 156, 476, 176}, {386, 253, 476, 273}}},
      {"filter1_route", 5, 42, 20, {{515, 197, 0, 0}}},
      {"filter2_route", 4, 42, 20, {{558, 197, 0, 0}}},
      {"time_mode", 7, 110, 20, {{514, 33, 0, 0}}},
      {"filter1_mode", 7, 42, 20, {{515, 251, 0, 0}}},
      {"filter2_mode", 8, 42, 20, {{558, 251, 0, 0}}},
      {"out_swap", 2, 60, 20, {{514, 87, 0, 0}}},
      {"qv2_input", 5, 110, 20, {{514, 142, 0, 0}}},
      {"LFOPage", 4, 80, 64, {{420, 20, 0, 0}}},
      {"LFOWave1", 4, 54, 20, {{327, 21, 0, 0}}},
      {"LFOWave2", 5, 54, 20, {{327, 21, 0, 0}}},
      {"pan_lfo_target", 5, 54, 20, {{327, 42, 0, 0}}},
      {"filter_lfo_target", 7, 54, 20, {{327, 42, 0, 0}}},
      {"amp_lfo_target", 9, 54, 20, {{327, 42, 0, 0}}},
      {"save_hilite", 2, 28, 14, {{400, 296, 0, 0}}},
      {"arrow_left", 2, 18, 14, {{659, 296, 0, 0}}},
      {"arrow_right", 2, 18, 14, {{679, 296, 0, 0}}},
      {"VU", 200, 16, 240, {{639, 40, 0, 0}, {658, 40, 0, 0}}},
      {"solo_switch", 2, 30, 16, {{38, 16, 0, 0}, {118, 250, 0, 0}}},
      {"sizesync", 7, 50, 20, {{123, 192, 0, 0}}},
      {"sizesyncNA", 1, 50, 20, {{123, 192, 0, 0}}},
      {"LED", 11, 40, 10, {{125, 148, 0, 0}}},
      {"split", 2, 30, 14, {{119, 88, 0, 0}, {38, 50, 0, 0}, {382, 47, 0, 0}}},
      {"LP", 1, 24, 10, {{443, 243, 0, 0}}},
      {"HP", 1, 32, 10, {{364, 242, 0, 0}}},
      {"CF", 1, 24, 10, {{443, 243, 0, 0}}},
      {"Q", 1, 32, 10, {{364, 242, 0, 0}}},
      {"latency", 2, 50, 20, {{123, 192, 0, 0}}},
      {"lfo_rate_mode", 4, 50, 20, {{135, 21, 0, 0}}},
      {"lfo_pol", 4, 50, 20, {{135, 42, 0, 0}}},
      {"lfo_pol2", 2, 50, 20, {{135, 42, 0, 0}}},
      {"LEDyel", 31, 14, 14, {{242, 64, 0, 0}}},
      {"LEDblu", 31, 14, 14, {{242, 64, 0, 0}}},
      {"LEDred", 31, 14, 14, {{242, 64, 0, 0}}},
      {"LEDgreen", 31, 14, 14, {{242, 64, 0, 0}}},
      {"QVPage", 2, 56, 48, {{75, 33, 0, 0}}},
      {"label_hilight", 2, 36, 16, {{601, 232, 0, 0}}},
  };
  return rows;
}

std::string ImgDir() { return RUZ_EDITOR_IMG_DIR; }

// A file that cannot be opened gives an empty vector, not an error, so a caller comparing two
// results must also check that one is not empty.
std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GeneratedBitmaps, EveryFileHasItsFramesAndFitsItsControls) {
  ASSERT_EQ(Table().size(), 47u);  // 46 bitmaps and the background
  for (const BitmapRow& row : Table()) {
    SCOPED_TRACE(row.file);
    ruz::Image img;
    std::string error;
    ASSERT_TRUE(ruz::ReadPNGFile(ImgDir() + "/" + row.file + ".png", img, error)) << error;
    // The remainder is checked on its own because the division below would hide stray rows: 3675
    // rows in 51 frames still give 72, though 51 * 72 is 3672.
    EXPECT_EQ(img.Height() % row.frames, 0);
    EXPECT_EQ(img.Width(), row.frameW);
    EXPECT_EQ(img.Height() / row.frames, row.frameH);
    for (const Place& p : row.places) {
      // Without a rectangle the control takes the size of one frame: LP at (443, 243) with 24 x 10
      // becomes (443, 243, 467, 253). For such places the bounds check does the real work.
      const IRECT ctl = p.r ? IRECT(p.l, p.t, p.r, p.b) : IRECT(p.l, p.t, p.l + img.Width(), p.t + img.Height() / row.frames);
      EXPECT_LE(row.frameW, ctl.W());
      EXPECT_LE(row.frameH, ctl.H());
      // 722 x 324 is the size of the bg frame; with exclusive edges a control may end exactly
      // there.
      EXPECT_TRUE(ctl.L >= 0 && ctl.T >= 0 && ctl.R <= 722 && ctl.B <= 324) << ctl.L << "," << ctl.T;
    }
  }
}

TEST(GeneratedBitmaps, FilterLabelsStayAboveTheKnobsBottomEdge) {
  for (const BitmapRow& row : Table()) {
    const std::string f = row.file;
    if (f != "LP" && f != "HP" && f != "CF" && f != "Q") continue;
    // 254 is the bottom of knob rectangles such as {427, 188, 483, 254}. LP and CF end at 243 + 10
    // = 253, HP and Q at 252. The height comes from the table; the first test ties it to the file.
    EXPECT_LE(row.places[0].t + row.frameH, 254) << f;
  }
}

TEST(GeneratedBitmaps, StripsHaveDistinctFramesAndTransparentSurroundings) {
  // Each frame of a knob or pop-up differs from the next; knobs leave their
  // corners transparent for the panel to show through.
  for (const char* name : {"blu56", "bigknob", "time_mode", "LFOPage", "VU", "LEDred", "spread"}) {
    SCOPED_TRACE(name);
    ruz::Image img;
    std::string error;
    ASSERT_TRUE(ruz::ReadPNGFile(ImgDir() + "/" + name + ".png", img, error));
    const BitmapRow* row = nullptr;
    for (const BitmapRow& r : Table())
      if (std::string(r.file) == name) row = &r;
    ASSERT_NE(row, nullptr);
    // Frames are stacked top to bottom at 4 bytes a pixel, so each is one contiguous block: 56 *
    // 56 * 4 = 12544 bytes for blu56.
    const size_t frameBytes = static_cast<size_t>(row->frameW) * row->frameH * 4;
    // Only neighbours are compared: 51 frames give 50 comparisons, the last at f = 49. Frames
    // further apart may be equal.
    for (int f = 0; f + 1 < row->frames; ++f) {
      const uint8_t* a = img.Pixels().data() + f * frameBytes;
      EXPECT_NE(std::memcmp(a, a + frameBytes, frameBytes), 0) << "frames " << f + 1 << " and " << f + 2;
    }
  }
  ruz::Image knob;
  std::string error;
  ASSERT_TRUE(ruz::ReadPNGFile(ImgDir() + "/blu72.png", knob, error));
  // Byte 3 is alpha. Both points lie in the first 72 x 72 frame, at its corner and its centre.
  EXPECT_EQ(knob.At(0, 0)[3], 0);
  EXPECT_EQ(knob.At(36, 36)[3], 255);
}

TEST(GeneratedBitmaps, TheGeneratorWritesTheSameBytesEveryTime) {
  // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
  // literal.
  char tmpl[] = "/tmp/ruz_bitmaps_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string cmd = std::string("'") + RUZ_MAKE_BITMAPS + "' '" + dir + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const BitmapRow& row : Table()) {
    const std::string name = std::string(row.file) + ".png";
    const std::vector<char> built = ReadAll(ImgDir() + "/" + name), again = ReadAll(dir + "/" + name);
    // Two missing files would compare equal as empty vectors, so this check is what shows that the
    // generator wrote something.
    EXPECT_FALSE(again.empty()) << name;
    EXPECT_TRUE(built == again) << name;
    // rmdir takes only an empty directory, so the files have to go first.
    std::remove((dir + "/" + name).c_str());
  }
  rmdir(dir.c_str());
}

// ---- the loader ----

class LoaderFixture : public ::testing::Test {
protected:
  // The members below are already constructed when this body runs, so g can take the path here.
  // Each test gets its own fixture and so its own directory.
  LoaderFixture() {
    char tmpl[] = "/tmp/ruz_loader_XXXXXX";
    dir = mkdtemp(tmpl);
    std::string error;
    ruz::WritePNGFile(dir + "/strip.png", edtest::MakeStrip(8, 5, 4), error);
    // The file starts with the eight PNG signature bytes, so a check of the signature alone would
    // accept it.
    std::ofstream(dir + "/broken.png") << "\x89PNG\r\n\x1a\n not really";
    g.SetResourcePath(dir.c_str());
  }
  ~LoaderFixture() override {
    std::remove((dir + "/strip.png").c_str());
    std::remove((dir + "/broken.png").c_str());
    rmdir(dir.c_str());
  }
  std::string dir;
  // Declared before g, which is built from its address: members are destroyed in reverse order, so
  // plug outlives g.
  edtest::FakePlug plug;
  IGraphics g{&plug, 10, 10};
};

TEST_F(LoaderFixture, FindsTheFileByItsBaseNameAndKeepsItById) {
  // The file lies directly in the resource path, so the folders in the name must not count in the
  // lookup. H is the whole strip, 4 frames of 5 rows.
  IBitmap a = g.LoadIBitmap(9001, "Resources/img/strip.png", 4);
  ASSERT_FALSE(a.IsEmpty());
  EXPECT_EQ(a.W, 8);
  EXPECT_EQ(a.H, 20);
  EXPECT_EQ(a.N, 4);
  EXPECT_EQ(a.frameHeight(), 5);
  // Another surface, another name: the id returns the image decoded first.
  IGraphics other(&plug, 10, 10);
  // The directory holds no whatever.png, so the equal data pointer without an error shows a cache
  // that both surfaces share.
  IBitmap b = other.LoadIBitmap(9001, "Resources/img/whatever.png", 4);
  EXPECT_EQ(b.mData, a.mData);
  EXPECT_TRUE(g.GetErrors().empty());
  EXPECT_TRUE(other.GetErrors().empty());
}

TEST_F(LoaderFixture, MissingOrBrokenFilesGiveAnEmptyBitmapAndAnError) {
  struct { int id; const char* name; } cases[] = {
      {9002, "Resources/img/missing.png"}, {9003, "Resources/img/broken.png"}, {9004, nullptr}, {9005, ""}};
  for (const auto& c : cases) {
    IBitmap bmp = g.LoadIBitmap(c.id, c.name, 3);
    EXPECT_TRUE(bmp.IsEmpty()) << c.id;
    EXPECT_EQ(bmp.N, 3);
  }
  ASSERT_EQ(g.GetErrors().size(), 4u);
  EXPECT_NE(g.GetErrors()[0].find("bitmap 9002 \"Resources/img/missing.png\""), std::string::npos);
  // Not kept: once the file is there, the same id loads.
  std::string error;
  ruz::WritePNGFile(dir + "/missing.png", edtest::MakeStrip(2, 2, 3), error);
  EXPECT_FALSE(g.LoadIBitmap(9002, "Resources/img/missing.png", 3).IsEmpty());
  // The fixture's destructor removes only its own two files; this one left behind would make its
  // rmdir fail.
  std::remove((dir + "/missing.png").c_str());
  // A background that cannot be loaded still gives the control, drawing nothing.
  g.AttachBackground(9006, "Resources/img/none.png");
  ASSERT_EQ(g.NControls(), 1);
  g.OpenWindow();
  EXPECT_EQ(edtest::PixelAt(g, 0, 0), 0x000000ffu);
}

TEST_F(LoaderFixture, AFrameCountThatDoesNotDivideTheHeightIsReported) {
  // No other test here uses this id, so a cached image cannot answer. 20 / 3 is 6 with 2 rows
  // over: the bitmap stays usable and one error is recorded.
  IBitmap bmp = g.LoadIBitmap(9007, "strip", 3);  // 20 rows, 3 frames
  EXPECT_FALSE(bmp.IsEmpty());
  EXPECT_EQ(bmp.frameHeight(), 6);
  ASSERT_EQ(g.GetErrors().size(), 1u);
}

TEST_F(LoaderFixture, BackgroundGoesUnderEveryControl) {
  g.AttachControl(new IInvisibleSwitchControl(&plug, IRECT(0, 0, 5, 5)));
  // Attached second but expected at index 0. Id 9001 also serves the cache test; both use the same
  // 8 x 20 strip, so the size below holds whether or not the image comes from the cache.
  g.AttachBackground(9001, "Resources/img/strip.png");
  ASSERT_EQ(g.NControls(), 2);
  EXPECT_EQ(g.GetControl(0)->ParamIdx(), -1);
  EXPECT_EQ(*g.GetControl(0)->GetRECT(), IRECT(0, 0, 8, 20));
  EXPECT_NE(dynamic_cast<IBitmapControl*>(g.GetControl(0)), nullptr);
}

}  // namespace
