#pragma once
// Multi-mode filter for one channel, modes numbered as EFilterMode:
//   0 "6db HP/LP"   one-pole low-pass (a = mCF), then one-pole high-pass (b = mCFHP)
//   1 "18db HP/LP"  three one-pole low-passes, then three one-pole high-passes
//   2..6            two cascaded zero-delay-feedback state-variable stages
//                   (LP, HP, BP, NOTCH, PEAK) with coefficient g = mCF, an
//                   approximation of tan(pi * fc / sr), damping mDamp[k] and
//                   output gain mResGain.
// The users set most coefficients from outside: CalcCF turns a 0..1 cutoff
// into mCF or mCFHP, setRes sets damping and gain.
//
// Denormals: each recursion adds 1e-11 and then -1e-11 (as written, never
// folded by the build), which turns values below about 1e-27 into exact zero.
// Silence after clear() stays exactly 0 in modes 2..6; a decayed tail there
// rests near 1e-27, never subnormal. Modes 0 and 1 settle at -1e-11.
//
// Threads: the change handler writes the Relaxed fields while the render
// thread runs process(); the states are the render thread's alone (clear()
// writes them, so it must not overlap process()).
#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/Relaxed.h"

class Filter {
public:
  // Sample rate of every filter in the process; clear() takes it over.
  static Relaxed<double> mSampleRate;
  // This filter's own rate, given by its engine's reset: clear() then takes
  // it instead of the class-wide value, which another instance at another
  // rate may have set since. 0 follows the class-wide value.
  void setSampleRate(double sr) noexcept { mOwnRate = sr; }

  // Damping and, in modes 2 to 6, output gain from resonance r (0..1) and
  // the decay s of the filter's line.
  void setRes(double r, double s);
  // Cutoff coefficient for x (clamped to 0.001..0.999) by this filter's mode
  // and rate values; changes nothing.
  double CalcCF(double x) const;
  // Takes over mSampleRate and restarts from silence; coefficients stay.
  void clear();

  double process(double x) noexcept;
  // process() on two filters, a with xa and b with xb. When both are in the
  // same mode the two run side by side, each lane
  // doing exactly the operations of its own process().
  static void processPair(Filter& a, Filter& b, double xa, double xb, double& ya, double& yb) noexcept;
  double OnePole() noexcept;
  double TriplePole() noexcept;
  double ZDF() noexcept { return zdf(mMode); }

  Relaxed<double> mOwnRate = 0.0;     // see setSampleRate
  Relaxed<bool> mOutsideLoop = false;  // outside a feedback loop: fixed resonance compensation
  Relaxed<int> mMode = 0;              // EFilterMode 0..6
  Relaxed<double> mTwoOverSR = 0.0;    // 2 / sample rate, set by clear
  double mLPState[3] = {};             // one-pole low-pass states (modes 0, 1)
  double mHPState[3] = {};             // one-pole high-pass states (modes 0, 1)
  Relaxed<double> mCF = 1.0;           // one-pole a (modes 0, 1) or state-variable g (2..6)
  Relaxed<double> mCFHP = 0.0;         // one-pole high-pass b (modes 0, 1)
  Relaxed<double> mRateScale = 0.0;    // one-pole coefficient rate scale, set by clear
  Relaxed<double> mDamp[2] = {1.0 / 0.54, 1.0 / 1.31};  // damping R of stage 1 and 2
  Relaxed<double> mResGain = 0.0;      // output gain of modes 2..6
  double mInput = 0.0;                 // input of the current sample
  double mS1[2] = {};                  // first integrator of stage 1 and 2
  double mS2[2] = {};                  // second integrator of stage 1 and 2

private:
  // One-pole coefficients stay where CalcCF puts them: a state-variable g
  // left in mCF by a mode change (up to about 6.3) would make them diverge.
  static double limitOnePole(double c) noexcept {
    c = c > 1e-5 ? c : 1e-5;
    return c < 0.999 ? c : 0.999;
  }
  // The low-passes of mode 1 and its later high-passes have no 1e-11 offset:
  // on a decaying tail they sink into subnormal numbers and stay there (the
  // rounded step no longer moves them), which slows every later sample many
  // times over. Only subnormal values are replaced, so no normal result changes.
  static double flushSubnormal(double v) noexcept { return std::fabs(v) < DBL_MIN ? 0.0 : v; }
  double zdf(int mode) noexcept;
  // Stage terms G = R + g and h = 1/(g*G + 1) of the last g and damping seen.
  double mStageG = -1.0, mStageD0 = 0.0, mStageD1 = 0.0;
  double mStageG0 = 0.0, mStageG1 = 0.0, mStageH0 = 0.0, mStageH1 = 0.0;
  template <int Mode>
  double zdfMode() noexcept;
  double processMode(double x, int mode) noexcept;
  // Brings the stage terms up to g and the damping d0, d1.
  void stageTerms(double g, double d0, double d1) noexcept {
    if (g != mStageG || d0 != mStageD0 || d1 != mStageD1) {
      mStageG = g;
      mStageD0 = d0;
      mStageD1 = d1;
      mStageG0 = d0 + g;
      mStageG1 = d1 + g;
      mStageH0 = 1.0 / (g * mStageG0 + 1.0);
      mStageH1 = 1.0 / (g * mStageG1 + 1.0);
    }
  }
#if defined(__SSE2__)
  static void onePolePair(Filter& a, Filter& b, double& ya, double& yb) noexcept;
  static void triplePolePair(Filter& a, Filter& b, double& ya, double& yb) noexcept;
  template <int Mode>
  static void zdfPair(Filter& a, Filter& b, double& ya, double& yb) noexcept;
#endif
};

inline double Filter::OnePole() noexcept {
  const double a = limitOnePole(mCF);
  const double b = limitOnePole(mCFHP);
  const double x = mInput;
  const double lp = mLPState[0];
  const double t = ((x - lp) * a + 1e-11) + lp;
  const double hp = (t - mHPState[0]) * b + mHPState[0];
  mHPState[0] = hp;
  mLPState[0] = t + (-1e-11);
  return mLPState[0] - hp;
}

inline double Filter::TriplePole() noexcept {
  const double a = limitOnePole(mCF);
  const double b = limitOnePole(mCFHP);
  const double x = mInput;
  const double l0 = flushSubnormal((x - mLPState[0]) * a + mLPState[0]);
  const double l1 = flushSubnormal((l0 - mLPState[1]) * a + mLPState[1]);
  const double l2 = flushSubnormal((l1 - mLPState[2]) * a + mLPState[2]);
  mLPState[0] = l0;
  mLPState[1] = l1;
  mLPState[2] = l2;
  double v = l2;
  const double h0 = ((v - mHPState[0]) * b + 1e-11) + mHPState[0];
  v = v - h0;
  const double h1 = flushSubnormal((v - mHPState[1]) * b + mHPState[1]);
  v = v - h1;
  const double h2 = flushSubnormal((v - mHPState[2]) * b + mHPState[2]);
  v = v - h2;
  mHPState[0] = h0;
  mHPState[1] = h1;
  mHPState[2] = h2;
  return v + (-1e-11);
}

// Legend: g cutoff coefficient, R damping, G = R + g, h = 1/(g*G + 1);
// s1, s2 the two integrators of a stage; hp, bp, lp its three outputs.
template <int Mode>
inline double Filter::zdfMode() noexcept {
  const double g = mCF;
  const double d0 = mDamp[0].load(), d1 = mDamp[1].load();
  // g and the damping change at control ticks and parameter changes only: keep
  // the stage terms (and their divisions) until one of them does.
  stageTerms(g, d0, d1);
  const double G0 = mStageG0, G1 = mStageG1, h0 = mStageH0, h1 = mStageH1;

  const double s10 = mS1[0], s20 = mS2[0];
  const double hp1 = ((mInput - G0 * s10 - s20) * h0 + 1e-11) + (-1e-11);
  const double bp1 = s10 + g * hp1;
  const double lp1 = s20 + g * bp1;
  mS1[0] = bp1 + g * hp1;
  mS2[0] = lp1 + g * bp1;

  double u;
  if constexpr (Mode == 2) u = lp1;
  else if constexpr (Mode == 3) u = hp1;
  else if constexpr (Mode == 5) u = hp1 + lp1;
  else u = (bp1 + lp1) + hp1;  // band-pass and peak

  const double s11 = mS1[1], s21 = mS2[1];
  const double hp2 = ((u - G1 * s11 - s21) * h1 + 1e-11) + (-1e-11);
  const double bp2 = s11 + g * hp2;
  const double lp2 = s21 + g * bp2;
  mS1[1] = bp2 + g * hp2;
  mS2[1] = lp2 + g * bp2;

  const double gain = mResGain;
  if constexpr (Mode == 2) return lp2 * gain;
  else if constexpr (Mode == 3) return hp2 * gain;
  else if constexpr (Mode == 4) return bp2 * gain;
  else if constexpr (Mode == 5) return (lp2 + hp2) * gain;
  else return ((lp2 + hp2) + bp2) * gain;
}

inline double Filter::zdf(int mode) noexcept {
  switch (mode) {
    case 2: return zdfMode<2>();
    case 3: return zdfMode<3>();
    case 4: return zdfMode<4>();
    case 5: return zdfMode<5>();
    case 6: return zdfMode<6>();
    default: return mInput;
  }
}

inline double Filter::process(double x) noexcept { return processMode(x, mMode); }

inline double Filter::processMode(double x, int mode) noexcept {
  mInput = x;
  switch (mode) {
    case 0: return OnePole();
    case 1: return TriplePole();
    case 2: return zdfMode<2>();
    case 3: return zdfMode<3>();
    case 4: return zdfMode<4>();
    case 5: return zdfMode<5>();
    case 6: return zdfMode<6>();
    default: return x;  // no such mode: pass the signal on untouched
  }
}

#if defined(__SSE2__)
namespace filter_lanes {
// Lane 0 from a, lane 1 from b.
inline __m128d pair(double a, double b) noexcept { return _mm_set_pd(b, a); }
inline void split(__m128d v, double& a, double& b) noexcept {
  _mm_storel_pd(&a, v);
  _mm_storeh_pd(&b, v);
}
}  // namespace filter_lanes

inline void Filter::onePolePair(Filter& a, Filter& b, double& ya, double& yb) noexcept {
  using namespace filter_lanes;
  // limitOnePole as max(c, 1e-5) then min(c, 0.999): maxsd/minsd pick their
  // second operand exactly when the comparison of the scalar code fails.
  const __m128d ca = _mm_min_pd(_mm_max_pd(pair(a.mCF, b.mCF), _mm_set1_pd(1e-5)), _mm_set1_pd(0.999));
  const __m128d cb = _mm_min_pd(_mm_max_pd(pair(a.mCFHP, b.mCFHP), _mm_set1_pd(1e-5)), _mm_set1_pd(0.999));
  const __m128d x = pair(a.mInput, b.mInput);
  const __m128d lp = pair(a.mLPState[0], b.mLPState[0]);
  const __m128d hp0 = pair(a.mHPState[0], b.mHPState[0]);
  const __m128d t = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(x, lp), ca), _mm_set1_pd(1e-11)), lp);
  const __m128d hp = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(t, hp0), cb), hp0);
  const __m128d lpNew = _mm_add_pd(t, _mm_set1_pd(-1e-11));
  split(hp, a.mHPState[0], b.mHPState[0]);
  split(lpNew, a.mLPState[0], b.mLPState[0]);
  split(_mm_sub_pd(lpNew, hp), ya, yb);
}

inline void Filter::triplePolePair(Filter& a, Filter& b, double& ya, double& yb) noexcept {
  using namespace filter_lanes;
  const __m128d ca = _mm_min_pd(_mm_max_pd(pair(a.mCF, b.mCF), _mm_set1_pd(1e-5)), _mm_set1_pd(0.999));
  const __m128d cb = _mm_min_pd(_mm_max_pd(pair(a.mCFHP, b.mCFHP), _mm_set1_pd(1e-5)), _mm_set1_pd(0.999));
  // flushSubnormal: |v| < DBL_MIN gives 0 (a NaN fails the test and passes).
  const __m128d sign = _mm_set1_pd(-0.0), tiny = _mm_set1_pd(DBL_MIN);
  auto flush = [&](__m128d v) { return _mm_andnot_pd(_mm_cmplt_pd(_mm_andnot_pd(sign, v), tiny), v); };
  auto section = [](__m128d in, __m128d state, __m128d c) {
    return _mm_add_pd(_mm_mul_pd(_mm_sub_pd(in, state), c), state);
  };
  const __m128d x = pair(a.mInput, b.mInput);
  const __m128d l0 = flush(section(x, pair(a.mLPState[0], b.mLPState[0]), ca));
  const __m128d l1 = flush(section(l0, pair(a.mLPState[1], b.mLPState[1]), ca));
  const __m128d l2 = flush(section(l1, pair(a.mLPState[2], b.mLPState[2]), ca));
  split(l0, a.mLPState[0], b.mLPState[0]);
  split(l1, a.mLPState[1], b.mLPState[1]);
  split(l2, a.mLPState[2], b.mLPState[2]);
  __m128d v = l2;
  const __m128d hs0 = pair(a.mHPState[0], b.mHPState[0]);
  const __m128d h0 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(v, hs0), cb), _mm_set1_pd(1e-11)), hs0);
  v = _mm_sub_pd(v, h0);
  const __m128d h1 = flush(section(v, pair(a.mHPState[1], b.mHPState[1]), cb));
  v = _mm_sub_pd(v, h1);
  const __m128d h2 = flush(section(v, pair(a.mHPState[2], b.mHPState[2]), cb));
  v = _mm_sub_pd(v, h2);
  split(h0, a.mHPState[0], b.mHPState[0]);
  split(h1, a.mHPState[1], b.mHPState[1]);
  split(h2, a.mHPState[2], b.mHPState[2]);
  split(_mm_add_pd(v, _mm_set1_pd(-1e-11)), ya, yb);
}

template <int Mode>
inline void Filter::zdfPair(Filter& a, Filter& b, double& ya, double& yb) noexcept {
  using namespace filter_lanes;
  const double gA = a.mCF, gB = b.mCF;
  a.stageTerms(gA, a.mDamp[0].load(), a.mDamp[1].load());
  b.stageTerms(gB, b.mDamp[0].load(), b.mDamp[1].load());
  const __m128d g = pair(gA, gB);
  const __m128d G0 = pair(a.mStageG0, b.mStageG0), G1 = pair(a.mStageG1, b.mStageG1);
  const __m128d h0 = pair(a.mStageH0, b.mStageH0), h1 = pair(a.mStageH1, b.mStageH1);
  const __m128d up = _mm_set1_pd(1e-11), down = _mm_set1_pd(-1e-11);

  const __m128d s10 = pair(a.mS1[0], b.mS1[0]), s20 = pair(a.mS2[0], b.mS2[0]);
  const __m128d in = pair(a.mInput, b.mInput);
  const __m128d hp1 =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_sub_pd(in, _mm_mul_pd(G0, s10)), s20), h0), up), down);
  const __m128d bp1 = _mm_add_pd(s10, _mm_mul_pd(g, hp1));
  const __m128d lp1 = _mm_add_pd(s20, _mm_mul_pd(g, bp1));
  split(_mm_add_pd(bp1, _mm_mul_pd(g, hp1)), a.mS1[0], b.mS1[0]);
  split(_mm_add_pd(lp1, _mm_mul_pd(g, bp1)), a.mS2[0], b.mS2[0]);

  __m128d u;
  if constexpr (Mode == 2) u = lp1;
  else if constexpr (Mode == 3) u = hp1;
  else if constexpr (Mode == 5) u = _mm_add_pd(hp1, lp1);
  else u = _mm_add_pd(_mm_add_pd(bp1, lp1), hp1);

  const __m128d s11 = pair(a.mS1[1], b.mS1[1]), s21 = pair(a.mS2[1], b.mS2[1]);
  const __m128d hp2 =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_sub_pd(u, _mm_mul_pd(G1, s11)), s21), h1), up), down);
  const __m128d bp2 = _mm_add_pd(s11, _mm_mul_pd(g, hp2));
  const __m128d lp2 = _mm_add_pd(s21, _mm_mul_pd(g, bp2));
  split(_mm_add_pd(bp2, _mm_mul_pd(g, hp2)), a.mS1[1], b.mS1[1]);
  split(_mm_add_pd(lp2, _mm_mul_pd(g, bp2)), a.mS2[1], b.mS2[1]);

  const __m128d gain = pair(a.mResGain, b.mResGain);
  __m128d y;
  if constexpr (Mode == 2) y = _mm_mul_pd(lp2, gain);
  else if constexpr (Mode == 3) y = _mm_mul_pd(hp2, gain);
  else if constexpr (Mode == 4) y = _mm_mul_pd(bp2, gain);
  else if constexpr (Mode == 5) y = _mm_mul_pd(_mm_add_pd(lp2, hp2), gain);
  else y = _mm_mul_pd(_mm_add_pd(_mm_add_pd(lp2, hp2), bp2), gain);
  split(y, ya, yb);
}
#endif

inline void Filter::processPair(Filter& a, Filter& b, double xa, double xb, double& ya, double& yb) noexcept {
  const int modeA = a.mMode, modeB = b.mMode;
#if defined(__SSE2__)
  if (modeA == modeB) {
    a.mInput = xa;
    b.mInput = xb;
    switch (modeA) {
      case 0: onePolePair(a, b, ya, yb); return;
      case 1: triplePolePair(a, b, ya, yb); return;
      case 2: zdfPair<2>(a, b, ya, yb); return;
      case 3: zdfPair<3>(a, b, ya, yb); return;
      case 4: zdfPair<4>(a, b, ya, yb); return;
      case 5: zdfPair<5>(a, b, ya, yb); return;
      case 6: zdfPair<6>(a, b, ya, yb); return;
      default: break;
    }
  }
#endif
  ya = a.processMode(xa, modeA);
  yb = b.processMode(xb, modeB);
}
