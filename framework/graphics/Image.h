#pragma once
// Straight-alpha RGBA images, the "over" blend the editor draws with, and PNG
// files in and out (libpng). Shared by the editor surface and the bitmap
// generator, so it knows nothing of plug-ins or controls.
#include <cstdint>
#include <string>
#include <vector>

namespace ruz {

struct Rect {  // left, top inclusive; right, bottom exclusive
  int L = 0, T = 0, R = 0, B = 0;
  bool Empty() const { return R <= L || B <= T; }
  Rect Intersect(const Rect& o) const;
};

// 8-bit RGBA, rows top to bottom, colour not premultiplied by alpha.
class Image {
public:
  Image() = default;
  Image(int w, int h, uint32_t rgba = 0);  // rgba packed as 0xRRGGBBAA

  int Width() const { return mW; }
  int Height() const { return mH; }
  bool Empty() const { return mW <= 0 || mH <= 0; }
  uint8_t* Row(int y) { return mPixels.data() + static_cast<size_t>(y) * mW * 4; }
  const uint8_t* Row(int y) const { return mPixels.data() + static_cast<size_t>(y) * mW * 4; }
  uint8_t* At(int x, int y) { return Row(y) + x * 4; }
  const uint8_t* At(int x, int y) const { return Row(y) + x * 4; }
  const std::vector<uint8_t>& Pixels() const { return mPixels; }
  std::vector<uint8_t>& Pixels() { return mPixels; }
  void Fill(uint32_t rgba);

private:
  int mW = 0, mH = 0;
  std::vector<uint8_t> mPixels;
};

// Source over destination in straight alpha; `alpha` (0..255) scales the
// source's own alpha. Exact for opaque destinations: c = (s*a + d*(255-a)) / 255, rounded.
void BlendPixel(uint8_t* dst, const uint8_t* src, int alpha);
void BlendColor(uint8_t* dst, int r, int g, int b, int a);

// Copies the rectangle (srcX, srcY, w, h) of `src` over `dst` at (dstX, dstY),
// blending by per-pixel alpha times `weight` (0..1), limited to `clip` and to
// both images.
void BlitOver(Image& dst, int dstX, int dstY, const Image& src, int srcX, int srcY, int w, int h,
              const Rect& clip, double weight);

// PNG decode to RGBA. On failure returns false and sets `error`; `out` is empty.
bool ReadPNGFile(const std::string& path, Image& out, std::string& error);
bool ReadPNGMemory(const uint8_t* data, size_t size, Image& out, std::string& error);

// PNG encode, RGBA 8-bit, fixed compression and filter, no time chunk: the same
// pixels always give the same bytes.
bool EncodePNG(const Image& img, std::vector<uint8_t>& out, std::string& error);
bool WritePNGFile(const std::string& path, const Image& img, std::string& error);

}  // namespace ruz
