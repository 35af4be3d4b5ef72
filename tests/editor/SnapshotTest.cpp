// A small fixed scene drawn twice gives the same PNG bytes, and the view entry
// serves it: open, size, pixels, timer, mouse, answers, lists and bad calls.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "framework/ViewEntry.h"
#include "tests/editor/EditorTestSupport.h"

namespace {

// Background, a knob strip, a greyed switch, a half-hidden stack and a text.
std::vector<uint8_t> DrawScene() {
  edtest::FakePlug plug;
  // Built on the first call and kept for the process, so both draws read the same pixels and the
  // image outlives every bitmap made from it.
  static const ruz::Image bg = [] {
    ruz::Image img(48, 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x) {
        uint8_t* p = img.At(x, y);
        // The largest values are 47 * 5 = 235 and 31 * 7 = 217, so neither ramp wraps in a byte.
        p[0] = static_cast<uint8_t>(x * 5);
        p[1] = static_cast<uint8_t>(y * 7);
        p[2] = 90;
        p[3] = 255;
      }
    return img;
  }();
  static const ruz::Image strip = edtest::MakeStrip(10, 10, 5, 160);
  IBitmap bgBmp = edtest::BitmapOf(bg, 1), knobBmp = edtest::BitmapOf(strip, 5);
  auto* g = new IGraphics(&plug, 48, 32);
  g->AttachControl(new IBitmapControl(&plug, 0, 0, -1, &bgBmp));
  auto* knob = new IBitmapControl(&plug, 4, 4, edtest::kDoubleParam, &knobBmp);
  auto* greyed = new ISwitchControl(&plug, 30, 4, edtest::kEnumParam, &knobBmp);
  // Same rectangle as the knob and attached after it: drawn by mistake, it would cover the knob.
  auto* hidden = new IBitmapControl(&plug, 4, 4, -1, &knobBmp);
  IText style(11, &COLOR_WHITE, "Arial", IText::kStyleBold);
  // The bytes c3 a9 are one two-byte UTF-8 character, while ff can never occur in UTF-8, so the
  // scene also fixes how a malformed byte is drawn.
  auto* text = new ITextControl(&plug, IRECT(0, 18, 48, 32), &style, "Ab \xc3\xa9\xff");
  g->AttachControl(knob);
  g->AttachControl(greyed);
  g->AttachControl(hidden);
  g->AttachControl(text);
  plug.AttachGraphics(g);
  // Greyed and hidden before the window opens, so the first full draw already has both states.
  greyed->GrayOut(true);
  hidden->Hide(true);
  g->OpenWindow();
  // Changes after the full draw make the final image depend on a partial redraw too, not only on
  // OpenWindow.
  knob->SetValueFromPlug(0.75);
  text->SetTextFromPlug("Ab \xc3\xa9\xff!");
  g->RedrawPass();
  std::vector<uint8_t> png;
  std::string error;
  // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that has a
  // result.
  EXPECT_TRUE(ruz::EncodePNG(g->GetSurface(), png, error)) << error;
  return png;
}

TEST(Snapshot, SmallFixedSceneIsStable) {
  const std::vector<uint8_t> first = DrawScene();
  // Two failed encodes would give two equal empty vectors; the size check keeps that from passing
  // as stable.
  ASSERT_GT(first.size(), 100u);
  EXPECT_EQ(DrawScene(), first);
  // And it reads back as what was drawn.
  ruz::Image back;
  std::string error;
  ASSERT_TRUE(ruz::ReadPNGMemory(first.data(), first.size(), back, error)) << error;
  EXPECT_EQ(back.Width(), 48);
  EXPECT_EQ(back.Height(), 32);
  // At x = 47, y = 0 the ramps give red 235 (eb), green 0 and blue 90 (5a); the shift drops the
  // alpha byte.
  EXPECT_EQ(edtest::PixelAt(back, 47, 0) >> 8, 0xeb005au);  // the background where nothing covers it
}

TEST(Snapshot, EncodingIsDeterministicAndRejectsEmptyImages) {
  ruz::Image img = edtest::MakeStrip(7, 3, 2, 200);
  std::vector<uint8_t> a, b;
  std::string error;
  ASSERT_TRUE(ruz::EncodePNG(img, a, error));
  ASSERT_TRUE(ruz::EncodePNG(img, b, error));
  EXPECT_EQ(a, b);
  // The vector still holds the PNG from above, so finding it empty afterwards shows that a failed
  // encode clears its output.
  EXPECT_FALSE(ruz::EncodePNG(ruz::Image(), a, error));
  EXPECT_TRUE(a.empty());
  ruz::Image out;
  EXPECT_FALSE(ruz::ReadPNGMemory(nullptr, 0, out, error));
  // Five bytes are fewer than the eight of a PNG signature.
  const uint8_t junk[] = {1, 2, 3, 4, 5};
  EXPECT_FALSE(ruz::ReadPNGMemory(junk, sizeof junk, out, error));
  EXPECT_TRUE(out.Empty());
  EXPECT_FALSE(ruz::WritePNGFile("/nonexistent/dir/x.png", img, error));
}

// ---- the view entry ----

ComponentResult View(int32_t what, void* storage, std::initializer_list<intptr_t> args) {
  // Zeroed first, so slots beyond the given arguments read as null. paramSize counts slots, not
  // bytes, and the list must fit in params. Pointers travel as integers, and a plain 0 stands for
  // a null one.
  ComponentParameters p{};
  p.what = what;
  p.paramSize = static_cast<int32_t>(args.size());
  int i = 0;
  for (intptr_t a : args) p.params[i++] = a;
  return IPlugAU::IPlugAUCarbonViewEntry(&p, storage);
}

class ViewFixture : public ::testing::Test {
protected:
  ViewFixture() {
    // mkdtemp writes the final name over the X's, so it needs a writable array and not a literal.
    char tmpl[] = "/tmp/ruz_view_XXXXXX";
    dir = mkdtemp(tmpl);
    std::string error;
    ruz::Image bg(30, 20, 0x336699ff);
    ruz::WritePNGFile(dir + "/bg.png", bg, error);
    // The folder is set without a view, so it must be in place before a test opens one.
    View(kViewSetResourceFolderSelect, nullptr, {reinterpret_cast<intptr_t>(dir.c_str())});
  }
  ~ViewFixture() override {
    // Reset while dir still exists, since the entry was given a pointer into that string.
    View(kViewSetResourceFolderSelect, nullptr, {0});
    std::remove((dir + "/bg.png").c_str());
    // rmdir removes only an empty directory, so the image has to go first.
    rmdir(dir.c_str());
  }
  std::string dir;
  edtest::FakePlug plug;
};

TEST_F(ViewFixture, AnInstanceWithoutAnEditorGetsAnEmptyOne) {
  void* view = nullptr;
  ASSERT_EQ(View(kViewOpenSelect, nullptr, {reinterpret_cast<intptr_t>(&plug), reinterpret_cast<intptr_t>(&view)}),
            kCompNoErr);
  ASSERT_NE(view, nullptr);
  int32_t w = 0, h = 0;
  ASSERT_EQ(View(kViewGetSizeSelect, view, {reinterpret_cast<intptr_t>(&w), reinterpret_cast<intptr_t>(&h)}), kCompNoErr);
  // The background is shared by every empty editor in the process (id 101), so
  // its size is whatever was loaded first; the surface takes that size.
  IGraphics* g = plug.GetGUI<IGraphics>();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->NControls(), 1);
  EXPECT_EQ(w, g->Width());
  EXPECT_EQ(h, g->Height());
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  // Three bytes cannot hold even one four-byte pixel; the full buffer is accepted next.
  EXPECT_EQ(View(kViewGetPixelsSelect, view, {reinterpret_cast<intptr_t>(px.data()), 3}), kCompErrParam);
  ASSERT_EQ(View(kViewGetPixelsSelect, view, {reinterpret_cast<intptr_t>(px.data()), static_cast<intptr_t>(px.size())}),
            kCompNoErr);
  int32_t drew = -1;
  EXPECT_EQ(View(kViewTimerSelect, view, {reinterpret_cast<intptr_t>(&drew)}), kCompNoErr);
  EXPECT_EQ(drew, 0);  // nothing dirty after the window's first full draw
  int32_t count = -1;
  // With a null info pointer the call reports only the count; the next one passes info and leaves
  // out the count.
  EXPECT_EQ(View(kViewGetControlSelect, view, {0, 0, reinterpret_cast<intptr_t>(&count)}), kCompNoErr);
  EXPECT_EQ(count, 1);
  RuzViewControl info{};
  EXPECT_EQ(View(kViewGetControlSelect, view, {0, reinterpret_cast<intptr_t>(&info), 0}), kCompNoErr);
  EXPECT_EQ(info.param, -1);
  EXPECT_EQ(View(kViewGetControlSelect, view, {5, reinterpret_cast<intptr_t>(&info), 0}), kCompErrParam);
  EXPECT_EQ(View(kViewCloseSelect, view, {}), kCompNoErr);
  // g is still valid here because closing the view shuts the window but does not destroy the
  // editor.
  EXPECT_FALSE(g->WindowIsOpen());
  EXPECT_EQ(plug.GetGUI<IGraphics>(), g);  // the editor stays with the instance
}

TEST_F(ViewFixture, ActionsAnswersAndLists) {
  auto* g = new IGraphics(&plug, 60, 40);
  ruz::Image strip = edtest::MakeStrip(20, 10, 3);
  IBitmap bmp = edtest::BitmapOf(strip, 3);
  g->AttachControl(new ISwitchPopUpControl(&plug, 0, 0, edtest::kEnumParam, &bmp));
  IText style;
  g->AttachControl(new ITextControl(&plug, IRECT(0, 20, 60, 40), &style, "hello"));
  plug.AttachGraphics(g);
  void* view = nullptr;
  ASSERT_EQ(View(kViewOpenSelect, nullptr, {reinterpret_cast<intptr_t>(&plug), reinterpret_cast<intptr_t>(&view)}),
            kCompNoErr);
  const char* path[] = {"ONE"};
  // The answer is queued before the click, as the menu it opens is answered during the mouse
  // calls.
  ASSERT_EQ(View(kViewAnswerMenuSelect, view, {1, reinterpret_cast<intptr_t>(path)}), kCompNoErr);
  RuzMouseEvent press{kRuzMousePress, 5, 5, kRuzModLeft, 0}, release{kRuzMouseRelease, 5, 5, kRuzModLeft, 0};
  EXPECT_EQ(View(kViewMouseSelect, view, {reinterpret_cast<intptr_t>(&press)}), kCompNoErr);
  EXPECT_EQ(View(kViewMouseSelect, view, {reinterpret_cast<intptr_t>(&release)}), kCompNoErr);
  // The menu ticks TWO, the old value 1; choosing ONE moves the parameter to 0, with the change
  // bracketed by begin and end in the log.
  EXPECT_EQ(plug.GetParam(edtest::kEnumParam)->Int(), 0);
  EXPECT_EQ(plug.log.front(), "begin 0");
  EXPECT_EQ(plug.log.back(), "end 0");

  char buf[512];
  int32_t count = 0;
  ASSERT_EQ(View(kViewGetRequestSelect, view, {0, reinterpret_cast<intptr_t>(buf), sizeof buf,
                                              reinterpret_cast<intptr_t>(&count)}),
            kCompNoErr);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(buf, "menu at (0, 0, 20, 10)\n  0 [ ] \"ONE\"\n  1 [x] \"TWO\"\n  2 [ ] \"THREE\"\n-> chose \"ONE\"");
  ASSERT_EQ(View(kViewGetTextSelect, view, {0, reinterpret_cast<intptr_t>(buf), sizeof buf, 0}), kCompNoErr);
  EXPECT_STREQ(buf, "1: hello");
  // Four bytes leave room for three characters and the terminator, so "1: hello" is cut to "1: ".
  ASSERT_EQ(View(kViewGetTextSelect, view, {0, reinterpret_cast<intptr_t>(buf), 4, 0}), kCompNoErr);
  EXPECT_STREQ(buf, "1: ");
  EXPECT_EQ(View(kViewGetTextSelect, view, {3, reinterpret_cast<intptr_t>(buf), sizeof buf, 0}), kCompErrParam);
  // count was 1 before, so reading 0 proves the call wrote it.
  EXPECT_EQ(View(kViewGetErrorSelect, view, {0, 0, 0, reinterpret_cast<intptr_t>(&count)}), kCompNoErr);
  EXPECT_EQ(count, 0);

  EXPECT_EQ(View(kViewAnswerFileSelect, view, {0}), kCompNoErr);
  EXPECT_EQ(View(kViewAnswerURLSelect, view, {kRuzURLRecordAsFailed}), kCompNoErr);
  // The answer set above decides this result: the request reports failure.
  EXPECT_FALSE(g->OpenURL("https://example.org"));
  EXPECT_EQ(View(kViewAnswerURLSelect, view, {7}), kCompErrParam);
  EXPECT_EQ(View(kViewCloseSelect, view, {}), kCompNoErr);
}

TEST_F(ViewFixture, BadCallsAreRefused) {
  void* view = nullptr;
  EXPECT_EQ(IPlugAU::IPlugAUCarbonViewEntry(nullptr, nullptr), kCompErrParam);
  EXPECT_EQ(View(999, nullptr, {}), kCompErrBadSelector);
  EXPECT_EQ(View(kViewOpenSelect, nullptr, {0, reinterpret_cast<intptr_t>(&view)}), kCompErrParam);
  EXPECT_EQ(View(kViewOpenSelect, nullptr, {reinterpret_cast<intptr_t>(&plug)}), kCompErrParam);  // too few slots
  EXPECT_EQ(View(kViewTimerSelect, nullptr, {0}), kCompErrParam);
  // A valid view is opened here so that the refusals below come from the arguments and not from a
  // null view.
  ASSERT_EQ(View(kViewOpenSelect, nullptr, {reinterpret_cast<intptr_t>(&plug), reinterpret_cast<intptr_t>(&view)}),
            kCompNoErr);
  RuzMouseEvent odd{42, 1, 1, 0, 0};
  EXPECT_EQ(View(kViewMouseSelect, view, {reinterpret_cast<intptr_t>(&odd)}), kCompErrParam);
  EXPECT_EQ(View(kViewMouseSelect, view, {0}), kCompErrParam);
  // Claims two path entries but passes no array.
  EXPECT_EQ(View(kViewAnswerMenuSelect, view, {2, 0}), kCompErrParam);
  EXPECT_EQ(View(kViewGetSizeSelect, view, {0, 0}), kCompErrParam);
  // Closing still succeeds, so the refused calls left the view usable.
  EXPECT_EQ(View(kViewCloseSelect, view, {}), kCompNoErr);
}

}  // namespace
