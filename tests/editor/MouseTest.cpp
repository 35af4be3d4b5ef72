// Mouse dispatch: hit test from the top down past hidden and greyed controls,
// capture between press and release, the host gesture around it, drags in
// pixel deltas, double-clicks and the wheel.
#include <gtest/gtest.h>

#include "tests/editor/EditorTestSupport.h"

namespace {

using Log = std::vector<std::string>;

// Logs every mouse call it receives.
class Probe : public IControl {
public:
  // The log is borrowed and shared by the probes of a fixture, so its entries also show the order
  // of calls across controls.
  Probe(IPlugBase* p, IRECT r, int param, Log* log, std::string name)
      : IControl(p, r, param), mLog(log), mName(std::move(name)) {}
  void OnMouseDown(int x, int y, IMouseMod* m) override { add("down", x, y, m); }
  void OnMouseUp(int x, int y, IMouseMod* m) override { add("up", x, y, m); }
  void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* m) override {
    add("drag " + std::to_string(dX) + " " + std::to_string(dY), x, y, m);
  }
  void OnMouseDblClick(int x, int y, IMouseMod* m) override { add("dbl", x, y, m); }
  void OnMouseWheel(int x, int y, IMouseMod* m, int d) override { add("wheel " + std::to_string(d), x, y, m); }
  bool Draw(IGraphics*) override { return true; }

private:
  // Builds entries such as "knob drag 3 -3 @15,9", with " shift" appended when that modifier is
  // set. Other modifiers leave no trace, and m must not be null.
  void add(const std::string& what, int x, int y, IMouseMod* m) {
    mLog->push_back(mName + " " + what + " @" + std::to_string(x) + "," + std::to_string(y) + (m->S ? " shift" : ""));
  }
  Log* mLog;
  std::string mName;
};

class MouseFixture : public ::testing::Test {
protected:
  // Attach order is stacking order and index: bottom is 0, knob 1 and top 2. The plug's log is
  // cleared last, so a test sees just the notifications it causes itself.
  MouseFixture() {
    g = new IGraphics(&plug, 100, 100);
    bottom = add(IRECT(0, 0, 100, 100), -1, "bottom");
    knob = add(IRECT(10, 10, 30, 30), edtest::kDoubleParam, "knob");
    top = add(IRECT(20, 20, 40, 40), -1, "top");  // overlaps the knob's corner
    plug.AttachGraphics(g);
    plug.log.clear();
  }
  Probe* add(IRECT r, int param, const char* name) {
    auto* p = new Probe(&plug, r, param, &log, name);
    g->AttachControl(p);
    return p;
  }
  edtest::FakePlug plug;  // owns g once attached
  IGraphics* g;
  Log log;
  Probe *bottom, *knob, *top;
  IMouseMod left{true};
};

// The point 25,25 lies in all three controls, 15,15 in knob and bottom, and 60,60 in bottom alone,
// so each press should reach the uppermost of those.
TEST_F(MouseFixture, TheLastAttachedControlAtThePointTakesThePress) {
  g->OnMouseDown(25, 25, &left);
  g->OnMouseUp(25, 25, &left);
  g->OnMouseDown(15, 15, &left);
  g->OnMouseUp(15, 15, &left);
  g->OnMouseDown(60, 60, &left);
  g->OnMouseUp(60, 60, &left);
  EXPECT_EQ(log, (Log{"top down @25,25", "top up @25,25", "knob down @15,15", "knob up @15,15",
                      "bottom down @60,60", "bottom up @60,60"}));
}

// Taking away one layer at a time at the same point hands the press to the next one below, until
// index 0, the bottom, is left.
TEST_F(MouseFixture, HiddenAndGreyedControlsArePassedOver) {
  top->Hide(true);
  g->OnMouseDown(25, 25, &left);
  g->OnMouseUp(25, 25, &left);
  knob->GrayOut(true);
  g->OnMouseDown(25, 25, &left);
  g->OnMouseUp(25, 25, &left);
  EXPECT_EQ(log, (Log{"knob down @25,25", "knob up @25,25", "bottom down @25,25", "bottom up @25,25"}));
  EXPECT_EQ(g->GetMouseControlIdx(25, 25), 0);
}

// Deltas count from the previous mouse position, not from the press: 12,12 to 15,9 gives 3 -3, and
// from there to 80,90 gives 65 81. The modifier comes from each event, so shift shows up on one
// drag only.
TEST_F(MouseFixture, CaptureHoldsFromPressToReleaseWherever) {
  IMouseMod shift(true, false, true);
  g->OnMouseDown(12, 12, &left);
  g->OnMouseDrag(12, 12, &left);  // no movement: nothing
  g->OnMouseDrag(15, 9, &left);
  g->OnMouseDrag(80, 90, &shift);  // far outside, over other controls
  g->OnMouseUp(80, 90, &left);
  g->OnMouseDrag(85, 95, &left);   // released: nothing captured
  EXPECT_EQ(log, (Log{"knob down @12,12", "knob drag 3 -3 @15,9", "knob drag 65 81 @80,90 shift", "knob up @80,90"}));
}

// The release at 50,50 is outside the knob, yet the gesture still ends, because the captured
// control decides and not the one under the pointer. A begin without its end would leave the host
// with an open gesture.
TEST_F(MouseFixture, GestureOfAControlWithAParameterWrapsPressAndRelease) {
  g->OnMouseDown(12, 12, &left);
  g->OnMouseUp(50, 50, &left);
  g->OnMouseDown(25, 25, &left);  // no parameter: no gesture
  g->OnMouseUp(25, 25, &left);
  EXPECT_EQ(plug.log, (Log{"begin 1", "end 1"}));
}

// The two controls differ in capture. The top's double-click arrives as "down" and so gets the
// later "up", while the knob's arrives as "dbl" and its release reaches nobody.
TEST_F(MouseFixture, DoubleClickIsAPressWhenTheControlAsks) {
  top->SetMouseDblAsSingleClick(true);
  g->OnMouseDblClick(25, 25, &left);  // captured as a press, without a gesture begin
  g->OnMouseUp(25, 25, &left);
  g->OnMouseDblClick(12, 12, &left);  // the knob takes double-clicks as such
  g->OnMouseUp(12, 12, &left);        // nothing captured
  EXPECT_EQ(log, (Log{"top down @25,25", "top up @25,25", "knob dbl @12,12"}));
  EXPECT_TRUE(plug.log.empty());
}

// No press comes first, so the wheel relies on a hit test and not on capture. The point 99,99 is
// the last pixel inside the bottom control.
TEST_F(MouseFixture, WheelGoesToTheControlUnderThePointer) {
  g->OnMouseWheel(15, 15, &left, -2);
  g->OnMouseWheel(99, 99, &left, 1);
  EXPECT_EQ(log, (Log{"knob wheel -2 @15,15", "bottom wheel 1 @99,99"}));
}

// x = 150 is outside the 100 pixel wide window. The press captures nothing, so the drag and
// release that follow have no receiver either.
TEST_F(MouseFixture, NothingHitNothingHappens) {
  g->OnMouseDown(150, 10, &left);
  g->OnMouseDrag(160, 10, &left);
  g->OnMouseUp(160, 10, &left);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(plug.log.empty());
}

// The stock knob under real dispatch: gearing and the order of notifications.
class KnobFixture : public ::testing::Test {
protected:
  // The two knobs share one parameter but differ in direction and gearing, which lets the same
  // drag rules be checked on both axes.
  KnobFixture() {
    g = new IGraphics(&plug, 200, 200);
    vertical = new IKnobControl(&plug, IRECT(36, 92, 108, 174), edtest::kDoubleParam, kVertical, 2.0);
    horizontal = new IKnobControl(&plug, IRECT(0, 180, 90, 200), edtest::kDoubleParam, kHorizontal, 1.0);
    g->AttachControl(vertical);
    g->AttachControl(horizontal);
    plug.AttachGraphics(g);  // both take 0.5, the parameter's position
    plug.log.clear();
  }
  edtest::FakePlug plug;
  IGraphics* g;
  IKnobControl *vertical, *horizontal;
};

// A step is pixels / (length * gearing): 82 high with gearing 2 needs 164 pixels for the full
// range, 90 wide with gearing 1 needs 90. Up and right increase the value, shift or control
// divides the step by ten, and movement across the knob's axis counts for nothing.
TEST_F(KnobFixture, DragStepsFollowHeightAndGearing) {
  IMouseMod l(true), s(true, false, true), c(true, false, false, true);
  struct { IKnobControl* k; int dx, dy; IMouseMod* m; double delta; } cases[] = {
      {vertical, 0, -1, &l, 1.0 / 164.0},
      {vertical, 0, 2, &l, -2.0 / 164.0},
      {vertical, 0, -1, &s, 1.0 / 1640.0},
      {vertical, 0, -1, &c, 1.0 / 1640.0},
      {vertical, 5, 0, &l, 0.0},
      {horizontal, 9, 0, &l, 9.0 / 90.0},
      {horizontal, 9, 0, &s, 0.9 / 90.0},
  };
  for (const auto& k : cases) {
    const double before = k.k->GetValue();
    k.k->OnMouseDrag(0, 0, k.dx, k.dy, k.m);
    EXPECT_NEAR(k.k->GetValue() - before, k.delta, 1e-12);
  }
}

// 41 / 164 is 0.25, so 0.5 becomes 0.75, which is 75 in the parameter's own units. The press adds
// no change of its own, and the change is logged before the handler runs, both inside the gesture.
TEST_F(KnobFixture, PressDragReleaseTellsTheHostInOrder) {
  IMouseMod l(true);
  g->OnMouseDown(50, 100, &l);
  g->OnMouseDrag(50, 59, &l);  // 41 px up: +0.25
  g->OnMouseUp(50, 59, &l);
  EXPECT_EQ(plug.log, (Log{"begin 1", "change 1 0.75", "handler 1", "end 1"}));
  EXPECT_DOUBLE_EQ(plug.GetParam(edtest::kDoubleParam)->Value(), 75.0);
}

// 1000 pixels up would add about 6.1 and stops at 1. The last step shows that one wheel notch is
// worth 0.01, and that it counts from the limit, not from the overshoot.
TEST_F(KnobFixture, ValuesStayWithinZeroToOne) {
  IMouseMod l(true);
  vertical->OnMouseDrag(0, 0, 0, -1000, &l);
  EXPECT_EQ(vertical->GetValue(), 1.0);
  vertical->OnMouseWheel(0, 0, &l, -500);
  EXPECT_EQ(vertical->GetValue(), 0.0);
  vertical->OnMouseWheel(0, 0, &l, 3);
  EXPECT_NEAR(vertical->GetValue(), 0.03, 1e-12);
}

// The drag first moves the value to about 0.62, so the return to 0.5 is a real change. It reaches
// the host without a begin or end, since the double-click is not captured as a press.
TEST_F(KnobFixture, DoubleClickReturnsToTheFirstValueFromThePlug) {
  IMouseMod l(true);
  vertical->OnMouseDrag(0, 0, 0, -20, &l);
  plug.log.clear();
  g->OnMouseDblClick(50, 100, &l);
  EXPECT_DOUBLE_EQ(vertical->GetValue(), 0.5);
  EXPECT_EQ(plug.log, (Log{"change 1 0.5", "handler 1"}));
  // A control that never had a value from the plug-in ignores it.
  IKnobControl fresh(&plug, IRECT(0, 0, 10, 10), -1);
  fresh.OnMouseDblClick(1, 1, &l);
  EXPECT_EQ(fresh.GetValue(), 0.0);
}

}  // namespace
