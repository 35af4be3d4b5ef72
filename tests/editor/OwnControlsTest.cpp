// The editor's own controls under the framework's mouse dispatch: the knob's
// press, strip, drag steps, double-click and frame choice, the member-function
// buttons, and the remote that opens its pop-up's menu.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/RUZERUvodo_ctrls.h"
#include "tests/editor/EditorTestSupport.h"

namespace {

using Log = std::vector<std::string>;

class OwnControlsFixture : public ::testing::Test {
protected:
  // Each strip is declared before its bitmap because members are initialized in declaration order
  // and BitmapOf reads the strip. The graphics object is not attached yet, so a test can add its
  // controls first.
  OwnControlsFixture()
      : knobStrip(edtest::MakeStrip(8, 8, 51)), knobBmp(edtest::BitmapOf(knobStrip, 51)),
        popStrip(edtest::MakeStrip(20, 10, 3)), popBmp(edtest::BitmapOf(popStrip, 3)),
        buttonStrip(edtest::MakeStrip(10, 10, 2)), buttonBmp(edtest::BitmapOf(buttonStrip, 2)) {
    g = new IGraphics(&plug, 400, 300);
  }
  // The plug owns the graphics object once Open has attached it. Deleting it here is for a test
  // that ends before that, and doing so after Open would free it twice.
  ~OwnControlsFixture() override {
    if (plug.GetGUI<IGraphics>() != g) delete g;
  }
  // Call this after adding the controls: attaching is what gives them their parameters' values,
  // 0.5 for the knobs. Log entries from opening are then dropped.
  void Open() {
    plug.AttachGraphics(g);
    g->OpenWindow();
    plug.log.clear();
  }
  IKnobMultiControlNoText* AddKnob(IRECT r, EDirection dir = kVertical) {
    auto* k = new IKnobMultiControlNoText(&plug, r, edtest::kDoubleParam, &knobBmp, &lastTouched, dir);
    g->AttachControl(k);
    return k;
  }
  void Click(int x, int y) {
    g->OnMouseDown(x, y, &left);
    g->OnMouseUp(x, y, &left);
  }

  edtest::FakePlug plug;
  IGraphics* g;
  ruz::Image knobStrip;
  IBitmap knobBmp;
  ruz::Image popStrip;
  IBitmap popBmp;
  ruz::Image buttonStrip;
  IBitmap buttonBmp;
  // -7 matches no parameter index used here, not even the -1 for "no parameter", so a changed
  // value proves that a knob recorded itself.
  Relaxed<int> lastTouched{-7};
  IMouseMod left{true};

public:
  int calls = 0;
  // Public because the tests name it as &OwnControlsFixture::Count. A derived test class may not
  // form a pointer to a protected member through the base class's name.
  void Count() { ++calls; }
};

// The strip is the bottom 20 pixels of the control, here from 174 - 20 = 154. Row 153 is therefore
// the last that sends the value and row 154 the first that only records the touch.
TEST_F(OwnControlsFixture, KnobPressSendsTheUnchangedValueOutsideItsStripAndOnlyRecordsInsideIt) {
  IKnobMultiControlNoText* knob = AddKnob(IRECT(36, 92, 108, 174));
  Open();
  EXPECT_EQ(knob->GetTextRect(), IRECT(36, 154, 108, 174));
  EXPECT_EQ(knob->GetImageRect(), IRECT(36, 92, 44, 100));  // the frame's size, not the control's

  Click(40, 153);
  EXPECT_EQ(lastTouched.load(), edtest::kDoubleParam);
  EXPECT_EQ(plug.log, (Log{"begin 1", "change 1 0.5", "handler 1", "end 1"}));
  EXPECT_EQ(plug.GetParam(edtest::kDoubleParam)->Value(), 50.0);

  plug.log.clear();
  lastTouched.store(-7);
  Click(40, 154);
  EXPECT_EQ(lastTouched.load(), edtest::kDoubleParam);
  EXPECT_EQ(plug.log, (Log{"begin 1", "end 1"}));  // the strip sends nothing

  // A drag that starts in the strip changes the value as usual.
  plug.log.clear();
  g->OnMouseDown(40, 170, &left);
  g->OnMouseDrag(40, 166, &left);
  g->OnMouseUp(40, 166, &left);
  EXPECT_NEAR(knob->GetValue(), 0.5 + 4.0 / 164.0, 1e-15);
}

// The full range takes length times gearing: 82 * 2 = 164 pixels, 144 * 2 = 288, and 90 * 1 = 90
// for the horizontal knob. Shift and control each cut the step to a tenth. The cases add up on the
// same knobs, so each delta is taken from the value just before its drag.
TEST_F(OwnControlsFixture, KnobDragStepsBySizeDirectionAndModifier) {
  IKnobMultiControlNoText* v82 = AddKnob(IRECT(36, 193, 108, 275));
  IKnobMultiControlNoText* v144 = AddKnob(IRECT(181, 110, 325, 254));
  IKnobMultiControlNoText* h90 = AddKnob(IRECT(386, 156, 476, 176), kHorizontal);
  Open();
  EXPECT_EQ(v82->GetGearing(), 2.0);
  EXPECT_EQ(h90->GetGearing(), 1.0);
  IMouseMod s(true, false, true), c(true, false, false, true);
  struct { IKnobMultiControlNoText* k; int dx, dy; IMouseMod* m; double delta; } cases[] = {
      {v82, 0, -1, &left, 1.0 / 164.0}, {v82, 0, -1, &s, 1.0 / 1640.0}, {v82, 0, 3, &c, -3.0 / 1640.0},
      {v144, 0, -1, &left, 1.0 / 288.0}, {v144, 7, 0, &left, 0.0},     {h90, 9, 0, &left, 9.0 / 90.0},
      {h90, -9, 0, &c, -0.9 / 90.0},      {h90, 0, -5, &left, 0.0},
  };
  for (const auto& k : cases) {
    const double before = k.k->GetValue();
    k.k->OnMouseDrag(0, 0, k.dx, k.dy, k.m);
    EXPECT_NEAR(k.k->GetValue() - before, k.delta, 1e-15) << k.dx << " " << k.dy;
  }
  // The 90 x 20 knob is all strip: a press never sends.
  plug.log.clear();
  Click(400, 160);
  EXPECT_EQ(plug.log, (Log{"begin 1", "end 1"}));
}

// The drag moves the value by 30 / 132, about 0.23, before the double-click restores it. The
// second knob has a parameter too, but it is not attached and so was given no default to return
// to.
TEST_F(OwnControlsFixture, KnobDoubleClickReturnsToTheDefaultItWasGiven) {
  IKnobMultiControlNoText* knob = AddKnob(IRECT(0, 0, 56, 66));
  Open();
  knob->OnMouseDrag(0, 0, 0, -30, &left);
  plug.log.clear();
  g->OnMouseDblClick(20, 20, &left);
  EXPECT_EQ(knob->GetValue(), 0.5);
  EXPECT_EQ(plug.log, (Log{"change 1 0.5", "handler 1"}));
  EXPECT_EQ(plug.GetParam(edtest::kDoubleParam)->Value(), 50.0);

  IKnobMultiControlNoText fresh(&plug, IRECT(0, 0, 10, 10), edtest::kDoubleParam, &knobBmp, &lastTouched);
  fresh.OnMouseDblClick(1, 1, &left);  // never had a value from the plug-in
  EXPECT_EQ(fresh.GetValue(), 0.0);
}

// Frames count from 1. Continuous choice spreads the value over the gaps between frames: 0.5 of 51
// is 1 + 25 = 26. With five steps the value is first cut down to a whole step: 0.79 * 5 gives 3,
// and 3 * 10 + 1 is frame 31. Step counts of 0, 0.5 or NaN give the continuous frame, values
// outside 0 to 1 stop at the end frames, and a NaN value or exponent, or zero frames, gives frame
// 1.
TEST(KnobFrames, ContinuousAndSteppedFrameChoice) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct { double v; int n; double steps, exponent; int frame; } cases[] = {
      {0.0, 51, 0, 1, 1},    {1.0, 51, 0, 1, 51},    {0.5, 51, 0, 1, 26},   {0.5, 101, 0, 1, 51},
      {0.0, 51, 5, 1, 1},    {0.2, 51, 5, 1, 11},    {0.4, 51, 5, 1, 21},   {0.6, 51, 5, 1, 31},
      {0.8, 51, 5, 1, 41},   {1.0, 51, 5, 1, 51},    {0.79, 51, 5, 1, 31},  {0.5, 51, 5, 1, 21},
      {0.5, 5, 5, 1, 3},     {0.5, 4, 5, 1, 3},      {0.5, 51, 0.5, 1, 26}, {0.5, 51, 51, 1, 26},
      {nan, 51, 0, 1, 1},    {nan, 51, 5, 1.15, 1},  {-3.0, 51, 5, 1, 1},   {7.0, 51, 5, 1, 51},
      {7.0, 51, 0, 1, 51},   {0.5, 51, 5, nan, 1},   {0.5, 0, 0, 1, 1},     {0.5, 51, nan, 1, 26},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IKnobMultiControlNoText::FrameOf(c.v, c.n, c.steps, c.exponent), c.frame)
        << c.v << " of " << c.n << " in " << c.steps << " steps";
}

TEST_F(OwnControlsFixture, SteppingChangesTheDrawnFrame) {
  IKnobMultiControlNoText* knob = AddKnob(IRECT(0, 0, 8, 8));
  Open();  // 0.5: frame 26 continuous
  // The test strip stores ten times the frame number in the pixel's top byte, which wraps at 256,
  // so frame 26 reads as 4.
  EXPECT_EQ(edtest::PixelAt(*g, 2, 2) >> 24, 260u % 256u);
  // The result tells whether the settings changed, so repeating the same ones gives false. At 0.5
  // the five steps select step 2, which is frame 21.
  EXPECT_TRUE(knob->SetSteps(5.0, 1.0));
  EXPECT_FALSE(knob->SetSteps(5.0, 1.0));
  g->SetAllControlsDirty();
  g->RedrawPass();
  EXPECT_EQ(edtest::PixelAt(*g, 2, 2) >> 24, 210u);  // frame 21
}

// The release makes the call, and capture brings it to the button even from 300,200. A
// double-click counts as another press, so a click, then a click and double-click, add up to three
// calls. The invisible area follows the same rule and brings the total to five.
TEST_F(OwnControlsFixture, ButtonsCallAtReleaseWhereverAndTwiceForADoubleClick) {
  auto* button = new IVoidContactControl<OwnControlsFixture>(&plug, 10, 10, &buttonBmp, this, &OwnControlsFixture::Count);
  auto* area =
      new IVoidInvContactControl<OwnControlsFixture>(&plug, IRECT(50, 50, 90, 60), this, &OwnControlsFixture::Count);
  g->AttachControl(button);
  g->AttachControl(area);
  Open();
  g->OnMouseDown(12, 12, &left);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(button->GetValue(), 1.0);  // drawn pressed until the release
  g->OnMouseUp(300, 200, &left);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(button->GetValue(), 0.0);
  EXPECT_TRUE(button->GetRedraw());

  g->OnMouseDown(12, 12, &left);
  g->OnMouseUp(12, 12, &left);
  g->OnMouseDblClick(12, 12, &left);
  g->OnMouseUp(12, 12, &left);
  EXPECT_EQ(calls, 3);

  Click(60, 55);
  g->OnMouseDblClick(60, 55, &left);
  g->OnMouseUp(0, 0, &left);
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(area->GetValue(), 0.0);
  EXPECT_TRUE(plug.log.empty());  // no parameter
}

// The remote is attached after its pop-up and covers the same rectangle, so it takes the click in
// the pop-up's place.
TEST_F(OwnControlsFixture, RemoteOpensItsPopUpsMenuInsideTheHostsGesture) {
  auto* pop = new IParamPopupMenu(&plug, 100, 100, edtest::kEnumParam, &popBmp);
  auto* remote = new IInvPURemote(&plug, *pop->GetRECT(), pop);
  g->AttachControl(pop);
  g->AttachControl(remote);
  Open();
  EXPECT_EQ(pop->mParam, edtest::kEnumParam);
  EXPECT_FALSE(pop->IsPromptDisabled());
  EXPECT_EQ(g->GetMouseControlIdx(105, 105), g->GetControlIdx(remote));

  // The answer must be queued before the click, because the menu opens and is answered while the
  // click is being handled. "THREE" is the last of the choices: normalized 1, integer 2.
  g->QueueMenuAnswer({"THREE"});
  Click(105, 105);
  EXPECT_EQ(plug.log, (Log{"begin 0", "change 0 1", "handler 0", "change 0 1", "handler 0", "change 0 1", "end 0"}));
  EXPECT_EQ(plug.GetParam(edtest::kEnumParam)->Int(), 2);

  // Dismissed: the handler still runs with the unchanged value.
  plug.log.clear();
  g->QueueMenuDismiss();
  Click(105, 105);
  EXPECT_EQ(plug.log, (Log{"begin 0", "change 0 1", "handler 0", "change 0 1", "end 0"}));
  EXPECT_EQ(plug.GetParam(edtest::kEnumParam)->Int(), 2);
  EXPECT_EQ(remote->GetValue(), 0.0);  // the remote itself never takes a value
}

}  // namespace
