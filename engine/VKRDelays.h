#pragma once
// Circular delay line of doubles with one write position.
//
// Every sample is written once through a soft limiter (identity inside +-1,
// 1 + (x - 1)/x above, approaching +-2) and read back at a distance in samples:
// ReadFracDelay interpolates with a first-order allpass,
//   y[n] = c*x_i[n] + x_(i+1)[n] - c*y[n-1],  c = (1 - f)/(1 + f),
// whose low-frequency delay is i + f; ReadIntDelay reads a whole distance.
// Distance 1 is the most recent write; reads clamp the distance to 100..mLength.
// At mLength both reads return the oldest sample.
//
// clear() does not touch the samples: it rewinds the write position and masks
// every read that reaches samples written before it (a count of the samples
// written since), so clearing a half-million-sample line costs nothing.
#include <cfloat>
#include <climits>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class VKRDelays {
public:
  VKRDelays() = default;
  ~VKRDelays() { release(); }

  // The line owns its buffer: no copies, moves hand the buffer over.
  VKRDelays(const VKRDelays&) = delete;
  VKRDelays& operator=(const VKRDelays&) = delete;
  VKRDelays(VKRDelays&& o) noexcept;
  VKRDelays& operator=(VKRDelays&& o) noexcept;

  // Allocates (never call it on the render thread): frees any previous
  // buffer, then makes a zero-filled block of trunc(size) + 1 doubles and sets
  // mLength = trunc(size) - 1. The write position and gain keep their values,
  // so clear() must follow. Returns false, with no buffer and mLength
  // unchanged, when the memory cannot be had or the size is unusable (not a
  // number, below 101 samples, or beyond an int).
  bool init(double size);
  // Frees the buffer (also done by the destructor and by init).
  void release() noexcept;
  void clear() noexcept {
    mWriteIdx = 0;
    mValidGain = 0.0;
    mFresh = 0;
    mCurDist = kNoCursor;
  }

  void WriteBuf(double x) noexcept;
  double ReadFracDelay(double d) noexcept;
  double ReadIntDelay(double d) const noexcept;

  // The line's state taken into a local for a run of samples: the same writes
  // and reads as the members above, in the same order, with nothing stored
  // back until store(). The line itself must not be used in between.
  class Run;

  int mLength = 10000;        // period of the buffer; also the largest read distance
  int mWriteIdx = 0;          // next write; 1..mLength between writes, 0 after clear
  double mLastOut = 0.0;      // allpass interpolator state: the last ReadFracDelay result
  double mValidGain = 1.0;    // masking gain, 0 after clear until fresh data is read
  double* mBuffer = nullptr;  // mLength + 2 doubles; the last two are never touched

private:
  // Samples written since the last clear, up to mLength (every slot fresh).
  // A read reaching further back is masked: the samples there were written
  // before the clear, and a distance that grows after a clear must not bring
  // them back. Without a clear every slot counts as fresh.
  int mFresh = INT_MAX;

  // The interpolation coefficient of the last fractional part: distances often
  // stay put for thousands of samples, and the division is the read's dearest step.
  double mCoefF = 0.0;
  double mCoefC = 1.0;
  // Read cursor: the distance of the last unmasked interpolated read, its
  // newer sample's index and the write position one write after it (not
  // wrapped). A read at
  // the same distance one write later moves on by one sample without the
  // clamp, the conversions and the index arithmetic.
  static constexpr double kNoCursor = std::numeric_limits<double>::quiet_NaN();  // equals no distance
  double mCurDist = kNoCursor;
  int mCurA0 = 0;
  int mCurNextW = -1;
  void invalidateCursor() noexcept { mCurDist = kNoCursor; }

  // Distance clamp shared by both reads: below 100 (or not a number) reads at
  // 100, beyond the buffer at mLength. Clamping in double keeps the int
  // conversion defined for any input.
  static double clampDistance(double d, int len) noexcept {
#if defined(__SSE2__)
    // maxsd(d, 100) is 100 exactly when d >= 100 fails; minsd(., len) is len
    // exactly when . < len fails.
    return _mm_cvtsd_f64(_mm_min_sd(_mm_max_sd(_mm_set_sd(d), _mm_set_sd(100.0)), _mm_set_sd(static_cast<double>(len))));
#else
    return !(d >= 100.0) ? 100.0 : (d < len ? d : static_cast<double>(len));
#endif
  }
};

class VKRDelays::Run {
public:
  explicit Run(VKRDelays& d) noexcept
      : mLine(&d), mBuf(d.mBuffer), mLen(d.mLength), mW(d.mWriteIdx), mFresh(d.mFresh), mLastOut(d.mLastOut),
        mValidGain(d.mValidGain), mCoefF(d.mCoefF), mCoefC(d.mCoefC), mCurDist(d.mCurDist), mCurA0(d.mCurA0),
        mCurNextW(d.mCurNextW) {}
  void store() noexcept {
    mLine->mWriteIdx = mW;
    mLine->mFresh = mFresh;
    mLine->mLastOut = mLastOut;
    mLine->mValidGain = mValidGain;
    mLine->mCoefF = mCoefF;
    mLine->mCoefC = mCoefC;
    mLine->mCurDist = mCurDist;
    mLine->mCurA0 = mCurA0;
    mLine->mCurNextW = mCurNextW;
  }

  __attribute__((always_inline)) void write(double x) noexcept {
    double y = x;
    if (x > 1.0) {
      const double v = x < DBL_MAX ? x : DBL_MAX;
      y = 1.0 + (v - 1.0) / v;
    } else if (x < -1.0) {
      const double v = x > -DBL_MAX ? x : -DBL_MAX;
      y = -1.0 - (v + 1.0) / v;
    }
    int w = mW;
    if (w >= mLen) w = 0;
    mBuf[w] = y;
    mW = w + 1;
    if (mFresh < mLen) ++mFresh;
  }

  // The write position and fresh count moved on as write() moves them, with
  // nothing written: the reads of a run of up to 99 samples can then all be
  // taken before its writes (each lies at least 100 samples behind its write;
  // lines are far longer than 200 samples), the position rewound, and the
  // writes made.
  struct Position {
    int w, fresh;
  };
  Position position() const noexcept { return {mW, mFresh}; }
  void rewind(Position p) noexcept {
    mW = p.w;
    mFresh = p.fresh;
  }
  __attribute__((always_inline)) void skipWrite() noexcept {
    int w = mW;
    if (w >= mLen) w = 0;
    mW = w + 1;
    if (mFresh < mLen) ++mFresh;
  }

  // Whether each of the next `count` interpolated reads, at the distances d
  // and with skipWrite() before each, takes the cursor's step: the distance
  // of the last read, one write on, and no wrap of the write position.
  bool cursorHolds(const double* d, int count) const noexcept {
    if (!(mW + 1 == mCurNextW && mW + count - 1 < mLen)) return false;
    for (int n = 0; n < count; ++n)
      if (!(d[n] == mCurDist)) return false;
    return true;
  }
  // Those reads when cursorHolds, with the position left for the writes as
  // after ReadFrac's skips and a rewind: readFrac's step on contiguous samples.
  void readCursor(int count, double* r) noexcept {
    const double* const buf = mBuf;
    const int len = mLen;
    const double c = mCoefC;
    int a1 = mCurA0;
    double y = mLastOut;
    for (int n = 0; n < count; ++n) {
      const int a0 = a1 + 1 == len ? 0 : a1 + 1;
      y = c * (buf[a0] - y) + buf[a1];
      r[n] = y;
      a1 = a0;
    }
    endCursor(count, a1, y);
  }
  // Two lines' readCursor side by side, so that their recursions overlap.
  static void readCursor2(Run& p, Run& q, int count, double* rp, double* rq) noexcept {
    const double* const bp = p.mBuf;
    const double* const bq = q.mBuf;
    const int lp = p.mLen, lq = q.mLen;
    const double cp = p.mCoefC, cq = q.mCoefC;
    int ap = p.mCurA0, aq = q.mCurA0;
    double yp = p.mLastOut, yq = q.mLastOut;
    for (int n = 0; n < count; ++n) {
      const int np = ap + 1 == lp ? 0 : ap + 1;
      const int nq = aq + 1 == lq ? 0 : aq + 1;
      yp = cp * (bp[np] - yp) + bp[ap];
      yq = cq * (bq[nq] - yq) + bq[aq];
      rp[n] = yp;
      rq[n] = yq;
      ap = np;
      aq = nq;
    }
    p.endCursor(count, ap, yp);
    q.endCursor(count, aq, yq);
  }

  // The whole and fractional parts of `count` distances and their allpass
  // coefficients, as readFrac's long way computes them, two by two: the
  // divisions of two reads in one instruction.
  void coefficients(const double* d, int count, int* whole, double* frac, double* coef) const noexcept {
    int n = 0;
#if defined(__SSE2__)
    const __m128d lo = _mm_set1_pd(100.0), hi = _mm_set1_pd(static_cast<double>(mLen)), one = _mm_set1_pd(1.0);
    for (; n + 2 <= count; n += 2) {
      // As clampDistance, lane by lane: maxpd/minpd pick their second operand
      // where maxsd/minsd do.
      const __m128d dd = _mm_min_pd(_mm_max_pd(_mm_loadu_pd(d + n), lo), hi);
      const __m128i i = _mm_cvttpd_epi32(dd);
      // dd <= mLength, so a whole part of mLength or more means dd == mLength:
      // read as mLength - 1 plus a whole sample.
      const __m128d top = _mm_cmpge_pd(dd, hi);
      const __m128d f = _mm_or_pd(_mm_andnot_pd(top, _mm_sub_pd(dd, _mm_cvtepi32_pd(i))), _mm_and_pd(top, one));
      alignas(16) int iw[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(iw), i);
      whole[n] = iw[0] >= mLen ? mLen - 1 : iw[0];
      whole[n + 1] = iw[1] >= mLen ? mLen - 1 : iw[1];
      _mm_storeu_pd(frac + n, f);
      _mm_storeu_pd(coef + n, _mm_div_pd(_mm_sub_pd(one, f), _mm_add_pd(one, f)));
    }
#endif
    for (; n < count; ++n) {
      const double dd = clampDistance(d[n], mLen);
      int i = static_cast<int>(dd);
      double f = dd - i;
      if (i >= mLen) {
        i = mLen - 1;
        f = 1.0;
      }
      whole[n] = i;
      frac[n] = f;
      coef[n] = (1.0 - f) / (1.0 + f);
    }
  }
  // readFrac with the long way's parts given by coefficients().
  __attribute__((always_inline)) double readFracWith(double d, int i, double f, double c) noexcept {
    const int len = mLen;
    const int w = mW;
    if (d == mCurDist && w == mCurNextW) return cursorStep();
    int a0 = w - i;
    if (a0 < 0) a0 += len;
    const int a1 = (a0 == 0 ? len : a0) - 1;
    if (f != mCoefF) {
      mCoefF = f;
      mCoefC = c;
    }
    return readFracRest(d, i, a0, a1);
  }

  __attribute__((always_inline)) double readFrac(double d) noexcept {
    if (d == mCurDist && mW == mCurNextW) return cursorStep();
    return readFracMoved(d);
  }

  double readInt(double d) const noexcept {
    const int len = mLen;
    const int n = static_cast<int>(clampDistance(d, len));
    if (n > mFresh) return 0.0;
    int a = mW - n;
    if (a < 0) a += len;
    const double g = mValidGain;
    return g == 0.0 ? 0.0 : mBuf[a] * g;
  }

private:
  // Same distance, one write on: the newer sample is the one after the last
  // read's, the older one is the last read's newer sample. Unmasked (g = 1).
  __attribute__((always_inline)) double cursorStep() noexcept {
    const int a1 = mCurA0;
    const int a0 = a1 + 1 == mLen ? 0 : a1 + 1;
    mCurA0 = a0;
    mCurNextW = mW + 1;
    const double y = mCoefC * (mBuf[a0] - mLastOut) + mBuf[a1];
    mLastOut = y;
    return y;
  }
  // The write position stays: the writes that follow move it.
  void endCursor(int count, int a, double y) noexcept {
    mCurA0 = a;
    mLastOut = y;
    mCurNextW = mW + count + 1;
  }
  // A read at another distance than the last one (the slow path of ReadFracDelay).
  // Inlined too: a call would take the run's address and keep it out of registers.
  __attribute__((always_inline)) double readFracMoved(double d) noexcept {
    const int len = mLen;
    const int w = mW;
    const double dd = clampDistance(d, len);
    int i = static_cast<int>(dd);
    double f = dd - i;
    if (i >= len) {
      i = len - 1;
      f = 1.0;
    }
    int a0 = w - i;
    if (a0 < 0) a0 += len;
    const int a1 = (a0 == 0 ? len : a0) - 1;
    if (f != mCoefF) {
      mCoefF = f;
      mCoefC = (1.0 - f) / (1.0 + f);
    }
    return readFracRest(d, i, a0, a1);
  }
  // The long way's end: masking, the interpolator's restart, the read.
  __attribute__((always_inline)) double readFracRest(double d, int i, int a0, int a1) noexcept {
    if (!(i < mFresh)) {
      mCurDist = kNoCursor;
      mLastOut = 0.0;
      mValidGain = 0.0;
      return 0.0;
    }
    if (mValidGain == 0.0) {
      mValidGain = 1.0;
      mLastOut = mBuf[a1];
    }
    const double y = mCoefC * (mBuf[a0] - mLastOut) + mBuf[a1];
    mCurDist = d;
    mCurA0 = a0;
    mCurNextW = mW + 1;
    mLastOut = y;
    return y;
  }

  VKRDelays* mLine;
  double* mBuf;
  int mLen, mW, mFresh;
  double mLastOut, mValidGain, mCoefF, mCoefC, mCurDist;
  int mCurA0, mCurNextW;
};

// The per-sample calls are a run of one sample.
inline void VKRDelays::WriteBuf(double x) noexcept {
  Run r(*this);
  r.write(x);
  r.store();
}

inline double VKRDelays::ReadFracDelay(double d) noexcept {
  Run r(*this);
  const double y = r.readFrac(d);
  r.store();
  return y;
}

inline double VKRDelays::ReadIntDelay(double d) const noexcept {
  return Run(const_cast<VKRDelays&>(*this)).readInt(d);
}
