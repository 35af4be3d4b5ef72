#pragma once
// Small exact helpers the engine's stages share: clamps that pass a NaN on as
// minsd/maxsd do, the input finiteness test, and the render call's
// flush-to-zero mode.
#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine_math {

// lo if x < lo, hi if x > hi, else x (a NaN passes). As minsd/maxsd: min(hi, x)
// is hi only when hi < x, and max(lo, t) is lo only when lo > t, which for
// t = min(hi, x) happens exactly when x < lo.
inline double ClampTo(double x, double lo, double hi) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(lo), _mm_min_sd(_mm_set_sd(hi), _mm_set_sd(x))));
#else
  return x < lo ? lo : (x > hi ? hi : x);
#endif
}
inline double Clamp01(double x) { return ClampTo(x, 0.0, 1.0); }

// x if finite, else 0: |x| <= DBL_MAX fails for infinities and NaN.
inline void FiniteOrZero(double inL, double inR, double& outL, double& outR) {
#if defined(__SSE2__)
  const __m128d x = _mm_set_pd(inR, inL);
  const __m128d a = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
  const __m128d r = _mm_and_pd(_mm_cmple_pd(a, _mm_set1_pd(DBL_MAX)), x);
  outL = _mm_cvtsd_f64(r);
  outR = _mm_cvtsd_f64(_mm_unpackhi_pd(r, r));
#else
  outL = std::isfinite(inL) ? inL : 0.0;
  outR = std::isfinite(inR) ? inR : 0.0;
#endif
}

inline double FiniteOr(double x, double fallback) { return std::isfinite(x) ? x : fallback; }

// Flush-to-zero and denormals-are-zero for the render call: a feedback tail
// decaying below 2.2e-308 becomes exact silence instead of crawling through
// subnormal numbers. Restores the caller's mode on exit.
class ScopedFlushDenormals {
public:
  ScopedFlushDenormals() {
#if defined(__SSE2__)
    mSaved = _mm_getcsr();
    _mm_setcsr(mSaved | 0x8040u);
#endif
  }
  ~ScopedFlushDenormals() {
#if defined(__SSE2__)
    _mm_setcsr(mSaved);
#endif
  }
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
  unsigned int mSaved = 0;
};

}  // namespace engine_math
