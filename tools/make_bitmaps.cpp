// Draws the editor's bitmaps into a folder: every strip with its frame count,
// the knobs, pop-up lists, tabs, switches, meters and LEDs, and the background
// with its panel, separators and labels. Deterministic: no clock, no random
// source, fixed PNG settings, so every build writes the same bytes.
//
//   make_bitmaps OUTPUT_FOLDER
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/graphics/Image.h"
#include "framework/graphics/Text.h"
#include "tools/Paint.h"

using namespace paint;
using ruz::Image;
using ruz::Rect;

namespace {

// ---- palette ----
const Col kPanelTop = Hex(0x24282e), kPanelBottom = Hex(0x1a1d21);
// The engraving pair is used together: EngraveH and EngraveV put the light tone one pixel below or
// to the right of the dark one, which makes a line look cut into the panel.
const Col kEngraveDark = Hex(0x101215), kEngraveLight = Hex(0x30353c);
const Col kWell = Hex(0x0d0f12), kWellEdge = Hex(0x2a2f36);
const Col kLabel = Hex(0x8a95a1), kLabelDim = Hex(0x58616b), kTextBright = Hex(0xe6ebf0);
const Col kFieldTop = Hex(0x15181c), kFieldBottom = Hex(0x0e1013), kFieldEdge = Hex(0x343a42);
const Col kTrack = Hex(0x2b3037);
const Col kBlue = Hex(0x3d9df2), kIce = Hex(0xcfdceb), kRed = Hex(0xf0584a), kGreen = Hex(0x4ccf7a),
          kYellow = Hex(0xf2c230), kOrange = Hex(0xf08a3a);

// main sets gFont and gOut before it starts a thread, and the jobs just read them, so neither
// needs a lock. Assigning them from a job would be a data race.
std::string gFont;
std::string gOut;
// Counted from several threads at once, hence atomic. A failure doesn't stop the run: the
// remaining bitmaps are still drawn, and main turns a count above zero into exit code 1.
std::atomic<int> gFailures{0};

// Writes to <gOut>/<name>.png, so two jobs must not share a name: they could write the same file
// at the same time.
void Save(const std::string& name, const Image& img) {
  std::string err;
  if (!ruz::WritePNGFile(gOut + "/" + name + ".png", img, err)) {
    std::fprintf(stderr, "make_bitmaps: %s: %s\n", name.c_str(), err.c_str());
    ++gFailures;
  }
}

// Clamping comes before the scaling, so a colour slightly outside 0..1 can't wrap around in the
// cast. 0.5 gives 127.5, which lround takes to 128.
uint8_t U8(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Text fitted into a box: squeezed horizontally down to 72 %, then smaller.
void Text(Image& img, const char* s, Rect box, int size, Col c, ruz::TextStyle::Align align = ruz::TextStyle::kCenter,
          double tracking = 0.0) {
  ruz::TextStyle st;
  st.sizePx = size;
  st.r = U8(c.r); st.g = U8(c.g); st.b = U8(c.b); st.a = U8(c.a);
  st.align = align;
  st.tracking = tracking;
  const double avail = box.R - box.L;
  // Each turn either narrows the text or, once scaleX is at 0.72, takes one pixel off the size, so
  // the loop must end. At 0.72 and 6 px it gives up and accepts a text that is still too wide.
  for (;;) {
    const double w = ruz::MeasureText(s, st, gFont);
    if (w <= avail || (st.scaleX <= 0.72 && st.sizePx <= 6)) break;
    // w was measured at the current scaleX, so scaling by avail / w aims at an exact fit, and the
    // extra 0.005 absorbs rounding. With scaleX 1, w 100 and avail 90 the next try is 0.895.
    if (st.scaleX > 0.72) st.scaleX = std::max(0.72, st.scaleX * avail / w - 0.005);
    else --st.sizePx;
  }
  std::string err;
  if (!ruz::DrawText(img, s, box, Rect{0, 0, img.Width(), img.Height()}, st, gFont, &err)) {
    std::fprintf(stderr, "make_bitmaps: text: %s\n", err.c_str());
    ++gFailures;
  }
}

// A value text in a field: one line at the largest size from `size` down to 8
// that fits when squeezed no narrower than 85 %; failing that, two lines at 8
// split at the blank nearest the middle; failing that, one line squeezed to
// 60 % or smaller.
void FieldText(Image& img, const char* s, Rect box, int size, Col c) {
  ruz::TextStyle st;
  st.r = U8(c.r); st.g = U8(c.g); st.b = U8(c.b); st.a = U8(c.a);
  const double avail = box.R - box.L;
  // Measures t unsqueezed at px and reports through squeeze the factor needed to fit, even when it
  // returns false. With avail 38, a width of 42 needs about 0.903 and passes a limit of 0.85; a
  // width of 46 needs about 0.824 and fails.
  auto fits = [&](const char* t, int px, double minSqueeze, double& squeeze) {
    st.sizePx = px;
    st.scaleX = 1.0;
    const double w = ruz::MeasureText(t, st, gFont);
    squeeze = w <= avail ? 1.0 : avail / w - 0.002;
    return squeeze >= minSqueeze;
  };
  // Sets size and squeeze again because fits() leaves st at its last trial. When two lines are
  // drawn, that trial was the second line's, and the first would otherwise get the wrong squeeze.
  auto draw = [&](const char* t, Rect b, int px, double squeeze) {
    st.sizePx = px;
    st.scaleX = squeeze;
    std::string err;
    if (!ruz::DrawText(img, t, b, Rect{0, 0, img.Width(), img.Height()}, st, gFont, &err)) ++gFailures;
  };
  double q = 1.0;
  // Size wins over an unsqueezed look: 10 px at 0.86 is taken before 9 px at 1.0 is even tried. A
  // starting size below 8 skips this loop.
  for (int px = size; px >= 8; --px)
    if (fits(s, px, 0.85, q)) return draw(s, box, px, q);
  const std::string text = s;
  size_t best = std::string::npos;
  // The comparison is strict, so of two blanks equally far from the middle the earlier one stays.
  // "QV 1+2 X OUT" has 12 characters and blanks at 2, 6 and 8; the one at 6 wins and gives "QV
  // 1+2" above "X OUT".
  for (size_t i = text.find(' '); i != std::string::npos; i = text.find(' ', i + 1))
    if (best == std::string::npos || std::abs(double(i) - text.size() / 2.0) < std::abs(double(best) - text.size() / 2.0))
      best = i;
  if (best != std::string::npos) {
    // The blank itself belongs to neither half, so it doesn't push the centred lines sideways.
    const std::string a = text.substr(0, best), b = text.substr(best + 1);
    double qa = 1.0, qb = 1.0;
    // Both halves have to pass, each with its own squeeze, so the two lines may end up with
    // different widths of letter. If either fails, the whole text goes on to the single-line
    // fallback.
    if (fits(a.c_str(), 8, 0.7, qa) && fits(b.c_str(), 8, 0.7, qb)) {
      // In a field 20 px high the box runs from oy + 1 to oy + 19, so mid is oy + 10 and the two 9
      // px lines fill the box exactly.
      const int mid = (box.T + box.B) / 2;
      draw(a.c_str(), Rect{box.L, mid - 9, box.R, mid}, 8, qa);
      draw(b.c_str(), Rect{box.L, mid, box.R, mid + 9}, 8, qb);
      return;
    }
  }
  // At 5 px the text is drawn whatever fits() says, so a field is not left blank. The squeeze is
  // held at 0.5 or more there, which means that a very long text can run past its box.
  for (int px = 8; px >= 5; --px)
    if (fits(s, px, 0.6, q) || px == 5) return draw(s, box, px, std::max(q, 0.5));
}

// ---- knobs ----
struct KnobLook {
  Col accent;
};

// One knob frame of size s at (0, oy) of `img` for the value v in 0..1; the
// pointer and the value arc sweep 270 degrees from lower left to lower right.
void KnobFrame(Image& img, int oy, int s, double v, const KnobLook& look) {
  // The fixed measures are for a 56 px knob and k scales them: k is 1 at 56 px and about 2.57 at
  // 144 px. New measures need the factor too, or the knob sizes stop looking alike.
  const double c = s / 2.0, k = s / 56.0;
  const double ringR = s / 2.0 - 3.2 * k, ringW = 1.7 * k;
  const double bodyR = ringR - 5.0 * k;
  // Angles are in degrees clockwise from the top, which is why points below use +sin for x and
  // -cos for y. v = 0 gives -135, v = 0.5 gives 0 (straight up) and v = 1 gives 135.
  const double a0 = -135.0, a1 = -135.0 + 270.0 * v;
  // Soft shadow under the body.
  Layer(img, 0, oy, 0, 0, s, s, [&](double x, double y) { return SdCircle(x, y, c, c + 1.6 * k, bodyR + 1.2 * k); },
        [&](double x, double y) {
          // The alpha falls from 0.55 at the shadow's centre to 0.22 at its rim. The body is
          // painted over it later, so what remains in view is mainly the part shifted out below.
          const double d = Len(x - c, y - c - 1.6 * k) / (bodyR + 1.2 * k);
          return Col{0, 0, 0, 0.55 * (1.0 - d * d * 0.6)};
        });
  // Track and value arc.
  Layer(img, 0, oy, 0, 0, s, s, [&](double x, double y) { return SdArc(x, y, c, c, ringR, ringW, -135, 135); },
        Solid(kTrack));
  // At v = 0 the arc has no length, so it is left out and the bare track shows. The first step of
  // a 101-frame strip is 0.01, well above this limit.
  if (v > 0.0005)
    Layer(img, 0, oy, 0, 0, s, s, [&](double x, double y) { return SdArc(x, y, c, c, ringR, ringW, a0, a1); },
          [&](double x, double y) {
            // The shade follows the pixel's own place on the sweep, not v, so a given spot of the
            // arc keeps its colour from frame to frame. It goes from 55 % accent at the lower left
            // to the full accent at the lower right.
            const double t = (ClockAngle(x, y, c, c) + 135.0) / 270.0;
            return Mix(Mix(look.accent, Col{0, 0, 0, 1}, 0.35), look.accent, 0.55 + 0.45 * t);
          });
  // End marks of the sweep.
  for (double a : {-135.0, 135.0}) {
    const double t = a * kPi / 180.0;
    // The marks lie just outside the ring, so they have to stay within the 3.2 * k margin that
    // ringR leaves at the frame's edge.
    const double r0 = ringR + 2.2 * k, r1 = ringR + 3.0 * k;
    Layer(img, 0, oy, 0, 0, s, s,
          [&](double x, double y) {
            return SdSegment(x, y, c + r0 * std::sin(t), c - r0 * std::cos(t), c + r1 * std::sin(t),
                             c - r1 * std::cos(t), 0.45 * k);
          },
          Solid(kLabelDim));
  }
  // Body: brushed top lit from above, a lighter rim.
  Layer(img, 0, oy, 0, 0, s, s, [&](double x, double y) { return SdCircle(x, y, c, c, bodyR); },
        [&](double x, double y) {
          const double d = Len(x - c, y - c) / bodyR;
          Col base = Mix(Hex(0x4a515b), Hex(0x23272d), (y - (c - bodyR)) / (2 * bodyR));
          // The rim tone fades in over the outer tenth of the radius: d = 0.95 gives half of its
          // final strength. That strength is 0.8 above the centre line and 0.15 below it, so the
          // light seems to come from the top.
          if (d > 0.9) base = Mix(base, Hex(0x59616c), (d - 0.9) * 10.0 * (c - y > 0 ? 0.8 : 0.15));
          return base;
        });
  // The inner cap uses the height of the whole body for its gradient, so it shows just the part
  // from about 0.11 to 0.89 of it.
  Layer(img, 0, oy, 0, 0, s, s, [&](double x, double y) { return SdCircle(x, y, c, c, bodyR * 0.78); },
        [&](double, double y) { return Mix(Hex(0x363c44), Hex(0x2a2e34), (y - (c - bodyR)) / (2 * bodyR)); });
  // Pointer.
  const double t = a1 * kPi / 180.0;
  // The pointer shares a1 with the value arc and so always points at the arc's end. It stops at 92
  // % of the body's radius, short of the edge.
  const double p0 = bodyR * 0.30, p1 = bodyR * 0.92;
  Layer(img, 0, oy, 0, 0, s, s,
        [&](double x, double y) {
          return SdSegment(x, y, c + p0 * std::sin(t), c - p0 * std::cos(t), c + p1 * std::sin(t), c - p1 * std::cos(t),
                           1.15 * k);
        },
        [&](double, double) { return Mix(look.accent, kTextBright, 0.55); });
}

// Frames are stacked from top to bottom. Dividing by frames - 1 makes the last frame exactly 1.0,
// so 101 frames step by 0.01 and 51 by 0.02; frames must be at least 2, or this divides zero by
// zero.
void Knob(const char* name, int size, int frames, Col accent) {
  Image img(size, size * frames);
  for (int i = 0; i < frames; ++i) KnobFrame(img, i * size, size, i / double(frames - 1), KnobLook{accent});
  Save(name, img);
}

// ---- horizontal bipolar slider (pans and spreads) ----
void Slider(const char* name, int w, int h, int frames) {
  Image img(w, h * frames);
  // l and r are the limits of the thumb's centre, and the 7 px margin keeps its 4.5 px half width
  // inside the frame. For w = 90 the centre runs from 7 to 83 around a middle of 45.
  const double l = 7, r = w - 7.0, cy = h / 2.0, mid = (l + r) / 2;
  for (int i = 0; i < frames; ++i) {
    const int oy = i * h;
    const double v = i / double(frames - 1);
    const double x = l + (r - l) * v;
    Layer(img, 0, oy, 0, 0, w, h, [&](double px, double py) { return SdRoundRect(px, py, l - 2, cy - 2, r + 2, cy + 2, 2); },
          Solid(kWell));
    Layer(img, 0, oy, 0, 0, w, h,
          [&](double px, double py) { return SdSegment(px, py, mid, cy - 5, mid, cy - 3.5, 0.5); }, Solid(kLabelDim));
    Layer(img, 0, oy, 0, 0, w, h,
          [&](double px, double py) { return SdSegment(px, py, mid, cy + 3.5, mid, cy + 5, 0.5); }, Solid(kLabelDim));
    // The bar grows from the middle to either side, hence the min and max below. With 31 frames,
    // frame 15 sits exactly on the middle and gets no bar; its neighbours are about 2.5 px away
    // and do.
    if (std::abs(x - mid) > 0.2)
      Layer(img, 0, oy, 0, 0, w, h,
            [&](double px, double py) {
              return SdRoundRect(px, py, std::min(x, mid), cy - 1.2, std::max(x, mid), cy + 1.2, 1.0);
            },
            Solid(Mix(kIce, kBlue, 0.35)));
    // A dark shape half a pixel wider and lower than the thumb. It has to be drawn first so that
    // just a thin shadow shows at the sides and below.
    Layer(img, 0, oy, 0, 0, w, h, [&](double px, double py) { return SdRoundRect(px, py, x - 4.5, 2.5, x + 4.5, h - 2.5, 2.2); },
          Solid(Col{0, 0, 0, 0.5}));
    Layer(img, 0, oy, 0, 0, w, h, [&](double px, double py) { return SdRoundRect(px, py, x - 4, 2, x + 4, h - 3, 2); },
          VGradient(Hex(0x5a626d), Hex(0x2b3036), 2, h - 3));
    Layer(img, 0, oy, 0, 0, w, h, [&](double px, double py) { return SdSegment(px, py, x, 5, x, h - 6.0, 0.6); },
          Solid(kTextBright));
  }
  Save(name, img);
}

// ---- fields: pop-up lists and the switches that show a word ----
void FieldFrame(Image& img, int oy, int w, int h, const char* text, Col textColor, bool chevron, Col edge = kFieldEdge) {
  // The edge is a full shape in the edge colour; the fill that follows is one pixel smaller on
  // each side and leaves a 1 px border. Swapping the two would hide the fill.
  Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdRoundRect(x, y, 0.5, 0.5, w - 0.5, h - 0.5, 3); },
        Solid(edge));
  Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdRoundRect(x, y, 1.5, 1.5, w - 1.5, h - 1.5, 2.2); },
        VGradient(kFieldTop, kFieldBottom, 1, h - 1.0));
  // Room kept free at the right so the text doesn't run into the chevron: a field 110 px wide has
  // 97 px for text instead of 106.
  const int chev = chevron ? 9 : 0;
  if (chevron) {
    const double cx = w - 7.5, cy = h / 2.0 + 0.5;
    Layer(img, 0, oy, w - 12, 0, w, h,
          [&](double x, double y) {
            // The smaller of two distances is the distance to both shapes joined, so the two
            // strokes are painted in one pass and don't darken where they meet.
            return std::min(SdSegment(x, y, cx - 2.5, cy - 1.3, cx, cy + 1.2, 0.6),
                            SdSegment(x, y, cx, cy + 1.2, cx + 2.5, cy - 1.3, 0.6));
          },
          Solid(kLabel));
  }
  // Layer takes oy as an offset and works in frame coordinates, but the text box is in image
  // coordinates, so oy has to be added by hand here.
  FieldText(img, text, Rect{2, oy + 1, w - 2 - chev, oy + h - 1}, 10, textColor);
}

// The order of texts is the order of the frames, so inserting or moving a word shifts the frame
// index of those after it. Lists at least 100 px wide get a chevron; narrower ones keep the full
// width for the word.
void Popup(const char* name, int w, int h, const std::vector<const char*>& texts) {
  Image img(w, h * static_cast<int>(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i)
    FieldFrame(img, static_cast<int>(i) * h, w, h, texts[i], Hex(0xd3dbe3), w >= 100);
  Save(name, img);
}

// Two-frame field switch: frame 1 off, frame 2 on (lit text and edge).
void FieldSwitch(const char* name, int w, int h, const char* off, const char* on, Col accent) {
  Image img(w, h * 2);
  FieldFrame(img, 0, w, h, off, kLabel, false);
  FieldFrame(img, h, w, h, on, Mix(accent, kTextBright, 0.35), false, Mix(accent, kFieldEdge, 0.45));
  Save(name, img);
}

// ---- tabs: frame i shows tab i lit ----
void Tabs(const char* name, int w, int tabH, const std::vector<const char*>& texts, const std::vector<Col>& accents) {
  // A frame holds the whole column of tabs, so the strip grows with the square of their number:
  // four tabs of 16 px make frames of 64 px and a strip of 256 px. accents is indexed alongside
  // texts and needs at least as many entries.
  const int n = static_cast<int>(texts.size()), h = tabH * n;
  Image img(w, h * n);
  for (int f = 0; f < n; ++f) {
    const int oy = f * h;
    for (int t = 0; t < n; ++t) {
      // One pixel is left free above and below, which puts a 2 px gap between neighbours. Tab 1 at
      // 16 px runs from 17 to 31.
      const double top = t * tabH + 1.0, bot = (t + 1) * tabH - 1.0;
      const bool lit = t == f;
      const Col a = accents[t];
      Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdRoundRect(x, y, 0.5, top, w - 0.5, bot, 3); },
            Solid(lit ? Mix(a, kFieldEdge, 0.35) : kFieldEdge));
      Layer(img, 0, oy, 0, 0, w, h,
            [&](double x, double y) { return SdRoundRect(x, y, 1.5, top + 1, w - 1.5, bot - 1, 2.2); },
            lit ? VGradient(Mix(a, Hex(0x101215), 0.62), Mix(a, Hex(0x101215), 0.78), top, bot)
                : VGradient(kFieldTop, kFieldBottom, top, bot));
      if (lit)  // a lit bar at the left edge
        Layer(img, 0, oy, 0, 0, w, h,
              [&](double x, double y) { return SdRoundRect(x, y, 3, top + 3.5, 5, bot - 3.5, 1); }, Solid(a));
      Text(img, texts[t], Rect{6, oy + static_cast<int>(top), w - 4, oy + static_cast<int>(bot)}, 9,
           lit ? Mix(a, kTextBright, 0.55) : kLabel, ruz::TextStyle::kCenter, 0.6);
    }
  }
  Save(name, img);
}

// ---- pill buttons without text: frame 1 at rest, frame 2 lit ----
void Pill(const char* name, int w, int h, Col accent) {
  Image img(w, h * 2);
  for (int f = 0; f < 2; ++f) {
    const int oy = f * h;
    const bool lit = f == 1;
    // The radius is half the height of the inset shape, which makes the ends full half circles.
    // The inner shape loses one pixel of radius as well, so the border has an even width around
    // the curve.
    Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdRoundRect(x, y, 0.5, 0.5, w - 0.5, h - 0.5, h / 2.0 - 0.5); },
          Solid(lit ? Mix(accent, kFieldEdge, 0.4) : kFieldEdge));
    Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdRoundRect(x, y, 1.5, 1.5, w - 1.5, h - 1.5, h / 2.0 - 1.5); },
          lit ? VGradient(Mix(accent, Hex(0x101215), 0.55), Mix(accent, Hex(0x101215), 0.72), 1, h - 1.0)
              : VGradient(Hex(0x3a4048), Hex(0x23272d), 1, h - 1.0));
    const double cx = w / 2.0, cy = h / 2.0, r = h * 0.16;
    if (lit)
      Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdCircle(x, y, cx, cy, r * 2.6); },
            [&](double x, double y) {
              // Squaring 1 - d makes the glow drop quickly and reach zero at its rim, so no edge
              // can be seen. It is painted before the dot, which then sits on top of it.
              const double d = Len(x - cx, y - cy) / (r * 2.6);
              return WithAlpha(accent, 0.45 * (1 - d) * (1 - d));
            });
    Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdCircle(x, y, cx, cy, r); },
          Solid(lit ? Mix(accent, kTextBright, 0.3) : Hex(0x15171a)));
  }
  Save(name, img);
}

// A small text button: frame 1 dim, frame 2 lit.
void TextButton(const char* name, int w, int h, const char* text, Col accent) {
  Image img(w, h * 2);
  for (int f = 0; f < 2; ++f) {
    const int oy = f * h;
    const bool lit = f == 1;
    Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdRoundRect(x, y, 0.5, 0.5, w - 0.5, h - 0.5, 3); },
          Solid(lit ? Mix(accent, kFieldEdge, 0.4) : kFieldEdge));
    Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdRoundRect(x, y, 1.5, 1.5, w - 1.5, h - 1.5, 2.2); },
          lit ? VGradient(Mix(accent, Hex(0x101215), 0.6), Mix(accent, Hex(0x101215), 0.75), 1, h - 1.0)
              : VGradient(Hex(0x2c3137), Hex(0x1d2025), 1, h - 1.0));
    // The word is drawn in both frames with the same box and size, so it doesn't move when the
    // button lights up.
    Text(img, text, Rect{2, oy, w - 2, oy + h}, 8, lit ? kTextBright : kLabel, ruz::TextStyle::kCenter, 0.5);
  }
  Save(name, img);
}

void Arrow(const char* name, int w, int h, bool right) {
  Image img(w, h * 2);
  for (int f = 0; f < 2; ++f) {
    const int oy = f * h;
    const bool lit = f == 1;
    Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdRoundRect(x, y, 0.5, 0.5, w - 0.5, h - 0.5, 3); },
          Solid(lit ? Mix(kBlue, kFieldEdge, 0.4) : kFieldEdge));
    Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdRoundRect(x, y, 1.5, 1.5, w - 1.5, h - 1.5, 2.2); },
          lit ? VGradient(Mix(kBlue, Hex(0x101215), 0.6), Mix(kBlue, Hex(0x101215), 0.75), 1, h - 1.0)
              : VGradient(Hex(0x2c3137), Hex(0x1d2025), 1, h - 1.0));
    // The sign of dx mirrors the arrow: the two strokes meet at cx + dx, which lies right of the
    // centre for a right arrow and left of it otherwise.
    const double cx = w / 2.0, cy = h / 2.0, dx = right ? 1.6 : -1.6;
    Layer(img, 0, oy, 0, 0, w, h,
          [&](double x, double y) {
            return std::min(SdSegment(x, y, cx - dx, cy - 3.2, cx + dx, cy, 0.8),
                            SdSegment(x, y, cx + dx, cy, cx - dx, cy + 3.2, 0.8));
          },
          Solid(lit ? kTextBright : kLabel));
  }
  Save(name, img);
}

// ---- meters and LEDs ----
Col MeterColor(double pos) {  // pos 0 bottom .. 1 top
  // VU passes the centre of a segment, so a segment has one colour throughout. With 40 segments, 0
  // to 27 are green, 28 to 35 yellow and 36 to 39 red.
  if (pos > 0.89) return kRed;
  if (pos > 0.70) return kYellow;
  return kGreen;
}

void VU(const char* name, int w, int h, int frames) {
  Image img(w, h * frames);
  // seg includes the gap, so 4 of its 6 px are coloured. The division drops a remainder: h should
  // be a multiple of 6, or a strip at the top stays empty. 240 px gives 40 segments.
  const int seg = 6, gap = 2, n = h / seg;
  for (int f = 0; f < frames; ++f) {
    const int oy = f * h;
    // The fraction lights the topmost segment partly, which lets 200 frames move smoothly over 40
    // segments. Frame 100 gives about 20.1: 20 segments fully lit and the next at a tenth.
    const double level = f / double(frames - 1) * n;  // lit segments, fractional
    Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdRoundRect(x, y, 0, 0, w, h, 2.5); }, Solid(kWell));
    for (int s = 0; s < n; ++s) {
      // y grows downwards, so segment 0 is counted up from h and sits at the bottom: from 235 to
      // 239 in a frame of 240 px.
      const double top = h - (s + 1) * seg + gap / 2.0, bot = h - s * seg - gap / 2.0;
      const double lit = std::clamp(level - s, 0.0, 1.0);
      const Col on = MeterColor((s + 0.5) / n);
      // An unlit segment keeps 18 % of its own colour, so the scale stays readable when the meter
      // is at rest.
      const Col col = Mix(Mix(on, Hex(0x0d0f12), 0.82), on, lit);
      Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdRoundRect(x, y, 3, top, w - 3.0, bot, 0.8); },
            Solid(col));
    }
  }
  Save(name, img);
}

void LedBar(const char* name, int w, int h, int frames) {
  Image img(w, h * frames);
  // Frame f lights the first f LEDs, so there is one frame more than LEDs: frame 0 is dark and the
  // last is fully lit. frames must be at least 2, since n is a divisor below.
  const int n = frames - 1;
  const double cell = w / double(n);
  for (int f = 0; f < frames; ++f) {
    const int oy = f * h;
    Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdRoundRect(x, y, 0, 0, w, h, 2); }, Solid(kWell));
    for (int s = 0; s < n; ++s) {
      // Colours are counted from the right end. With 10 LEDs, the last is red, the two before it
      // yellow and the first seven green.
      const Col on = s >= n - 1 ? kRed : (s >= n - 3 ? kYellow : kGreen);
      const Col col = s < f ? on : Mix(on, Hex(0x0d0f12), 0.82);
      const double l = s * cell + 1.0, r = (s + 1) * cell - 0.6;
      Layer(img, 0, oy, 0, 0, w, h, [&](double x, double y) { return SdRoundRect(x, y, l, 2, r, h - 2.0, 0.6); },
            Solid(col));
    }
  }
  Save(name, img);
}

void LedRound(const char* name, int size, int frames, Col accent) {
  Image img(size, size * frames);
  const double c = size / 2.0;
  for (int f = 0; f < frames; ++f) {
    const int oy = f * size;
    const double v = f / double(frames - 1);
    // The halo's strength is scaled by v, so it is absent in frame 0. It comes first because the
    // dark bezel and the lens are laid over its middle.
    Layer(img, 0, oy, 0, 0, size, size, [&](double x, double y) { return SdCircle(x, y, c, c, c - 0.3); },
          [&](double x, double y) {
            const double d = Len(x - c, y - c) / c;
            return WithAlpha(accent, 0.5 * v * (1 - d) * (1 - d));
          });
    Layer(img, 0, oy, 0, 0, size, size, [&](double x, double y) { return SdCircle(x, y, c, c, c * 0.52); },
          Solid(Hex(0x0c0d0f)));
    // One pixel smaller than the dark disc beneath, which leaves that disc visible as a bezel
    // ring.
    Layer(img, 0, oy, 0, 0, size, size, [&](double x, double y) { return SdCircle(x, y, c, c, c * 0.52 - 1.0); },
          [&](double x, double y) {
            // Adding 0.8 to both differences moves the highlight up and to the left of the centre.
            // It brightens the lens by up to half toward white at that point and ends where d
            // reaches 0.5; v fades it in with the LED.
            const double d = Len(x - c + 0.8, y - c + 0.8) / (c * 0.5);
            const Col dark = Mix(accent, Hex(0x0c0d0f), 0.8);
            const Col lit = Mix(accent, kTextBright, std::max(0.0, 0.5 - d) * v);
            return Mix(dark, lit, v);
          });
  }
  Save(name, img);
}

void Label(const char* name, int w, int h, const char* text) {
  Image img(w, h);
  Text(img, text, Rect{0, 0, w, h}, 9, Mix(kRed, kLabel, 0.55), ruz::TextStyle::kCenter, 0.6);
  Save(name, img);
}

// ---- background ----
void EngraveH(Image& img, double x0, double x1, double y) {
  // The pixel bounds reach a little beyond the line so its soft edges aren't cut off. int()
  // truncates, which suits the non-negative coordinates used here.
  Layer(img, 0, 0, int(x0), int(y) - 1, int(x1) + 1, int(y) + 2,
        [&](double x, double yy) { return SdRoundRect(x, yy, x0, y, x1, y + 1, 0); }, Solid(kEngraveDark));
  Layer(img, 0, 0, int(x0), int(y), int(x1) + 1, int(y) + 3,
        [&](double x, double yy) { return SdRoundRect(x, yy, x0, y + 1, x1, y + 2, 0); }, Solid(WithAlpha(kEngraveLight, 0.6)));
}
// The same cut turned by 90 degrees: dark in the column at x, light in the one to its right.
void EngraveV(Image& img, double x, double y0, double y1) {
  Layer(img, 0, 0, int(x) - 1, int(y0), int(x) + 2, int(y1) + 1,
        [&](double xx, double y) { return SdRoundRect(xx, y, x, y0, x + 1, y1, 0); }, Solid(kEngraveDark));
  Layer(img, 0, 0, int(x), int(y0), int(x) + 3, int(y1) + 1,
        [&](double xx, double y) { return SdRoundRect(xx, y, x + 1, y0, x + 2, y1, 0); }, Solid(WithAlpha(kEngraveLight, 0.6)));
}
// The light copy lies 0.8 px lower and is painted first, so the well covers all but a thin lip
// along the bottom. The fill starts darker and reaches kWell 4 px down, like a shadow from the
// upper edge.
void Well(Image& img, double l, double t, double r, double b, double rad) {
  Layer(img, 0, 0, int(l) - 1, int(t) - 1, int(r) + 2, int(b) + 2,
        [&](double x, double y) { return SdRoundRect(x, y, l, t + 0.8, r, b + 0.8, rad); }, Solid(WithAlpha(kEngraveLight, 0.5)));
  Layer(img, 0, 0, int(l) - 1, int(t) - 1, int(r) + 2, int(b) + 2,
        [&](double x, double y) { return SdRoundRect(x, y, l, t, r, b, rad); }, VGradient(Hex(0x08090b), kWell, t, t + 4));
}
// Caption helper for the panel: 8 px text with wide tracking. Since it goes through Text, a
// caption too long for its box is squeezed or shrunk rather than refused.
void L(Image& img, const char* s, int l, int t, int r, int b, Col c = kLabel,
       ruz::TextStyle::Align align = ruz::TextStyle::kCenter) {
  Text(img, s, Rect{l, t, r, b}, 8, c, align, 0.7);
}

void Background() {
  const int w = 722, h = 324;
  Image img(w, h, 0x000000ff);
  // A distance of -1 everywhere means every pixel counts as inside, so the layer fills the whole
  // rectangle with its gradient.
  Layer(img, 0, 0, 0, 0, w, h, [](double, double) { return -1.0; }, VGradient(kPanelTop, kPanelBottom, 0, h));
  // Faint vignette toward the edges.
  Layer(img, 0, 0, 0, 0, w, h, [](double, double) { return -1.0; }, [&](double x, double y) {
    // Both offsets run from -1 to 1. The darkening is 0 in the centre, 0.09 in the middle of an
    // edge and 0.18 in a corner.
    const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
    return Col{0, 0, 0, 0.18 * std::min(1.0, (dx * dx + dy * dy) * 0.5)};
  });
  // Outer bevel.
  Layer(img, 0, 0, 0, 0, w, 3, [&](double x, double y) { return SdRoundRect(x, y, 0, 0, w, 1, 0); },
        Solid(WithAlpha(Hex(0x454b54), 0.9)));

  // Bottom bar.
  Layer(img, 0, 0, 0, 290, w, h, [&](double x, double y) { return SdRoundRect(x, y, 0, 291, w, h, 0); },
        VGradient(Hex(0x15171b), Hex(0x111316), 291, h));
  // Has to follow the bar's fill, because the light half of the line lies on the row from 291 to
  // 292, the first one of the bar.
  EngraveH(img, 0, w, 290);
  Well(img, 131.5, 293.5, 393.5, 313.5, 3);
  Well(img, 426.5, 293.5, 699.5, 313.5, 3);
  Text(img, "RUZERUvodo", Rect{12, 293, 128, 314}, 13, Hex(0xc9d3dd), ruz::TextStyle::kNear, 0.3);
  Text(img, "vkr-audio", Rect{640, 8, 716, 20}, 9, kLabelDim, ruz::TextStyle::kFar, 0.5);

  // Separators between the groups.
  EngraveV(img, 132, 10, 83);
  EngraveH(img, 10, 505, 85);
  EngraveV(img, 177, 90, 286);
  EngraveV(img, 337, 90, 286);
  EngraveV(img, 506, 10, 286);

  // Page and line controls, left.
  L(img, "SOLO", 30, 33, 76, 43);
  L(img, "PAGE", 30, 65, 76, 75);
  L(img, "GAIN", 36, 164, 108, 174);
  L(img, "SPLIT", 112, 103, 156, 113);
  L(img, "INPUT", 120, 137, 170, 147);
  L(img, "SIZE", 36, 265, 108, 275);
  L(img, "SYNC / LAT", 116, 181, 176, 191);
  L(img, "KILL", 112, 267, 154, 277);

  // Modulation.
  L(img, "SYNC / POL", 135, 9, 185, 19);
  L(img, "RATE", 187, 70, 243, 80);
  L(img, "DEPTH", 257, 70, 313, 80);
  L(img, "WAVE / TARGET", 323, 9, 385, 19);
  L(img, "PAGE", 382, 36, 412, 46);
  L(img, "LFO", 420, 9, 500, 19);

  // Line sound.
  L(img, "DECAY", 181, 256, 325, 267);
  L(img, "LEVEL", 352, 147, 408, 157);
  L(img, "MIX", 427, 147, 483, 157);
  L(img, "PAN", 340, 160, 383, 172, kLabel, ruz::TextStyle::kFar);
  L(img, "FILTER", 352, 177, 483, 187);
  L(img, "SPREAD", 340, 257, 383, 269, kLabel, ruz::TextStyle::kFar);

  // Routing.
  L(img, "TIME MODE", 514, 21, 624, 31);
  L(img, "OUT SWAP", 514, 75, 574, 85);
  L(img, "QV2 INPUT", 514, 130, 624, 140);
  L(img, "F1     ROUTE     F2", 515, 185, 600, 195);
  L(img, "F1     MODE     F2", 515, 239, 600, 249);

  // Output meters with a scale at their amplitude positions.
  L(img, "OUT", 639, 26, 674, 36);
  L(img, "L", 639, 281, 655, 290);
  L(img, "R", 658, 281, 674, 290);
  // Two pixels larger at top and bottom than the 240 px from 40 to 280 that the scale below
  // covers, the same height as a frame of the "VU" strip.
  Well(img, 637, 38, 676, 282, 3);
  const struct { const char* text; double db; } marks[] = {{"0", 0}, {"-3", -3}, {"-6", -6}, {"-12", -12}, {"-20", -20}};
  for (const auto& m : marks) {
    // Turns decibels into amplitude and places it linearly over 240 px upwards from y = 280: 0 dB
    // lands at 40, -6 dB at about 159.7 and -20 dB at 256. A change of the meter's height must be
    // made here too.
    const double y = 280.0 - std::pow(10.0, m.db / 20.0) * 240.0;
    Layer(img, 0, 0, 677, int(y) - 2, 684, int(y) + 2,
          [&](double x, double yy) { return SdRoundRect(x, yy, 678, y - 0.5, 682, y + 0.5, 0); }, Solid(kLabelDim));
    Text(img, m.text, Rect{684, int(std::lround(y)) - 5, 714, int(std::lround(y)) + 5}, 8, kLabelDim,
         ruz::TextStyle::kNear);
  }
  Save("bg", img);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bitmaps OUTPUT_FOLDER\n");
    return 2;
  }
  gOut = argv[1];
  // The font is looked up once, ahead of the jobs, so a missing font ends the run here with one
  // message instead of one for each text.
  gFont = ruz::ResolveFontFile("Arial");
  if (gFont.empty()) {
    std::fprintf(stderr, "make_bitmaps: no font found (install fonts-liberation2)\n");
    return 1;
  }

  // Every bitmap is drawn on its own, so they are spread over the cores;
  // each file's bytes depend only on its own drawing.
  std::vector<std::function<void()>> jobs;
  // Threads take jobs in list order, so the big 144 px strips near the front start early and run
  // alongside the many small ones.
  jobs.push_back([] { Knob("bigknob", 144, 101, kBlue); });
  jobs.push_back([] { Knob("bigknob2", 144, 101, kIce); });
  jobs.push_back([] { VU("VU", 16, 240, 200); });
  jobs.push_back([] { Background(); });
  jobs.push_back([] { Knob("blu72", 72, 51, kBlue); });
  jobs.push_back([] { Knob("blu72b", 72, 51, kIce); });
  jobs.push_back([] { Knob("blu56", 56, 51, kBlue); });
  jobs.push_back([] { Knob("red56", 56, 51, kRed); });
  jobs.push_back([] { Knob("green56", 56, 51, kGreen); });
  jobs.push_back([] { Knob("white56", 56, 51, kIce); });
  jobs.push_back([] { Knob("yel56", 56, 51, kYellow); });
  jobs.push_back([] { Slider("spread", 90, 20, 31); });
  jobs.push_back([] { Popup("time_mode", 110, 20, {"QUOVAN I", "QUOVAN II", "DELAY I", "DELAY II", "DELAY III", "X-DELAY I", "X-DELAY II"}); });
  jobs.push_back([] { Popup("qv2_input", 110, 20, {"OFF", "INPUT", "QV1", "QV1/M+IN", "QV1/ST+IN"}); });
  jobs.push_back([] { Popup("filter1_route", 42, 20, {"IN+FB", "FEEDBACK", "OUTPUT", "INPUT", "OUTPUT>QV2"}); });
  jobs.push_back([] { Popup("filter2_route", 42, 20, {"LINK", "FEEDBACK", "OUTPUT", "INPUT"}); });
  jobs.push_back([] { Popup("filter1_mode", 42, 20, {"6db HP/LP", "18db HP/LP", "24db LP", "24db HP", "24db BP", "24db NOTCH", "24db PEAK"}); });
  // The same modes in the same order as filter1_mode, with LINK in front, so a given mode sits one
  // frame later here.
  jobs.push_back([] {
    Popup("filter2_mode", 42, 20,
          {"LINK", "6db HP/LP", "18db HP/LP", "24db LP", "24db HP", "24db BP", "24db NOTCH", "24db PEAK"});
  });
  jobs.push_back([] { Popup("LFOWave1", 54, 20, {"ALTERNATE", "SINUS", "RAMP UP", "RAMP DOWN"}); });
  // PULSE is added at the end, so the first four frames match those of LFOWave1.
  jobs.push_back([] { Popup("LFOWave2", 54, 20, {"ALTERNATE", "SINUS", "RAMP UP", "RAMP DOWN", "PULSE"}); });
  jobs.push_back([] { Popup("pan_lfo_target", 54, 20, {"OFF", "QV 1", "QV 2", "QV 1+2", "QV 1+2 X"}); });
  jobs.push_back([] { Popup("filter_lfo_target", 54, 20, {"OFF", "QV 1", "QV 2", "QV 1+2", "QV 1 X", "QV 2 X", "QV 1+2 X"}); });
  jobs.push_back([] {
    Popup("amp_lfo_target", 54, 20,
          {"OFF", "QV 1 OUT", "QV 2 OUT", "QV 1+2 OUT", "QV 1+2 X OUT", "QV 1 IN", "QV 2 IN", "QV 1+2 IN", "QV 1+2 X IN"});
  });
  jobs.push_back([] { Popup("lfo_rate_mode", 50, 20, {"HZ", "STRAIGHT", "DOTTED", "TRIPLET"}); });
  jobs.push_back([] { Popup("lfo_pol", 50, 20, {"NORMAL", "INVERT", "POSITIVE", "NEGATIVE"}); });
  // The frames don't line up with lfo_pol: POSITIVE is frame 0 here and frame 2 there.
  jobs.push_back([] { Popup("lfo_pol2", 50, 20, {"POSITIVE", "NEGATIVE"}); });
  jobs.push_back([] { Popup("sizesync", 50, 20, {"1/4", "2/4", "4/4", "STRAIGHT", "DOTTED", "TRIPLET", "MSECONDS"}); });
  jobs.push_back([] {
    {
      // A single frame of the same size as one in "sizesync", drawn directly because there is no
      // list of words to step through.
      Image na(50, 20);
      FieldFrame(na, 0, 50, 20, "N/A", kLabelDim, false);
      Save("sizesyncNA", na);
    }
  });
  jobs.push_back([] { FieldSwitch("out_swap", 60, 20, "L  |  R", "R  |  L", kOrange); });
  jobs.push_back([] { FieldSwitch("latency", 50, 20, "LAT OFF", "LAT ON", kGreen); });
  jobs.push_back([] { Tabs("LFOPage", 80, 16, {"TIME", "PAN", "FILTER", "LEVEL"}, {kYellow, kBlue, kRed, kGreen}); });
  jobs.push_back([] { Tabs("QVPage", 56, 24, {"QV1", "QV2"}, {kBlue, kIce}); });
  jobs.push_back([] { Pill("solo_switch", 30, 16, kOrange); });
  jobs.push_back([] { Pill("split", 30, 14, kBlue); });
  jobs.push_back([] { TextButton("save_hilite", 28, 14, "SAVE", kBlue); });
  jobs.push_back([] { TextButton("label_hilight", 36, 16, "INFO", kBlue); });
  jobs.push_back([] { Arrow("arrow_left", 18, 14, false); });
  jobs.push_back([] { Arrow("arrow_right", 18, 14, true); });
  jobs.push_back([] { LedBar("LED", 40, 10, 11); });
  jobs.push_back([] { LedRound("LEDyel", 14, 31, kYellow); });
  jobs.push_back([] { LedRound("LEDblu", 14, 31, kBlue); });
  jobs.push_back([] { LedRound("LEDred", 14, 31, kRed); });
  jobs.push_back([] { LedRound("LEDgreen", 14, 31, kGreen); });
  jobs.push_back([] { Label("LP", 24, 10, "LP"); });
  jobs.push_back([] { Label("CF", 24, 10, "CF"); });
  jobs.push_back([] { Label("HP", 32, 10, "HP"); });
  jobs.push_back([] { Label("Q", 32, 10, "Q"); });
  // next++ hands each index to exactly one thread, so no job runs twice and no lock is needed. The
  // list must be complete before the first thread starts, because the workers read it without
  // protection.
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) jobs[i]();
  };
  // hardware_concurrency() may return 0 when the count is unknown; the max then still gives one
  // worker. The upper limit is eight.
  const unsigned n = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  // Starts at 1 because the main thread works through the list as well. With n = 1 the pool stays
  // empty and everything runs in the call below.
  for (unsigned i = 1; i < n; ++i) pool.emplace_back(worker);
  worker();
  // The workers hold references to jobs and next, which live in this function, so they must finish
  // before it returns. Joining also makes the failure count final before it is read.
  for (std::thread& t : pool) t.join();

  return gFailures.load() == 0 ? 0 : 1;
}
