#pragma once
// Supersampled shape painting for the bitmap generator: every layer is a
// coverage test and a colour, sampled 4 x 4 times per pixel and blended over
// what is already there. Signed distances keep the edges crisp at any size.
#include <algorithm>
#include <cmath>
#include <functional>

#include "framework/graphics/Image.h"

namespace paint {

struct Col {
  double r = 0, g = 0, b = 0, a = 1;  // 0..1, straight alpha
};

inline Col Hex(unsigned rgb, double a = 1.0) {
  return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, a};
}
inline Col Mix(const Col& x, const Col& y, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
inline Col WithAlpha(Col c, double a) { c.a = a; return c; }

constexpr double kPi = 3.14159265358979323846;

inline double Len(double x, double y) { return std::sqrt(x * x + y * y); }

// Signed distances (negative inside).
inline double SdCircle(double x, double y, double cx, double cy, double r) {
  return Len(x - cx, y - cy) - r;
}
inline double SdRoundRect(double x, double y, double l, double t, double r, double b, double rad) {
  const double cx = (l + r) / 2, cy = (t + b) / 2, hx = (r - l) / 2 - rad, hy = (b - t) / 2 - rad;
  const double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
  return Len(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - rad;
}
inline double SdSegment(double x, double y, double ax, double ay, double bx, double by, double halfWidth) {
  const double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  const double h = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return Len(px - dx * h, py - dy * h) - halfWidth;
}
// Angle clockwise from twelve o'clock, in degrees, -180..180.
inline double ClockAngle(double x, double y, double cx, double cy) {
  return std::atan2(x - cx, cy - y) * 180.0 / kPi;
}
// A ring between radii r0 and r1 limited to clock angles a0..a1 (degrees), round caps.
inline double SdArc(double x, double y, double cx, double cy, double radius, double halfWidth, double a0,
                    double a1) {
  const double ang = ClockAngle(x, y, cx, cy);
  if (ang >= a0 && ang <= a1) return std::abs(Len(x - cx, y - cy) - radius) - halfWidth;
  auto capDist = [&](double a) {
    const double t = a * kPi / 180.0;
    return Len(x - (cx + radius * std::sin(t)), y - (cy - radius * std::cos(t))) - halfWidth;
  };
  return std::min(capDist(a0), capDist(a1));
}

using Coverage = std::function<double(double, double)>;  // signed distance at a point
using Shader = std::function<Col(double, double)>;

// Paints the layer inside the pixel box (x0, y0, x1, y1) of `img`, offset by
// (ox, oy) so that shapes are written in frame coordinates.
inline void Layer(ruz::Image& img, int ox, int oy, int x0, int y0, int x1, int y1, const Coverage& sd,
                  const Shader& color) {
  constexpr int kSS = 4;
  for (int py = std::max(0, y0); py < std::min(y1, img.Height() - oy); ++py) {
    for (int px = std::max(0, x0); px < x1 && px + ox < img.Width(); ++px) {
      // Distances are exact (1-Lipschitz), so a pixel whose centre lies well
      // inside or outside needs no supersampling.
      const double centre = sd(px + 0.5, py + 0.5);
      if (centre > 0.75) continue;
      if (centre < -0.75) {
        const Col c = color(px + 0.5, py + 0.5);
        const int ai = static_cast<int>(std::lround(c.a * 255.0));
        if (ai > 0)
          ruz::BlendColor(img.At(px + ox, py + oy), static_cast<int>(std::lround(c.r * 255.0)),
                          static_cast<int>(std::lround(c.g * 255.0)), static_cast<int>(std::lround(c.b * 255.0)), ai);
        continue;
      }
      double cr = 0, cg = 0, cb = 0, ca = 0;
      for (int sy = 0; sy < kSS; ++sy) {
        for (int sx = 0; sx < kSS; ++sx) {
          const double x = px + (sx + 0.5) / kSS, y = py + (sy + 0.5) / kSS;
          if (sd(x, y) > 0.0) continue;
          const Col c = color(x, y);
          cr += c.r * c.a; cg += c.g * c.a; cb += c.b * c.a; ca += c.a;
        }
      }
      if (ca <= 0.0) continue;
      const double n = kSS * kSS;
      const double a = ca / n;
      const int ai = static_cast<int>(std::lround(a * 255.0));
      if (ai <= 0) continue;
      ruz::BlendColor(img.At(px + ox, py + oy), static_cast<int>(std::lround(cr / ca * 255.0)),
                      static_cast<int>(std::lround(cg / ca * 255.0)), static_cast<int>(std::lround(cb / ca * 255.0)),
                      ai);
    }
  }
}

inline Shader Solid(Col c) {
  return [c](double, double) { return c; };
}
inline Shader VGradient(Col top, Col bottom, double y0, double y1) {
  return [=](double, double y) { return Mix(top, bottom, (y - y0) / (y1 - y0)); };
}

}  // namespace paint
