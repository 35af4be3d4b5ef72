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

inline void VKRDelays::WriteBuf(double x) noexcept {
  double y = x;
  if (x > 1.0) {
    const double v = x < DBL_MAX ? x : DBL_MAX;  // +inf stores the limit 2.0
    y = 1.0 + (v - 1.0) / v;
  } else if (x < -1.0) {
    const double v = x > -DBL_MAX ? x : -DBL_MAX;  // -inf stores -2.0
    y = -1.0 - (v + 1.0) / v;
  }
  int w = mWriteIdx;
  if (w >= mLength) w = 0;
  mBuffer[w] = y;
  mWriteIdx = w + 1;
  if (mFresh < mLength) ++mFresh;
}

inline double VKRDelays::ReadFracDelay(double d) noexcept {
  const int len = mLength;
  const int w = mWriteIdx;
  if (d == mCurDist && w == mCurNextW) {
    // Same distance, one write on: the newer sample is the one after the last
    // read's, the older one is the last read's newer sample. Unmasked (g = 1).
    const int a1 = mCurA0;
    const int a0 = a1 + 1 == len ? 0 : a1 + 1;
    mCurA0 = a0;
    mCurNextW = w + 1;
    const double y = mCoefC * (mBuffer[a0] - mLastOut) + mBuffer[a1];
    mLastOut = y;
    return y;
  }
  const double dd = clampDistance(d, len);
  int i = static_cast<int>(dd);  // dd >= 100, so truncation is floor
  double f = dd - i;
  // At the largest distance the sample one write older has already been
  // overwritten by the newest write: the allpass (c = 1 there) would mix the
  // newest sample in and ring at half the sample rate for ever. Reading it as
  // mLength - 1 plus a whole sample (c = 0) returns the oldest sample alone.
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
  if (!(i < mFresh)) {
    // Masked: the samples under the read were written before the last clear.
    // The result is 0 (old samples may hold NaN or Inf, and NaN * 0 is NaN),
    // and the interpolator rests.
    mCurDist = kNoCursor;
    mLastOut = 0.0;
    mValidGain = 0.0;
    return 0.0;
  }
  if (mValidGain == 0.0) {
    // The read position now lies on fresh samples. The masked reads left the
    // interpolator at rest while the samples under it were not: start it from
    // the sample before this read, else a whole distance (c = 1, a pole at half
    // the sample rate) would ring with that mismatch for ever.
    mValidGain = 1.0;
    mLastOut = mBuffer[a1];
  }
  // The gain is 1 here, and a product with 1 is the value itself.
  const double y = mCoefC * (mBuffer[a0] - mLastOut) + mBuffer[a1];
  mCurDist = d;
  mCurA0 = a0;
  mCurNextW = w + 1;  // after a wrap of the write position the next read takes the long way once
  mLastOut = y;
  return y;
}

inline double VKRDelays::ReadIntDelay(double d) const noexcept {
  const int len = mLength;
  const int n = static_cast<int>(clampDistance(d, len));
  if (n > mFresh) return 0.0;  // written before the last clear
  int a = mWriteIdx - n;
  if (a < 0) a += len;
  const double g = mValidGain;
  return g == 0.0 ? 0.0 : mBuffer[a] * g;
}
