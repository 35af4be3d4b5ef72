#pragma once
// A small plug-in that records what the editor tells its host and which
// parameters its change handler saw, and helpers to make test bitmaps.
#include <memory>
#include <string>
#include <vector>

#include "framework/IPlugBase.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/Image.h"

namespace edtest {

enum { kEnumParam = 0, kDoubleParam = 1, kNumParams = 2 };

class FakePlug : public IPlugAU {
public:
  FakePlug();
  void OnParamChange(int paramIdx) override { log.push_back("handler " + std::to_string(paramIdx)); }
  // "begin 0", "change 0 0.5", "end 0", "handler 0", in order.
  std::vector<std::string> log;

private:
  static void Listen(void* ctx, int32_t event, int32_t param, double value);
};

// A strip of `frames` frames of w x h; frame i filled with the colour
// (10 * (i + 1), 0, 0, alpha).
ruz::Image MakeStrip(int w, int h, int frames, int alpha = 255);

// An IBitmap over an image the caller keeps alive.
inline IBitmap BitmapOf(const ruz::Image& img, int frames) { return IBitmap(&img, img.Width(), img.Height(), frames); }

// RGBA of one surface pixel as 0xRRGGBBAA.
uint32_t PixelAt(const IGraphics& g, int x, int y);
uint32_t PixelAt(const ruz::Image& img, int x, int y);

}  // namespace edtest
