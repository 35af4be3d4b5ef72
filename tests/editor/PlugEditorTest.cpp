// The plug-in's own editor, as its constructor builds it: the classes, places
// and defaults of the 104 controls, what a click reaches in the stacks, the
// Size knob's stepped frames, and values that come back from the controls
// unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "editor/RUZERUvodo_ctrls.h"
#include "framework/graphics/IGraphics.h"
#include "presets/IPresetMenu.h"
#include "tests/plugin/PlugHarness.h"

namespace {

class PlugEditorFixture : public ::testing::Test {
protected:
  PlugEditorFixture() : g(p->GetGUI<IGraphics>()) {}
  template <class C>
  int Count() const {
    int n = 0;
    for (int i = 0; i < g->NControls(); ++i) n += dynamic_cast<C*>(g->GetControl(i)) ? 1 : 0;
    return n;
  }
  int Hit(int x, int y) { return g->GetMouseControlIdx(x, y); }
  void Click(int x, int y) {
    g->OnMouseDown(x, y, &left);
    g->OnMouseUp(x, y, &left);
  }
  // The stored value exactly as the plug-in holds it.
  double Value(int idx) { return p->GetParam(idx)->Value(); }

  ruztest::Plug p;
  IGraphics* g;
  IMouseMod left{true};
};

TEST_F(PlugEditorFixture, TheConstructorBuildsEveryControlFromTheBundlesBitmaps) {
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Width(), 722);
  EXPECT_EQ(g->Height(), 324);
  EXPECT_TRUE(g->GetErrors().empty()) << g->GetErrors().front();
  ASSERT_EQ(g->NControls(), 105);
  EXPECT_EQ(Count<IKnobMultiControlNoText>(), 29);
  EXPECT_EQ(Count<IParamPopupMenu>(), 23);
  EXPECT_EQ(Count<IInvPURemote>(), 22);
  EXPECT_EQ(Count<IVoidContactControl<RUZERUvodo>>(), 7);
  EXPECT_EQ(Count<IVoidInvContactControl<RUZERUvodo>>(), 1);
  EXPECT_EQ(Count<ISwitchFramesControl>(), 2);
  EXPECT_EQ(Count<ITextControl>(), 2);
  EXPECT_EQ(Count<IPresetMenu>(), 1);

  int switches = 0, images = 0;
  for (int i = 1; i < g->NControls(); ++i) {
    IControl* c = g->GetControl(i);
    const auto& t = typeid(*c);
    switches += t == typeid(ISwitchControl);
    images += t == typeid(IBitmapControl);
    EXPECT_FALSE(c->IsHidden()) << i;
    EXPECT_FALSE(c->IsGrayed()) << i;
  }
  EXPECT_EQ(switches, 4);
  EXPECT_EQ(images, 13);

  // Every knob records itself in the one last-touched field, also from its
  // strip; only the four on the spread strip are horizontal, with gearing 1.
  for (int i = 0; i < g->NControls(); ++i) {
    auto* k = dynamic_cast<IKnobMultiControlNoText*>(g->GetControl(i));
    if (!k) continue;
    const int param = k->ParamIdx();
    const bool spread = param == kPan1 || param == kPan2 || param == kFilter1Spread || param == kFilter2Spread;
    EXPECT_EQ(k->GetDirection(), spread ? kHorizontal : kVertical) << param;
    EXPECT_EQ(k->GetGearing(), spread ? 1.0 : 2.0) << param;
    k->OnMouseDown(k->GetTextRect().L, k->GetTextRect().T, &left);
    EXPECT_EQ(p->mLastTouchedParam.load(), param);
  }
}

TEST_F(PlugEditorFixture, BoundControlsHoldTheirParametersDefaults) {
  struct { IControl* c; double v; } cases[] = {
      {p->mDecayKnob, 0.65},
      {p->mGainKnob, 0.7364721546439381},
      {p->mSizeKnob, 0.49403114869018117},
      {p->mPLFOWaveMenu, 0.25},
      {p->mQV1LevelKnob, 1.0},
      {p->mQV2LevelKnob, 0.0},
      {p->mTModSyncKnob, 1.0 / 3.0},
      {p->mAModSyncKnob, 1.0 / 3.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.c->GetValue(), c.v) << c.c->ParamIdx();
    EXPECT_EQ(c.c->GetDefaultValue(), c.v) << c.c->ParamIdx();
  }
  EXPECT_EQ(p->mMeterL->GetDefaultValue(), -1.0);  // no parameter: nothing pushed
  const IText& style = p->mValueText->GetIText();
  EXPECT_STREQ(style.mFont, "Arial");
  EXPECT_EQ(style.mSize, 12);
  EXPECT_EQ(style.mColor, IColor(160, 255, 255, 255));
  EXPECT_EQ(style.mStyle, IText::kStyleBold);
  EXPECT_EQ(style.mAlign, IText::kAlignCenter);
}

TEST_F(PlugEditorFixture, ClicksFollowTheStack) {
  // Every remote covers exactly its pop-up and lies above every pop-up.
  int highestPopup = -1, lowestRemote = 1000;
  for (int i = 0; i < g->NControls(); ++i) {
    if (dynamic_cast<IParamPopupMenu*>(g->GetControl(i))) highestPopup = i;
    if (auto* r = dynamic_cast<IInvPURemote*>(g->GetControl(i))) {
      lowestRemote = std::min(lowestRemote, i);
      EXPECT_EQ(*r->GetRECT(), *r->GetPopup()->GetRECT());
      EXPECT_NE(r->GetPopup(), p->mSizeSyncMenu);
    }
  }
  EXPECT_LT(highestPopup, lowestRemote);

  const int presetButton = g->GetControlIdx(p->mPresetMenuButton);
  for (int x : {430, 545, 659})
    for (int y : {297, 303, 309}) EXPECT_EQ(Hit(x, y), presetButton) << x << "," << y;
  EXPECT_EQ(*p->mPresetMenu->GetRECT(), IRECT(430, 297, 660, 310));
  // The filter labels lie in the knobs' bottom strips and under the knobs.
  EXPECT_EQ(Hit(445, 245), g->GetControlIdx(p->mF1P1Knob));
  EXPECT_EQ(Hit(366, 244), g->GetControlIdx(p->mF1P2Knob));
  EXPECT_EQ(Hit(130, 200), g->GetControlIdx(p->mSizeSyncMenu));
  EXPECT_EQ(Hit(140, 25), g->GetControlIdx(p->mALFOSyncModeRemote));
}

TEST_F(PlugEditorFixture, SteppedSizeFramesFallOnTheNoteOfEverySize) {
  const IParam* size = p->GetParam(kSize);
  for (int s = 10; s <= 100; ++s) {
    const int note = static_cast<int>(std::floor((s - 10 + 18) / 18.0));
    const double v = size->GetNormalized(s);
    EXPECT_EQ(IKnobMultiControlNoText::FrameOf(v, 51, 5.0, size->GetShape()), 10 * (note - 1) + 1) << "Size " << s;
  }
}

TEST_F(PlugEditorFixture, APressOrADoubleClickSendsBackTheValueItCameWith) {
  p.Set(kLFOrate, 100.0);
  Click(72, 120);  // Gain at its default 0 dB
  EXPECT_EQ(Value(kGain), 0.0);
  EXPECT_FALSE(std::signbit(Value(kGain)));
  Click(215, 40);  // the T-Mod Rate knob at 100 Hz
  EXPECT_EQ(Value(kLFOrate), 100.0);
  p.Set(kGain, -7.3);
  g->OnMouseDblClick(72, 120, &left);
  EXPECT_EQ(Value(kGain), 0.0);
  g->OnMouseDown(215, 40, &left);
  g->OnMouseDrag(215, 30, &left);
  g->OnMouseUp(215, 30, &left);
  EXPECT_GT(Value(kLFOrate), 100.0);
  g->OnMouseDblClick(215, 40, &left);
  EXPECT_EQ(Value(kLFOrate), 1.0);
}

TEST_F(PlugEditorFixture, FractionsFromTheHostShowAsTheTruncatedValueTheyActAs) {
  p.Set(kTimeModePU, 2.7);  // acts as DELAY I
  p.Set(kSoloPU, 0.6);      // acts as off
  EXPECT_EQ(g->GetControl(76)->GetValue(), 2.0 / 6.0);
  EXPECT_EQ(g->GetControl(3)->GetValue(), 0.0);
  EXPECT_EQ(p->mTimeMode, kTimeDelay1);

  g->OpenWindow();
  g->QueueMenuDismiss();
  Click(569, 43);  // the Time Mode remote
  ASSERT_FALSE(g->GetRequests().empty());
  const auto& lines = g->GetRequests().back().lines;
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[3], "  2 [x] \"DELAY I\"");
  EXPECT_EQ(Value(kTimeModePU), 2.0);  // re-sent as shown: still DELAY I
  EXPECT_EQ(p->mTimeMode, kTimeDelay1);
}

}  // namespace
