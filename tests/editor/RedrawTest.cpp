// The redraw pass: the area of every dirty control (hidden ones too), the
// visible controls that meet it in attach order, one more pass on request.
#include <gtest/gtest.h>

#include "tests/editor/EditorTestSupport.h"

namespace {

// Records its draws into a shared log.
class Recorder : public IControl {
public:
  Recorder(IPlugBase* p, IRECT r, std::vector<std::string>* log, std::string name)
      : IControl(p, r), mLog(log), mName(std::move(name)) {}
  bool Draw(IGraphics*) override {
    mLog->push_back(mName);
    return true;
  }

private:
  std::vector<std::string>* mLog;
  std::string mName;
};

class RedrawFixture : public ::testing::Test {
protected:
  RedrawFixture() {
    a = add(IRECT(0, 0, 10, 10), "a");
    b = add(IRECT(5, 5, 15, 15), "b");   // overlaps a
    c = add(IRECT(30, 30, 40, 40), "c");  // apart
    g.OpenWindow();
    log.clear();
  }
  Recorder* add(IRECT r, const char* name) {
    auto* rec = new Recorder(&plug, r, &log, name);
    g.AttachControl(rec);
    return rec;
  }
  edtest::FakePlug plug;
  IGraphics g{&plug, 50, 50};
  std::vector<std::string> log;
  Recorder *a, *b, *c;
};

TEST_F(RedrawFixture, OpeningTheWindowDrawsEverything) {
  IGraphics other(&plug, 50, 50);
  std::vector<std::string> l2;
  other.AttachControl(new Recorder(&plug, IRECT(0, 0, 1, 1), &l2, "x"));
  other.AttachControl(new Recorder(&plug, IRECT(40, 40, 41, 41), &l2, "y"));
  other.OpenWindow();
  EXPECT_EQ(l2, (std::vector<std::string>{"x", "y"}));
  IRECT r;
  EXPECT_FALSE(other.IsDirty(&r));
}

TEST_F(RedrawFixture, DrawsTheControlsMeetingTheDirtyAreaInAttachOrder) {
  EXPECT_FALSE(g.RedrawPass().HasArea());
  EXPECT_TRUE(log.empty());
  b->SetDirty(false);
  EXPECT_EQ(g.RedrawPass(), IRECT(5, 5, 15, 15));
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));  // a lies under b's area
  log.clear();
  EXPECT_FALSE(g.RedrawPass().HasArea());
  EXPECT_TRUE(log.empty());
}

TEST_F(RedrawFixture, AHiddenControlsAreaIsRedrawnWithoutIt) {
  b->Hide(true);  // a page switch: b goes, what lies under it must show
  IRECT area;
  ASSERT_TRUE(g.IsDirty(&area));
  EXPECT_EQ(area, IRECT(5, 5, 15, 15));
  g.RedrawPass();
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

TEST_F(RedrawFixture, UnionCoversEveryDirtyControl) {
  a->SetDirty(false);
  c->SetDirty(false);
  EXPECT_EQ(g.RedrawPass(), IRECT(0, 0, 40, 40));
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RedrawFixture, RedrawAgainKeepsAControlDirtyOneMorePass) {
  c->SetValueFromPlug(0.2);  // first value: becomes the default
  g.RedrawPass();
  log.clear();
  c->SetValueFromPlug(0.7);  // a change: dirty, and once more
  g.RedrawPass();
  g.RedrawPass();
  EXPECT_EQ(log, (std::vector<std::string>{"c", "c"}));
  log.clear();
  g.RedrawPass();
  EXPECT_TRUE(log.empty());
  c->SetValueFromPlug(0.7);  // unchanged: nothing
  g.RedrawPass();
  EXPECT_TRUE(log.empty());
}

TEST_F(RedrawFixture, AHiddenControlIsNotDrawnInAFullRedraw) {
  c->Hide(true);
  g.OpenWindow();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
