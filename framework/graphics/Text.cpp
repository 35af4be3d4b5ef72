/*
 * Turns UTF-8 into code points, lays them out on one line with FreeType and blends the glyph
 * coverage into an image. Measuring and drawing both decode first, then lock the cache, fetch the
 * face and call Prepare before loading any glyph. Positions are kept in 26.6 fixed point, 64 units
 * to a pixel, until a glyph is placed. The lock is held through the whole layout because size,
 * transform and the loaded glyph are state of the shared face.
 */
#include "framework/graphics/Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace ruz {
namespace {

constexpr const char* kLiberationBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
constexpr const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

bool FileExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

struct FontCache {
  std::mutex lock;
  FT_Library library = nullptr;
  // Remembers a failed start of FreeType so that it isn't tried again on every call.
  bool initFailed = false;
  std::map<std::string, FT_Face> faces;  // null for files that failed to open

  ~FontCache() {
    // Faces go before the library, since closing the library destroys the faces that belong to it.
    for (auto& f : faces)
      if (f.second) FT_Done_Face(f.second);
    if (library) FT_Done_FreeType(library);
  }

  // Caller holds `lock`.
  FT_Face Face(const std::string& file) {
    if (!library && !initFailed && FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      initFailed = true;
    }
    if (!library || file.empty()) return nullptr;
    auto it = faces.find(file);
    if (it != faces.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0) face = nullptr;
    // A failure is stored as null too, so a file that couldn't be opened is not tried again while
    // the process runs.
    faces[file] = face;
    return face;
  }
};

FontCache& Cache() {
  // Built on first use; C++ makes that initialization safe when several threads arrive at once.
  static FontCache cache;
  return cache;
}

FT_Matrix Squeeze(const TextStyle& style) {
  // A scale outside the accepted range, or NaN, counts as 1. The matrix is in 16.16 fixed point:
  // 0.8 becomes 52429, while 0x10000 leaves the height unchanged.
  const double sx = (style.scaleX > 0.05 && style.scaleX <= 4.0) ? style.scaleX : 1.0;
  return FT_Matrix{static_cast<FT_Fixed>(std::lround(sx * 65536.0)), 0, 0, 0x10000};
}

// Sets size and squeeze; caller holds the cache lock.
void Prepare(FT_Face face, const TextStyle& style) {
  // A width of 0 tells FreeType to use the same size as the height.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(style.sizePx > 0 ? style.sizePx : 1));
  FT_Matrix m = Squeeze(style);
  // The transform stays on the face after the call, so each use must set its own or it would
  // inherit the previous text's squeeze.
  FT_Set_Transform(face, &m, nullptr);
}

constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_LIGHT;

// Advance width of the whole text in 26.6 units, kerning and tracking included.
long MeasureLocked(FT_Face face, const std::u32string& cps, const TextStyle& style) {
  long pen = 0;
  FT_UInt prev = 0;
  // Tracking in 26.6 units: half a pixel is 32. It is added between letters only, so three letters
  // get it twice.
  const long track = std::lround(style.tracking * 64.0);
  for (size_t i = 0; i < cps.size(); ++i) {
    const FT_UInt gi = FT_Get_Char_Index(face, cps[i]);
    // A glyph index of 0 means no previous letter or a character the font lacks; neither is
    // kerned.
    if (prev && gi && FT_HAS_KERNING(face)) {
      FT_Vector k;
      if (FT_Get_Kerning(face, prev, gi, FT_KERNING_DEFAULT, &k) == 0) pen += k.x;
    }
    if (FT_Load_Glyph(face, gi, kLoadFlags) == 0) pen += face->glyph->advance.x;
    if (i + 1 < cps.size()) pen += track;
    prev = gi;
  }
  return pen;
}

}  // namespace

std::string ResolveFontFile(const char* /*family*/) {
  // Every style of this editor asks for Arial; Liberation Sans has its metrics.
  if (FileExists(kLiberationBold)) return kLiberationBold;
  if (FileExists(kDejaVuBold)) return kDejaVuBold;
  return std::string();
}

void DecodeUTF8(const char* text, std::u32string& out) {
  out.clear();
  if (!text) return;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    const unsigned c = *s;
    int len = 0;
    char32_t cp = 0, min = 0;
    if (c < 0x80) { out.push_back(c); ++s; continue; }
    // The lead byte gives the length, its payload bits and the smallest value that needs that
    // length. The bytes C3 A9 give 3, then (3 << 6) | 0x29 = 0xE9.
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
    bool ok = len > 0;
    for (int i = 1; ok && i < len; ++i) {
      if ((s[i] & 0xC0) != 0x80) ok = false;  // also stops at the terminating zero
      else cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Rejects overlong forms, surrogates and values beyond Unicode. C0 80 decodes to 0, below its
    // minimum of 0x80, and so yields two replacement characters, one for each byte.
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok) { out.push_back(cp); s += len; }
    else { out.push_back(0xFFFD); ++s; }
  }
}

double MeasureText(const char* text, const TextStyle& style, const std::string& fontFile) {
  std::u32string cps;
  DecodeUTF8(text, cps);
  if (cps.empty()) return 0.0;
  FontCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  FT_Face face = cache.Face(fontFile);
  if (!face) return 0.0;
  Prepare(face, style);
  return MeasureLocked(face, cps, style) / 64.0;
}

bool DrawText(Image& dst, const char* text, const Rect& box, const Rect& clip, const TextStyle& style,
              const std::string& fontFile, std::string* error) {
  std::u32string cps;
  DecodeUTF8(text, cps);
  if (cps.empty()) return true;
  const Rect area = box.Intersect(clip).Intersect(Rect{0, 0, dst.Width(), dst.Height()});
  FontCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  FT_Face face = cache.Face(fontFile);
  if (!face) {
    if (error) *error = fontFile.empty() ? "no font installed" : "cannot open font " + fontFile;
    return false;
  }
  // Tested after the font lookup, so a missing font is reported even when nothing would be
  // visible.
  if (area.Empty()) return true;
  Prepare(face, style);

  // Capital height from the outline of 'H', so that upper-case labels sit in the
  // optical middle of their box.
  long capH = face->size->metrics.ascender * 7 / 10;
  // A font that can't load an 'H' keeps the estimate of seven tenths of the ascender.
  if (FT_Load_Char(face, 'H', kLoadFlags | FT_LOAD_NO_BITMAP) == 0) capH = face->glyph->metrics.height;
  const long width = MeasureLocked(face, cps, style);
  // Layout uses the box and not the clipped area, so redrawing a part of the image leaves the text
  // where it was.
  const long boxW = (box.R - box.L) * 64L, boxH = (box.B - box.T) * 64L;
  long penX = box.L * 64L;
  // A 100-pixel box and 60-pixel text give (6400 - 3840) / 2 = 1280 units, or 20 pixels. Text
  // wider than the box makes this negative and overhangs equally on both sides.
  if (style.align == TextStyle::kCenter) penX += (boxW - width) / 2;
  else if (style.align == TextStyle::kFar) penX += boxW - width;
  // Raised where needed so that descenders stay inside the box, never above
  // putting the capitals at its top.
  long baseline = box.T * 64L + (boxH + capH) / 2;
  // FreeType gives the descender as a negative number, hence the sign change.
  const long descent = -face->size->metrics.descender;
  // With a box from 0 to 12 pixels, capitals of 9 and a descent of 3, the centred baseline is 10.5
  // and the descenders would end at 13.5, so it moves up to 9.
  if (baseline + descent > box.B * 64L) baseline = std::max(box.B * 64L - descent, box.T * 64L + capH);
  // Rounds to the nearest whole pixel, so all letters share one baseline row.
  const int baseY = static_cast<int>((baseline + 32) >> 6);
  const long track = std::lround(style.tracking * 64.0);

  FT_UInt prev = 0;
  for (size_t i = 0; i < cps.size(); ++i) {
    // The advance and kerning steps follow MeasureLocked; changing one without the other would
    // misplace centred and right-aligned text.
    const FT_UInt gi = FT_Get_Char_Index(face, cps[i]);
    if (prev && gi && FT_HAS_KERNING(face)) {
      FT_Vector k;
      if (FT_Get_Kerning(face, prev, gi, FT_KERNING_DEFAULT, &k) == 0) penX += k.x;
    }
    prev = gi;
    // Each glyph is rendered at its fractional pen position, so that letters
    // keep even spacing at small sizes.
    FT_Matrix m = Squeeze(style);
    // A pen at 1300 units splits into 20 whole pixels, used for gx below, and 20/64 of a pixel,
    // which is rendered into the glyph.
    FT_Vector delta{penX & 63, 0};
    FT_Set_Transform(face, &m, &delta);
    if (FT_Load_Glyph(face, gi, kLoadFlags | FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    const int gx = static_cast<int>(penX >> 6) + g->bitmap_left;
    const int gy = baseY - g->bitmap_top;
    // A blank such as a space has no pixels to draw but still advances the pen below.
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer) {
      for (unsigned row = 0; row < bm.rows; ++row) {
        const int y = gy + static_cast<int>(row);
        if (y < area.T || y >= area.B) continue;
        // Rows are pitch bytes apart, which can be more than the bitmap's width.
        const unsigned char* src = bm.buffer + static_cast<long>(row) * bm.pitch;
        for (unsigned col = 0; col < bm.width; ++col) {
          const int x = gx + static_cast<int>(col);
          if (x < area.L || x >= area.R || src[col] == 0) continue;
          const int a = (src[col] * style.a + 127) / 255;
          BlendColor(dst.At(x, y), style.r, style.g, style.b, a);
        }
      }
    }
    penX += g->advance.x;
    if (i + 1 < cps.size()) penX += track;
  }
  return true;
}

}  // namespace ruz
