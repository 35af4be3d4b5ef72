#include "engine/VKRDelays.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A line that has run long enough for its mask to be lifted and its whole
// buffer to hold fresh zeros, as in steady operation.
struct RunningLine {
  VKRDelays d;
  explicit RunningLine(double size) {
    EXPECT_TRUE(d.init(size));
    d.clear();
    for (int n = 0; n <= d.mLength; ++n) {
      d.WriteBuf(0.0);
      d.ReadFracDelay(100.0);
    }
    EXPECT_EQ(d.mValidGain, 1.0);
  }
};

TEST(DelayInit, SizeTruncatesAndWritesWrapAtLength) {
  for (double size : {1000.0, 1000.9}) {
    VKRDelays d;
    ASSERT_TRUE(d.init(size));
    EXPECT_EQ(d.mLength, 999);
    d.clear();
    for (int n = 0; n < 999; ++n) d.WriteBuf(0.25);
    EXPECT_EQ(d.mWriteIdx, 999);
    d.WriteBuf(0.5);  // the 1000th write goes back to index 0
    EXPECT_EQ(d.mWriteIdx, 1);
    EXPECT_EQ(d.mBuffer[0], 0.5);
    EXPECT_EQ(d.mBuffer[998], 0.25);
    EXPECT_EQ(d.mBuffer[999], 0.0);  // the two spare slots are never written
    EXPECT_EQ(d.mBuffer[1000], 0.0);
  }
}

TEST(DelayInit, KeepsPositionAndGainAndStartsZeroed) {
  VKRDelays d;
  EXPECT_EQ(d.mLength, 10000);
  EXPECT_EQ(d.mBuffer, nullptr);
  ASSERT_TRUE(d.init(500.0));
  d.clear();
  for (int n = 0; n < 300; ++n) d.WriteBuf(0.75);
  ASSERT_TRUE(d.init(2000.0));  // a second init frees the first buffer
  EXPECT_EQ(d.mLength, 1999);
  EXPECT_EQ(d.mWriteIdx, 300);
  EXPECT_EQ(d.mValidGain, 0.0);
  for (int n = 0; n < 2001; ++n) EXPECT_EQ(d.mBuffer[n], 0.0) << n;
}

TEST(DelayInit, UnusableSizeIsRefused) {
  for (double size : {kNaN, kInf, -kInf, -5.0, 0.0, 100.9, 3.0e9}) {
    VKRDelays d;
    ASSERT_TRUE(d.init(4000.0));
    EXPECT_FALSE(d.init(size)) << size;
    EXPECT_EQ(d.mBuffer, nullptr) << size;
    EXPECT_EQ(d.mLength, 3999) << size;
  }
  VKRDelays smallest;
  EXPECT_TRUE(smallest.init(101.0));
  EXPECT_EQ(smallest.mLength, 100);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RUZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RUZ_SANITIZED 1
#endif
#endif

TEST(DelayInit, AllocationFailureIsReported) {
#ifdef RUZ_SANITIZED
  GTEST_SKIP() << "sanitizers reserve the address space this test limits";
#else
  // In a child process whose address space is capped, a 800 MB line cannot
  // be had: init must say so and leave the line without a buffer.
  EXPECT_EXIT(
      {
        rlimit lim{};
        getrlimit(RLIMIT_AS, &lim);
        lim.rlim_cur = 256u << 20;
        setrlimit(RLIMIT_AS, &lim);
        VKRDelays d;
        const bool ok = d.init(1.0e8);
        std::_Exit(!ok && d.mBuffer == nullptr && d.mLength == 10000 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

TEST(DelayInit, MoveHandsTheBufferOver) {
  VKRDelays a;
  ASSERT_TRUE(a.init(1000.0));
  double* buf = a.mBuffer;
  VKRDelays b(std::move(a));
  EXPECT_EQ(a.mBuffer, nullptr);
  EXPECT_EQ(b.mBuffer, buf);
  EXPECT_EQ(b.mLength, 999);
  VKRDelays c;
  ASSERT_TRUE(c.init(300.0));
  c = std::move(b);  // frees c's own buffer; sanitizers catch leaks and double frees
  EXPECT_EQ(c.mBuffer, buf);
  c.release();
  EXPECT_EQ(c.mBuffer, nullptr);
  c.release();
}

TEST(DelayWrite, SoftLimiter) {
  struct Case { double in, stored; };
  const Case cases[] = {
      {0.0, 0.0},    {0.5, 0.5},     {1.0, 1.0},   {-1.0, -1.0},         {2.0, 1.5},
      {4.0, 1.75},   {-2.0, -1.5},   {-4.0, -1.75}, {1.0e300, 2.0},      {-1.0e300, -2.0},
      {kInf, 2.0},   {-kInf, -2.0},  {std::numeric_limits<double>::max(), 2.0},
  };
  VKRDelays d;
  ASSERT_TRUE(d.init(200.0));
  d.clear();
  for (const Case& c : cases) {
    d.WriteBuf(c.in);
    EXPECT_EQ(d.mBuffer[d.mWriteIdx - 1], c.stored) << c.in;
  }
  d.WriteBuf(kNaN);
  EXPECT_TRUE(std::isnan(d.mBuffer[d.mWriteIdx - 1]));
  // The curve leaves the identity with slope 1 and keeps rising.
  d.WriteBuf(1.0 + 1e-6);
  EXPECT_NEAR(d.mBuffer[d.mWriteIdx - 1], 1.0 + 1e-6, 1e-11);
  d.WriteBuf(10.0);
  const double at10 = d.mBuffer[d.mWriteIdx - 1];
  d.WriteBuf(11.0);
  EXPECT_GT(d.mBuffer[d.mWriteIdx - 1], at10);
}

// A read at distance n returns the sample written n writes ago, counting the
// write of the current sample as one: an impulse comes back n - 1 samples
// later, as exactly one non-zero sample from both reads.
TEST(DelayRead, ImpulseReturnsAtWholeDistance) {
  RunningLine line(5001.0);
  VKRDelays& d = line.d;
  for (int dist : {100, 101, 127, 128, 129, 255, 256, 257, 1023, 1024, 1025, 4095, 4999, 5000}) {
    d.mLastOut = 0.0;
    std::vector<int> hitsInt, hitsFrac;
    // Stop before the impulse's slot is written again.
    for (int n = 0; n < dist + 200 && n < d.mLength; ++n) {
      d.WriteBuf(n == 0 ? 1.0 : 0.0);
      const double yi = d.ReadIntDelay(dist);
      const double yf = d.ReadFracDelay(dist);
      if (yi != 0.0) { EXPECT_EQ(yi, 1.0); hitsInt.push_back(n); }
      if (yf != 0.0) { EXPECT_EQ(yf, 1.0); hitsFrac.push_back(n); }
    }
    EXPECT_EQ(hitsInt, std::vector<int>{dist - 1}) << dist;
    EXPECT_EQ(hitsFrac, std::vector<int>{dist - 1}) << dist;
    for (int n = 0; n <= d.mLength; ++n) { d.WriteBuf(0.0); d.ReadFracDelay(100.0); }
  }
}

// The allpass delays a slowly moving signal by i + f at low frequencies: a
// ramp comes back as the same ramp shifted by the fractional distance.
TEST(DelayRead, FractionalDistanceDelaysRampExactly) {
  for (double dist : {100.0, 100.25, 150.5, 1000.75, 2047.1, 2999.5}) {
    RunningLine line(3001.0);
    VKRDelays& d = line.d;
    const double slope = 1e-5;
    double y = 0.0;
    int n = 0;
    for (; n < 20000; ++n) {
      d.WriteBuf(n * slope);
      y = d.ReadFracDelay(dist);
    }
    // The newest sample (n - 1) is distance 1: the read lies dist - 1 behind it.
    const double measured = (n - 1) - y / slope + 1.0;
    EXPECT_NEAR(measured, dist, 1e-6) << dist;
  }
}

TEST(DelayRead, InterpolationCoefficientAndNeighbours) {
  RunningLine line(1000.0);
  VKRDelays& d = line.d;
  for (int n = 0; n < 400; ++n) d.WriteBuf(n * 1e-3);  // distance k holds (400 - k) * 1e-3
  d.mLastOut = 0.0;
  // 150.25 reads distances 150 and 151 with c = 0.75 / 1.25 = 0.6.
  EXPECT_NEAR(d.ReadFracDelay(150.25), 0.6 * 0.250 + 0.249, 1e-15);
  d.mLastOut = 0.1;
  EXPECT_NEAR(d.ReadFracDelay(150.25), 0.6 * (0.250 - 0.1) + 0.249, 1e-15);
  EXPECT_EQ(d.ReadIntDelay(150.9), d.mBuffer[d.mWriteIdx - 150]);
}

TEST(DelayRead, DistancesAreClampedToTheBuffer) {
  RunningLine line(2000.0);
  VKRDelays& d = line.d;
  for (int n = 0; n < 3000; ++n) d.WriteBuf(std::sin(n * 0.01) * 0.9);
  const int len = d.mLength;
  auto frac = [&](double dist) { d.mLastOut = 0.0; return d.ReadFracDelay(dist); };
  const double at100 = d.ReadIntDelay(100.0), atLen = d.ReadIntDelay(len);
  const double fAt100 = frac(100.0), fAtLen = frac(len);
  ASSERT_NE(at100, atLen);
  for (double low : {0.0, 50.0, 99.9, -5.0, -kInf, kNaN}) {
    EXPECT_EQ(d.ReadIntDelay(low), at100) << low;
    EXPECT_EQ(frac(low), fAt100) << low;
  }
  for (double high : {len + 0.5, len + 1.0, 1.0e7, 1.0e300, kInf}) {
    EXPECT_EQ(d.ReadIntDelay(high), atLen) << high;
    EXPECT_EQ(frac(high), fAtLen) << high;
  }
}

// At the largest distance the slot one write older than the oldest holds the
// newest sample: the interpolated read must not mix it in.
TEST(DelayRead, LargestDistanceReadsOnlyTheOldestSample) {
  RunningLine line(1000.0);
  VKRDelays& d = line.d;
  while (d.mWriteIdx != d.mLength) d.WriteBuf(0.0);
  d.mBuffer[0] = 0.5;                // oldest: distance mLength
  d.mBuffer[d.mLength - 1] = 0.25;   // newest: distance 1
  d.mLastOut = 0.125;
  EXPECT_EQ(d.ReadIntDelay(d.mLength), 0.5);
  EXPECT_EQ(d.ReadFracDelay(d.mLength), 0.5);
  EXPECT_EQ(d.ReadFracDelay(1.0e9), 0.5);
  // Just below it the allpass runs between mLength - 1 and mLength.
  d.mBuffer[1] = 0.375;
  d.mLastOut = 0.0;
  const double f = 0.5, c = (1.0 - f) / (1.0 + f);
  EXPECT_NEAR(d.ReadFracDelay(d.mLength - 0.5), c * 0.375 + 0.5, 1e-15);
}

TEST(DelayClear, ReadAtLargestDistanceUnmasksOnceTheBufferIsFresh) {
  RunningLine line(1000.0);
  VKRDelays& d = line.d;
  d.clear();
  for (int n = 1; n < d.mLength; ++n) {
    d.WriteBuf(0.25);
    ASSERT_EQ(d.ReadFracDelay(d.mLength), 0.0) << n;
  }
  d.WriteBuf(0.25);  // every slot now holds a sample written since the clear
  EXPECT_EQ(d.ReadFracDelay(d.mLength), 0.25);
  EXPECT_EQ(d.mValidGain, 1.0);
}

TEST(DelayRead, ConstantLineReadsTheConstantEverywhere) {
  RunningLine line(1000.0);
  VKRDelays& d = line.d;
  const double v = -0.375;
  for (int n = 0; n < 1000; ++n) d.WriteBuf(v);
  for (double dist : {100.0, 100.5, 333.3, 998.99, 999.0}) {
    d.mLastOut = v;
    EXPECT_EQ(d.ReadFracDelay(dist), v) << dist;
    EXPECT_EQ(d.ReadIntDelay(dist), v) << dist;
  }
}

TEST(DelayClear, MasksOldSamplesUntilFreshDataLiesUnderTheRead) {
  RunningLine line(1000.0);
  VKRDelays& d = line.d;
  for (int n = 0; n < 2000; ++n) { d.WriteBuf(0.5); d.ReadFracDelay(150.5); }
  d.clear();
  EXPECT_EQ(d.mWriteIdx, 0);
  EXPECT_EQ(d.mValidGain, 0.0);
  EXPECT_NEAR(d.mLastOut, 0.5, 1e-15);  // clear leaves the interpolator to the first masked read
  for (int n = 1; n <= 150; ++n) {
    d.WriteBuf(0.25);
    EXPECT_EQ(d.ReadIntDelay(120.0), 0.0) << n;
    EXPECT_EQ(d.ReadFracDelay(150.5), 0.0) << n;
    EXPECT_EQ(d.mLastOut, 0.0);
    EXPECT_EQ(d.mValidGain, 0.0);
  }
  d.WriteBuf(0.25);  // write 151 puts fresh samples at distances 150 and 151
  const double y = d.ReadFracDelay(150.5);
  EXPECT_EQ(d.mValidGain, 1.0);
  // The interpolator starts from the sample before the read, so a constant
  // line reads its value at once.
  EXPECT_NEAR(y, 0.25, 1e-15);
  EXPECT_EQ(d.ReadIntDelay(120.0), 0.25);
}

// Samples written before a clear stay hidden until they are overwritten, also
// when the read distance grows after the first fresh read.
TEST(DelayClear, GrowingDistanceNeverReachesSamplesFromBeforeTheClear) {
  RunningLine line(1000.0);
  VKRDelays& d = line.d;
  for (int n = 0; n < 2000; ++n) { d.WriteBuf(0.75); d.ReadFracDelay(150.5); }
  d.clear();
  for (int n = 1; n <= 900; ++n) {
    d.WriteBuf(0.0);
    // The distance grows faster than the fresh region behind the write position.
    const double dist = 100.0 + 1.5 * n;
    EXPECT_EQ(d.ReadFracDelay(dist), 0.0) << n;
    EXPECT_EQ(d.ReadIntDelay(dist), 0.0) << n;
  }
  // Once the line has been written all the way round every distance is fresh.
  for (int n = 0; n < 1000; ++n) d.WriteBuf(0.25);
  EXPECT_NEAR(d.ReadFracDelay(998.5), 0.25, 1e-15);
  EXPECT_EQ(d.ReadIntDelay(998.0), 0.25);
}

// At a whole distance the interpolator (c = 1) has its pole at half the
// sample rate: started from rest after a clear it would alternate for ever.
TEST(DelayClear, WholeDistanceAfterClearDoesNotRing) {
  RunningLine line(1000.0);
  VKRDelays& d = line.d;
  for (int n = 0; n < 2000; ++n) { d.WriteBuf(0.5); d.ReadFracDelay(150.0); }
  d.clear();
  for (int n = 0; n < 150; ++n) { d.WriteBuf(0.25); d.ReadFracDelay(150.0); }
  for (int n = 0; n < 500; ++n) {
    d.WriteBuf(0.25);
    EXPECT_NEAR(d.ReadFracDelay(150.0), 0.25, 1e-15) << n;
  }
}

TEST(DelayClear, IntegerReadsStayMaskedWithoutAnInterpolatedRead) {
  RunningLine line(1000.0);
  VKRDelays& d = line.d;
  for (int n = 0; n < 1000; ++n) d.WriteBuf(0.5);
  d.clear();
  for (int n = 0; n < 3000; ++n) {
    d.WriteBuf(0.25);
    ASSERT_EQ(d.ReadIntDelay(200.0), 0.0);
  }
}

// Old samples may hold NaN (a NaN input passes the limiter); a cleared line
// must still read silence and restart its interpolator from rest.
TEST(DelayClear, MaskedReadsOfNaNAreSilent) {
  RunningLine line(1000.0);
  VKRDelays& d = line.d;
  for (int n = 0; n < 1000; ++n) { d.WriteBuf(kNaN); d.ReadFracDelay(300.0); }
  ASSERT_TRUE(std::isnan(d.mLastOut));
  d.clear();
  for (int n = 0; n < 300; ++n) {
    d.WriteBuf(0.125);
    const double yf = d.ReadFracDelay(300.0);
    EXPECT_EQ(yf, 0.0) << n;
    EXPECT_FALSE(std::signbit(yf));
    EXPECT_EQ(d.mLastOut, 0.0);
    EXPECT_EQ(d.ReadIntDelay(300.0), 0.0) << n;
  }
  for (int n = 0; n < 10; ++n) {
    d.WriteBuf(0.125);
    EXPECT_TRUE(std::isfinite(d.ReadFracDelay(300.0)));
    EXPECT_EQ(d.ReadIntDelay(300.0), 0.125);
  }
}

}  // namespace
