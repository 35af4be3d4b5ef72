/*
 * Gives the editor tests a plug-in with one enum and one double parameter, strips with a known
 * colour per frame, and packed pixel reads. Host events reach a static callback, which finds its
 * object through the context pointer and appends to the same log as the change handler. One list
 * therefore shows the order of both.
 */
#include "tests/editor/EditorTestSupport.h"

#include <cstdio>

namespace edtest {

FakePlug::FakePlug()
    : IPlugAU(IPlugInstanceInfo{"com.ruz-tests.editor", ""}, kNumParams, "2-2", 1, "EditorTest", "", "ruz-tests",
              0x10000, 1, 2, 0, false, true, false, 0) {
  IParam* e = GetParam(kEnumParam);
  e->InitEnum("Mode", 1, 3);
  e->SetDisplayText(0, "ONE");
  e->SetDisplayText(1, "TWO");
  e->SetDisplayText(2, "THREE");
  GetParam(kDoubleParam)->InitDouble("Amount", 50.0, 0.0, 100.0, 0.1, "%");
  SetHostListener(&FakePlug::Listen, this);
}

void FakePlug::Listen(void* ctx, int32_t event, int32_t param, double value) {
  auto* self = static_cast<FakePlug*>(ctx);
  switch (event) {
    case kRuzEventGestureBegin: self->log.push_back("begin " + std::to_string(param)); break;
    case kRuzEventGestureEnd: self->log.push_back("end " + std::to_string(param)); break;
    // Events other than begin and end are logged as changes, with %g cutting the value to six
    // significant digits.
    default: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "change %d %g", param, value);
      self->log.push_back(buf);
    }
  }
}

ruz::Image MakeStrip(int w, int h, int frames, int alpha) {
  ruz::Image img(w, h * frames);
  for (int f = 0; f < frames; ++f)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = img.At(x, f * h + y);
        // Red stays distinct up to 25 frames (250); a 26th would wrap from 260 to 4.
        p[0] = static_cast<uint8_t>(10 * (f + 1));
        p[1] = 0;
        p[2] = 0;
        p[3] = static_cast<uint8_t>(alpha);
      }
  return img;
}

uint32_t PixelAt(const ruz::Image& img, int x, int y) {
  const uint8_t* p = img.At(x, y);
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint32_t PixelAt(const IGraphics& g, int x, int y) { return PixelAt(g.GetSurface(), x, y); }

}  // namespace edtest
