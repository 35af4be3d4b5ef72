// Pixel arithmetic of the blits, frames of a strip, clipping to the area being
// redrawn, the dimmed look of greyed controls and text.
#include <gtest/gtest.h>

#include "framework/graphics/Image.h"
#include "framework/graphics/Text.h"
#include "tests/editor/EditorTestSupport.h"

using edtest::PixelAt;

namespace {

// Colours are packed as 0xRRGGBBAA, and alpha is an extra weight from 0 to 255 that scales the
// source's own alpha.
struct BlendCase {
  uint32_t dst, src;
  int alpha;
  uint32_t expected;
};

TEST(Blend, StraightAlphaOverArithmetic) {
  const BlendCase cases[] = {
      {0x000000ff, 0xff0000ff, 255, 0xff0000ff},  // opaque source replaces
      {0x000000ff, 0xff000000, 255, 0x000000ff},  // transparent source leaves
      {0x000000ff, 0xff000080, 255, 0x800000ff},  // 255*128/255 = 128
      {0x204060ff, 0xffffff40, 255, 0x587088ffu},  // (255*64 + 32*191 + 127) / 255 = 88
      {0x000000ff, 0xc8c8c8ff, 128, 0x646464ff},  // weight halves an opaque source: 200*128/255 = 100.4
      {0x00000000, 0xff000080, 255, 0xff000080},  // over transparent: colour kept, alpha copied
      {0xff000080, 0x0000ff80, 255, 0x5500aac0},  // two halves: alpha 128 + 128*127/255
  };
  // The last case shows that colour is divided by the resulting alpha. The source weighs 128 and
  // the destination 128*127/255 = 63.75, together about 192 (0xc0), so red is 255*63.75/191.75 =
  // 85 (0x55) and blue 255*128/191.75 = 170 (0xaa).
  for (const BlendCase& c : cases) {
    // Shifts rather than a memcpy put the bytes in R, G, B, A order on hosts of either endianness.
    uint8_t d[4] = {uint8_t(c.dst >> 24), uint8_t(c.dst >> 16), uint8_t(c.dst >> 8), uint8_t(c.dst)};
    const uint8_t s[4] = {uint8_t(c.src >> 24), uint8_t(c.src >> 16), uint8_t(c.src >> 8), uint8_t(c.src)};
    ruz::BlendPixel(d, s, c.alpha);
    const uint32_t got = (uint32_t(d[0]) << 24) | (uint32_t(d[1]) << 16) | (uint32_t(d[2]) << 8) | d[3];
    EXPECT_EQ(got, c.expected) << std::hex << "dst " << c.dst << " src " << c.src << " alpha " << std::dec
                               << c.alpha;
  }
}

class DrawFixture : public ::testing::Test {
protected:
  // The order of these members matters: g takes the address of plug, and bmp refers to the pixels
  // of strip, so each must be constructed after what it points to.
  edtest::FakePlug plug;
  IGraphics g{&plug, 40, 30};
  ruz::Image strip = edtest::MakeStrip(6, 4, 3);  // frames of 6 x 4: red 10, 20, 30
  IBitmap bmp = edtest::BitmapOf(strip, 3);

  // Runs one redraw of `area` with a single control drawing through DrawBitmap.
  void DrawArea(IRECT area) { g.Draw(&area); }
};

TEST_F(DrawFixture, FrameOfStripLandsAtItsPlace) {
  auto* c = new IBitmapControl(&plug, 10, 5, -1, &bmp);
  g.AttachControl(c);
  // With three frames the values 0, 0.5 and 1 land on frames 1, 2 and 3, and frame 2 has red 20,
  // which is 0x14.
  c->SetValueFromPlug(0.5);  // frame 2 of 3
  DrawArea(IRECT(0, 0, 40, 30));
  EXPECT_EQ(PixelAt(g, 10, 5), 0x140000ffu);   // top left of the frame
  EXPECT_EQ(PixelAt(g, 15, 8), 0x140000ffu);   // bottom right
  EXPECT_EQ(PixelAt(g, 16, 8), 0x000000ffu);   // one past the right edge
  // The strip stores its frames one below another, so a blit that ran past the 4 rows of frame 2
  // would leave red 30 from frame 3 here.
  EXPECT_EQ(PixelAt(g, 10, 9), 0x000000ffu);   // one below: the next frame is not drawn
  EXPECT_EQ(PixelAt(g, 9, 5), 0x000000ffu);
  // The control takes its size from one frame, not from the whole 6 x 12 image: 10 + 6 = 16 and 5
  // + 12/3 = 9.
  EXPECT_EQ(*c->GetRECT(), IRECT(10, 5, 16, 9));
}

TEST_F(DrawFixture, FrameNumbersAreBoundedToTheStrip) {
  // Frames count from 1. Numbers below that draw the first frame (red 0x0a = 10) and numbers above
  // 3 draw the last (red 0x1e = 30).
  struct { int frame; uint32_t red; } cases[] = {{-3, 0x0a}, {0, 0x0a}, {1, 0x0a}, {3, 0x1e}, {99, 0x1e}};
  for (const auto& c : cases) {
    // Hands its frame number straight to DrawBitmap, so the test can ask for numbers outside the
    // strip without going through a control value.
    struct Probe : IControl {
      IBitmap* b;
      int f;
      Probe(IPlugBase* p, IBitmap* bb, int ff) : IControl(p, IRECT(0, 0, 6, 4)), b(bb), f(ff) {}
      bool Draw(IGraphics* gr) override { IRECT r = mRECT; return gr->DrawBitmap(b, &r, f); }
    };
    // A new surface for each case keeps pixels left by an earlier frame from satisfying the check.
    IGraphics local(&plug, 8, 8);
    local.AttachControl(new Probe(&plug, &bmp, c.frame));
    IRECT a(0, 0, 8, 8);
    local.Draw(&a);
    EXPECT_EQ(PixelAt(local, 0, 0) >> 24, c.red) << "frame " << c.frame;
  }
}

TEST_F(DrawFixture, DrawingStaysInsideTheRedrawArea) {
  auto* c = new IBitmapControl(&plug, 10, 5, -1, &bmp);
  g.AttachControl(c);
  IRECT all(0, 0, 40, 30);
  // This full pass leaves frame 1 on the surface, and the later checks need it to tell untouched
  // pixels from redrawn ones.
  g.Draw(&all);
  // Change the value, then redraw only a corner of the control.
  c->SetValueFromPlug(1.0);  // frame 3
  // Right and bottom are exclusive, so only x 12 to 13 and y 6 to 7 may change, and x = 14 must
  // still show the old frame.
  DrawArea(IRECT(12, 6, 14, 8));
  EXPECT_EQ(PixelAt(g, 12, 6), 0x1e0000ffu);
  EXPECT_EQ(PixelAt(g, 13, 7), 0x1e0000ffu);
  EXPECT_EQ(PixelAt(g, 11, 6), 0x0a0000ffu);  // outside the area: the old frame 1
  EXPECT_EQ(PixelAt(g, 14, 7), 0x0a0000ffu);
}

TEST_F(DrawFixture, BlitsAreClippedToTheSurfaceAndTheDestination) {
  // A control hanging over the bottom right corner, and a destination smaller than a frame.
  auto* corner = new IBitmapControl(&plug, 37, 28, -1, &bmp);
  g.AttachControl(corner);
  // Its rectangle is 3 x 2 while the frame is 6 x 4, so the destination has to cut the blit, not
  // the surface edge.
  struct Small : IControl {
    IBitmap* b;
    Small(IPlugBase* p, IBitmap* bb) : IControl(p, IRECT(0, 0, 3, 2)), b(bb) {}
    bool Draw(IGraphics* gr) override { IRECT r = mRECT; return gr->DrawBitmap(b, &r, 1); }
  };
  g.AttachControl(new Small(&plug, &bmp));
  DrawArea(IRECT(0, 0, 40, 30));
  EXPECT_EQ(PixelAt(g, 39, 29), 0x0a0000ffu);
  EXPECT_EQ(PixelAt(g, 2, 1), 0x0a0000ffu);
  EXPECT_EQ(PixelAt(g, 3, 1), 0x000000ffu);
  EXPECT_EQ(PixelAt(g, 2, 2), 0x000000ffu);
}

TEST_F(DrawFixture, GreyedControlsAreDrawnDimmed) {
  ruz::Image white(4, 4, 0xffffffff);
  IBitmap wb = edtest::BitmapOf(white, 1);
  auto* c = new IBitmapControl(&plug, 0, 0, -1, &wb);
  g.AttachControl(c);
  c->GrayOut(true);
  DrawArea(IRECT(0, 0, 40, 30));
  // White blended over the opaque black surface leaves the weight itself in each colour channel.
  // Adding 0.5 rounds to the nearest integer, and the surface's alpha stays 255.
  const uint32_t dim = static_cast<uint32_t>(255 * GRAYED_ALPHA + 0.5);
  EXPECT_EQ(PixelAt(g, 1, 1), (dim << 24) | (dim << 16) | (dim << 8) | 0xffu);
  c->GrayOut(false);
  // Opaque white replaces the dimmed pixel completely, so no trace of the grey may remain after
  // the second pass.
  DrawArea(IRECT(0, 0, 40, 30));
  EXPECT_EQ(PixelAt(g, 1, 1), 0xffffffffu);
}

TEST_F(DrawFixture, EmptyBitmapDrawsNothing) {
  IBitmap empty;
  auto* c = new IBitmapControl(&plug, 0, 0, -1, &empty);
  g.AttachControl(c);
  DrawArea(IRECT(0, 0, 40, 30));
  // A bitmap without an image gives the control an empty rectangle, and the surface keeps its
  // opaque black.
  EXPECT_EQ(*c->GetRECT(), IRECT(0, 0, 0, 0));
  EXPECT_EQ(PixelAt(g, 0, 0), 0x000000ffu);
}

TEST(Text, DecodesBadUTF8Safely) {
  struct { const char* in; std::u32string out; } cases[] = {
      {"AB", U"AB"},
      {"\xc3\xa9", U"\u00e9"},
      {"\xe2\x82\xac", U"\u20ac"},
      {"\xf0\x9f\x8e\xb5", U"\U0001F3B5"},
      {"\xc3", U"\uFFFD"},                  // cut sequence at the end
      {"\xc3(", U"\uFFFD("},                // bad continuation
      {"\xc0\xaf", U"\uFFFD\uFFFD"},        // overlong
      {"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xff\xfe", U"\uFFFD\uFFFD"},
      {"", U""},
  };
  // Each rejected byte becomes its own U+FFFD, so the three bytes of the surrogate give three. A
  // byte that fails as a continuation is read again as a new start, which is why the parenthesis
  // after \xc3 survives.
  for (const auto& c : cases) {
    std::u32string got;
    ruz::DecodeUTF8(c.in, got);
    EXPECT_EQ(got, c.out) << c.in;
  }
  std::u32string none;
  // Null is accepted as input and gives an empty string.
  ruz::DecodeUTF8(nullptr, none);
  EXPECT_TRUE(none.empty());
}

TEST(Text, DrawsInsideItsBoxOnly) {
  const std::string font = ruz::ResolveFontFile("Arial");
  ASSERT_FALSE(font.empty()) << "no font installed";
  ruz::Image img(60, 20, 0x000000ff);
  ruz::TextStyle st;
  st.sizePx = 14;
  st.r = st.g = st.b = 255;
  const ruz::Rect box{10, 4, 40, 16};
  // Ten wide letters at 14 pixels overflow the 30-pixel box. The clip rectangle covers the whole
  // image, so the box alone must hold the text in, and the two invalid bytes at the end must not
  // make the call fail.
  ASSERT_TRUE(ruz::DrawText(img, "WWWWWWWWWW \xff\xfe", box, ruz::Rect{0, 0, 60, 20}, st, font));
  int inside = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool in = x >= box.L && x < box.R && y >= box.T && y < box.B;
      if (PixelAt(img, x, y) != 0x000000ffu) {
        EXPECT_TRUE(in) << x << "," << y;
        ++inside;
      }
    }
  // Without a minimum of drawn pixels, a call that drew nothing would pass the loop above.
  EXPECT_GT(inside, 20);
  // Null text counts as success with nothing to draw, while a font file that can't be opened is
  // reported as failure.
  EXPECT_TRUE(ruz::DrawText(img, nullptr, box, box, st, font));
  EXPECT_FALSE(ruz::DrawText(img, "x", box, box, st, "/no/such/font.ttf"));
}

TEST(Text, CentredInTheControl) {
  const std::string font = ruz::ResolveFontFile("Arial");
  ASSERT_FALSE(font.empty());
  ruz::Image img(100, 20, 0x000000ff);
  ruz::TextStyle st;
  st.sizePx = 12;
  st.r = st.g = st.b = 255;
  ruz::DrawText(img, "IIII", ruz::Rect{0, 0, 100, 20}, ruz::Rect{0, 0, 100, 20}, st, font);
  // The bounds start inverted, so maxX stays -1 if no pixel is brighter than 128, and the
  // assertion after the loop catches that. The threshold leaves out faint glyph edges.
  int minX = 100, maxX = -1, minY = 20, maxY = -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x)
      if (img.At(x, y)[0] > 128) {
        minX = std::min(minX, x); maxX = std::max(maxX, x);
        minY = std::min(minY, y); maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0);
  // Pixel indices run from 0 to 99 and 0 to 19, so the middles are 49.5 and 9.5. The tolerances
  // allow for the uneven space around glyphs.
  EXPECT_NEAR((minX + maxX) / 2.0, 49.5, 2.0);
  EXPECT_NEAR((minY + maxY) / 2.0, 9.5, 1.5);
}

}  // namespace
