// What the render thread and the change handler do to controls allocates
// nothing: a counting global operator new, armed around the calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/editor/EditorTestSupport.h"

namespace {
thread_local bool tArmed = false;
thread_local int tCount = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (tArmed) ++tCount;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The replaced operator new allocates with malloc, so free is its match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

struct Armed {
  Armed() { tCount = 0; tArmed = true; }
  ~Armed() { tArmed = false; }
  int count() const { return tCount; }
};

TEST(RenderSide, ControlWritesDoNotAllocate) {
  edtest::FakePlug plug;
  auto* g = new IGraphics(&plug, 100, 100);
  ruz::Image strip = edtest::MakeStrip(16, 16, 200);
  IBitmap bmp = edtest::BitmapOf(strip, 200);
  auto* meter = new IBitmapControl(&plug, 0, 0, -1, &bmp);
  auto* knob = new IKnobControl(&plug, IRECT(20, 0, 40, 20), edtest::kDoubleParam);
  IText style;
  auto* text = new ITextControl(&plug, IRECT(0, 40, 100, 60), &style, "");
  g->AttachControl(meter);
  g->AttachControl(knob);
  g->AttachControl(text);
  plug.AttachGraphics(g);
  g->OpenWindow();

  {
    Armed check;  // the counter sees allocations at all
    // A direct call the compiler may not elide, as it may a new-expression.
    void* probe = ::operator new(16);
    asm volatile("" : : "r"(probe) : "memory");
    ::operator delete(probe);
    if (check.count() == 0) GTEST_SKIP() << "this build's allocator does not reach the counting operator new";
    ASSERT_EQ(check.count(), 1);
  }
  int count = 0;
  {
    Armed armed;
    for (int i = 0; i < 1000; ++i) {
      meter->SetValueFromPlug(i / 999.0);
      g->SetParameterFromPlug(edtest::kDoubleParam, i * 0.1, false);
      g->SetParameterFromPlug(edtest::kEnumParam, 0.5, true);
      text->SetTextFromPlug(i % 2 ? "a text that is long enough to leave any small-string buffer" : "another");
      knob->Hide(i % 2 == 0);
      knob->GrayOut(i % 3 == 0);
    }
    count = armed.count();
  }
  EXPECT_EQ(count, 0);
  g->RedrawPass();
}

}  // namespace
