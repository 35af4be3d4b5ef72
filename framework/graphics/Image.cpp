/*
 * Holds pixels as tightly packed four-byte RGBA rows, composites them with integer arithmetic and
 * moves them to and from PNG through libpng. BlitOver clips a copy down to a target rectangle and
 * sends each pixel through BlendPixel, which scales the alpha and leaves the mixing to BlendColor.
 * Both readers start a libpng image from their own source and share FinishRead for the rest.
 * Writing a file first encodes it completely in memory.
 */
#include "framework/graphics/Image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ruz {

Rect Rect::Intersect(const Rect& o) const {
  Rect r{std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B)};
  // Rectangles that don't overlap collapse to all zeros instead of keeping inverted edges.
  if (r.Empty()) return Rect{};
  return r;
}

Image::Image(int w, int h, uint32_t rgba) : mW(std::max(0, w)), mH(std::max(0, h)) {
  // The cast comes first so that the product is computed in size_t and can't overflow int.
  mPixels.resize(static_cast<size_t>(mW) * mH * 4);
  Fill(rgba);
}

void Image::Fill(uint32_t rgba) {
  const uint8_t p[4] = {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
  for (size_t i = 0; i < mPixels.size(); i += 4) std::memcpy(&mPixels[i], p, 4);
}

void BlendColor(uint8_t* d, int r, int g, int b, int a) {
  if (a <= 0) return;
  if (a >= 255) {
    d[0] = uint8_t(r); d[1] = uint8_t(g); d[2] = uint8_t(b); d[3] = 255;
    return;
  }
  const int da = d[3];
  if (da == 255) {  // the common case: an opaque panel below
    // The +127 rounds to nearest: black at alpha 128 over white 255 gives (0 * 128 + 255 * 127 +
    // 127) / 255 = 127. The destination alpha stays 255.
    const int ia = 255 - a;
    d[0] = uint8_t((r * a + d[0] * ia + 127) / 255);
    d[1] = uint8_t((g * a + d[1] * ia + 127) / 255);
    d[2] = uint8_t((b * a + d[2] * ia + 127) / 255);
    return;
  }
  // General straight-alpha "over", in units of 1/(255*255).
  const int fs = a * 255, fd = da * (255 - a), fo = fs + fd;
  if (fo == 0) return;
  // Each colour is weighted by its share of the resulting alpha. With a = 128 over da = 128, fs is
  // 32640, fd is 16256 and fo is 48896, so the source counts for about two thirds and the new
  // alpha is 192. Over a fully transparent pixel fd is 0 and the source colour is taken unchanged.
  d[0] = uint8_t((r * fs + d[0] * fd + fo / 2) / fo);
  d[1] = uint8_t((g * fs + d[1] * fd + fo / 2) / fo);
  d[2] = uint8_t((b * fs + d[2] * fd + fo / 2) / fo);
  d[3] = uint8_t((fo + 127) / 255);
}

void BlendPixel(uint8_t* dst, const uint8_t* src, int alpha) {
  const int a = (src[3] * alpha + 127) / 255;
  BlendColor(dst, src[0], src[1], src[2], a);
}

void BlitOver(Image& dst, int dstX, int dstY, const Image& src, int srcX, int srcY, int w, int h,
              const Rect& clip, double weight) {
  // Written as a negated comparison so that a NaN weight is refused as well.
  if (src.Empty() || dst.Empty() || w <= 0 || h <= 0 || !(weight > 0.0)) return;
  const int alpha = weight >= 1.0 ? 255 : static_cast<int>(std::lround(weight * 255.0));
  // Limit the source rectangle to the source image.
  if (srcX < 0) { dstX -= srcX; w += srcX; srcX = 0; }
  // Moving the destination by the same amount keeps the pixels aligned: srcY -3, h 10 and dstY 20
  // become srcY 0, h 7 and dstY 23.
  if (srcY < 0) { dstY -= srcY; h += srcY; srcY = 0; }
  w = std::min(w, src.Width() - srcX);
  h = std::min(h, src.Height() - srcY);
  // If the source limits left w or h at zero or below, this rectangle is empty and the copy ends
  // at the check below.
  Rect target = Rect{dstX, dstY, dstX + w, dstY + h}
                    .Intersect(clip)
                    .Intersect(Rect{0, 0, dst.Width(), dst.Height()});
  if (target.Empty()) return;
  for (int y = target.T; y < target.B; ++y) {
    uint8_t* d = dst.At(target.L, y);
    // Whatever the clipping cut off at the left and top is skipped in the source too.
    const uint8_t* s = src.At(srcX + (target.L - dstX), srcY + (y - dstY));
    for (int x = target.L; x < target.R; ++x, d += 4, s += 4) BlendPixel(d, s, alpha);
  }
}

namespace {

// Completes a read that a caller has begun. Each failure path releases libpng's state, so callers
// return the result directly.
bool FinishRead(png_image& image, Image& out, std::string& error) {
  image.format = PNG_FORMAT_RGBA;
  const png_uint_32 w = image.width, h = image.height;
  // The size comes from the file's header, so it is limited before any pixel memory is allocated.
  if (w == 0 || h == 0 || w > 16384 || h > 65536) {
    png_image_free(&image);
    error = "bad image size";
    return false;
  }
  Image img(static_cast<int>(w), static_cast<int>(h));
  // A row stride of 0 means rows without padding, which matches Image's layout. No background
  // colour is needed because the format keeps alpha.
  if (!png_image_finish_read(&image, nullptr, img.Pixels().data(), 0, nullptr)) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  // The result is handed over only on success; the callers have already emptied out, so a failure
  // leaves it empty.
  out = std::move(img);
  return true;
}

}  // namespace

bool ReadPNGFile(const std::string& path, Image& out, std::string& error) {
  out = Image();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  return FinishRead(image, out, error);
}

bool ReadPNGMemory(const uint8_t* data, size_t size, Image& out, std::string& error) {
  out = Image();
  if (!data || size == 0) {
    error = "no data";
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  return FinishRead(image, out, error);
}

namespace {

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + length);
}
void FlushNothing(png_structp) {}
// libpng requires that an error handler does not return. The jump lands at the setjmp in
// EncodeRows, and err must have room for 256 bytes.
void ErrorToLongjmp(png_structp png, png_const_charp msg) {
  auto* err = static_cast<char*>(png_get_error_ptr(png));
  std::snprintf(err, 256, "%s", msg ? msg : "png error");
  png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

// Plain C-style on purpose: libpng reports errors by longjmp, so nothing with
// a destructor lives in this frame.
bool EncodeRows(const Image* img, std::vector<uint8_t>* out, char* err) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, err, ErrorToLongjmp, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Later libpng errors come back here with a nonzero setjmp result, so one branch cleans up for
  // them and for a missing info struct. info isn't changed after setjmp, which keeps its value
  // defined after the jump.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, out, WriteToVector, FlushNothing);
  png_set_compression_level(png, 6);
  png_set_compression_mem_level(png, 8);
  png_set_compression_strategy(png, 0);
  png_set_compression_window_bits(png, 15);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_PAETH);
  png_set_IHDR(png, info, static_cast<png_uint_32>(img->Width()), static_cast<png_uint_32>(img->Height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  for (int y = 0; y < img->Height(); ++y) png_write_row(png, const_cast<png_bytep>(img->Row(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePNG(const Image& img, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (img.Empty()) {
    error = "empty image";
    return false;
  }
  // The preset text is what the caller sees if encoding fails without the error handler having
  // run.
  char err[256] = "png error";
  if (!EncodeRows(&img, &out, err)) {
    error = err;
    out.clear();
    return false;
  }
  return true;
}

bool WritePNGFile(const std::string& path, const Image& img, std::string& error) {
  std::vector<uint8_t> bytes;
  // Encoding comes before opening, so an image that can't be encoded doesn't truncate an existing
  // file.
  if (!EncodePNG(img, bytes, error)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot open " + path + " for writing";
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose writes out buffered data, so a full disk may show up only here. It runs even when
  // fwrite fell short, so the handle is released either way.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace ruz
