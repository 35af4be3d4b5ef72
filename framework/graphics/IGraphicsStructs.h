#pragma once
// The small value types of the editor: rectangles, colours, mouse modifiers,
// blends, text styles and loaded bitmaps.
#include <algorithm>
#include <cstring>

namespace ruz {
class Image;
}

// Integer pixel rectangle: left and top inclusive, right and bottom exclusive.
struct IRECT {
  int L = 0, T = 0, R = 0, B = 0;

  IRECT() = default;
  IRECT(int l, int t, int r, int b) : L(l), T(t), R(r), B(b) {}
  IRECT(int x, int y, const struct IBitmap* pBitmap);  // one frame of the bitmap at (x, y)

  bool Empty() const { return L == 0 && T == 0 && R == 0 && B == 0; }
  bool HasArea() const { return R > L && B > T; }
  int W() const { return R - L; }
  int H() const { return B - T; }
  // A rectangle with all four edges 0 contains nothing.
  bool Contains(int x, int y) const { return !Empty() && x >= L && x < R && y >= T && y < B; }
  bool Intersects(const IRECT& o) const { return HasArea() && o.HasArea() && L < o.R && o.L < R && T < o.B && o.T < B; }
  IRECT Intersect(const IRECT& o) const {
    if (!Intersects(o)) return IRECT();
    return IRECT(std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B));
  }
  IRECT Union(const IRECT& o) const {
    if (!HasArea()) return o;
    if (!o.HasArea()) return *this;
    return IRECT(std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B));
  }
  // Band i of n equal horizontal bands from the top (integer edges).
  IRECT SubRectVertical(int n, int i) const {
    if (n <= 0) return *this;
    return IRECT(L, T + H() * i / n, R, T + H() * (i + 1) / n);
  }
  // Column i of n equal vertical bands from the left.
  IRECT SubRectHorizontal(int n, int i) const {
    if (n <= 0) return *this;
    return IRECT(L + W() * i / n, T, L + W() * (i + 1) / n, B);
  }
  bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
  bool operator!=(const IRECT& o) const { return !(*this == o); }
};

struct IColor {
  int A = 255, R = 0, G = 0, B = 0;
  IColor() = default;
  IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  bool operator==(const IColor& o) const { return A == o.A && R == o.R && G == o.G && B == o.B; }
};

const IColor COLOR_TRANSPARENT(0, 0, 0, 0);
const IColor COLOR_BLACK(255, 0, 0, 0);
const IColor COLOR_WHITE(255, 255, 255, 255);
const IColor COLOR_GRAY(255, 127, 127, 127);
const IColor DEFAULT_TEXT_COLOR = COLOR_BLACK;
const IColor DEFAULT_TEXT_ENTRY_BGCOLOR = COLOR_WHITE;
const IColor DEFAULT_TEXT_ENTRY_FGCOLOR = COLOR_BLACK;

struct IMouseMod {
  bool L = false, R = false, S = false, C = false, A = false;  // left, right button; shift, control, alt
  IMouseMod() = default;
  IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false) : L(l), R(r), S(s), C(c), A(a) {}
};

// How a control's bitmap meets what lies below it. kBlendNone is per-pixel
// alpha over the destination; the weight scales the bitmap's alpha.
struct IChannelBlend {
  enum EBlendMethod { kBlendNone, kBlendClobber, kBlendAdd, kBlendColorDodge };
  EBlendMethod mMethod = kBlendNone;
  double mWeight = 1.0;
  IChannelBlend(EBlendMethod method = kBlendNone, double weight = 1.0) : mMethod(method), mWeight(weight) {}
};

const char* const DEFAULT_FONT = "Arial";
const int DEFAULT_TEXT_SIZE = 14;
const int FONT_LEN = 32;

// A text style. Copyable and free of allocation.
struct IText {
  enum EStyle { kStyleNormal, kStyleBold, kStyleItalic };
  enum EAlign { kAlignNear, kAlignCenter, kAlignFar };
  enum EQuality { kQualityDefault, kQualityNonAntiAliased, kQualityAntiAliased, kQualityClearType };

  char mFont[FONT_LEN];
  int mSize;
  IColor mColor;
  EStyle mStyle;
  EAlign mAlign;
  int mOrientation;  // degrees; drawn unrotated
  EQuality mQuality;
  IColor mTextEntryBGColor, mTextEntryFGColor;

  IText(int size = DEFAULT_TEXT_SIZE, const IColor* pColor = nullptr, const char* font = nullptr,
        EStyle style = kStyleNormal, EAlign align = kAlignCenter, int orientation = 0,
        EQuality quality = kQualityDefault, const IColor* pTEBGColor = nullptr, const IColor* pTEFGColor = nullptr)
      : mSize(size > 0 ? size : DEFAULT_TEXT_SIZE),
        mColor(pColor ? *pColor : DEFAULT_TEXT_COLOR),
        mStyle(style),
        mAlign(align),
        mOrientation(orientation),
        mQuality(quality),
        mTextEntryBGColor(pTEBGColor ? *pTEBGColor : DEFAULT_TEXT_ENTRY_BGCOLOR),
        mTextEntryFGColor(pTEFGColor ? *pTEFGColor : DEFAULT_TEXT_ENTRY_FGCOLOR) {
    std::memset(mFont, 0, sizeof mFont);
    const char* f = (font && *font) ? font : DEFAULT_FONT;
    std::strncpy(mFont, f, FONT_LEN - 1);
  }
  explicit IText(const IColor* pColor) : IText(DEFAULT_TEXT_SIZE, pColor) {}
};

// A loaded image with its frame count; frames are stacked vertically. The
// pixels belong to the process-wide bitmap cache and outlive every control,
// so copies are cheap. An empty bitmap (no data, W = H = 0) draws nothing.
struct IBitmap {
  const ruz::Image* mData = nullptr;
  int W = 0, H = 0, N = 1;

  IBitmap() = default;
  IBitmap(const ruz::Image* pData, int w, int h, int n = 1) : mData(pData), W(w), H(h), N(n > 0 ? n : 1) {}
  int frameHeight() const { return N > 0 ? H / N : H; }
  bool IsEmpty() const { return !mData || W <= 0 || H <= 0; }
};

inline IRECT::IRECT(int x, int y, const IBitmap* pBitmap)
    : L(x), T(y), R(x + (pBitmap ? pBitmap->W : 0)), B(y + (pBitmap ? pBitmap->frameHeight() : 0)) {}

template <class T>
inline T BOUNDED(T x, T lo, T hi) {
  return x < lo ? lo : (x > hi ? hi : x);
}
