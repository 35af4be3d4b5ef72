#pragma once
// Antialiased text with FreeType, blended over an RGBA image. One process-wide
// font cache under a lock, so any thread may draw text into its own image.
#include <cstdint>
#include <string>

#include "framework/graphics/Image.h"

namespace ruz {

struct TextStyle {
  enum Align { kNear, kCenter, kFar };
  int sizePx = 12;        // pixel size of the em
  uint8_t r = 0, g = 0, b = 0, a = 255;
  Align align = kCenter;
  double scaleX = 1.0;    // horizontal squeeze for narrow fields (1 = as designed)
  double tracking = 0.0;  // extra pixels between letters
};

// The font file for a family name. "Arial", an empty or unknown name: Liberation
// Sans Bold where it is installed, else DejaVu Sans Bold. Empty when neither is.
std::string ResolveFontFile(const char* family);

// Decodes UTF-8 into code points; a malformed sequence yields one U+FFFD and the
// decoder moves on by one byte, so any byte string is safe to draw.
void DecodeUTF8(const char* text, std::u32string& out);

// Width in pixels of `text` in the style (0 for null or empty text).
double MeasureText(const char* text, const TextStyle& style, const std::string& fontFile);

// Draws `text` on one line, centred vertically on the capital height inside
// `box` and aligned horizontally as the style says; nothing outside `clip` or
// `box` changes. Returns false and sets `error` when no font can be used.
bool DrawText(Image& dst, const char* text, const Rect& box, const Rect& clip, const TextStyle& style,
              const std::string& fontFile, std::string* error = nullptr);

}  // namespace ruz
