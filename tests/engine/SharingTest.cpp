// The change handler writes coefficients, flags and rates on its own thread
// while the render thread runs the per-sample code. Run both at once: under
// ThreadSanitizer a field shared without an atomic shows up as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/Filter.h"
#include "engine/MultiLFO.h"

namespace {

TEST(Sharing, FilterCoefficientsChangeWhileProcessing) {
  Filter::mSampleRate = 48000.0;
  Filter f;
  f.mMode = 4;
  f.clear();
  f.setRes(0.5, 0.5);
  f.mCF = f.CalcCF(0.5);
  std::atomic<bool> done{false};
  std::thread handler([&] {
    for (int k = 0; !done.load(); ++k) {
      f.mOutsideLoop = (k & 1) != 0;
      f.setRes((k % 100) / 100.0, 0.7);
      f.mCF = f.CalcCF((k % 1000) / 1000.0);
      f.mCFHP = f.CalcCF(0.02);
    }
  });
  double peak = 0.0;
  for (int n = 0; n < 200000; ++n) peak = std::max(peak, std::fabs(f.process(std::sin(n * 0.05))));
  done = true;
  handler.join();
  EXPECT_TRUE(std::isfinite(peak));
  EXPECT_LT(peak, 50.0);
}

TEST(Sharing, OscillatorRateWaveAndPolarityChangeWhileRunning) {
  MultiLFO::mSampleRate = 44100.0;
  MultiLFO l;
  l.setRate(2.0);
  std::atomic<bool> done{false};
  std::thread handler([&] {
    for (int k = 0; !done.load(); ++k) {
      l.setRate(0.1 + (k % 50));
      l.setPol(k % 4);
      l.mShape = k % 5;
    }
  });
  double peak = 0.0;
  for (int n = 0; n < 200000; ++n) {
    l.nextSample();
    peak = std::max(peak, std::fabs(l.mOutA));
    if (n % 256 == 0) peak = std::max(peak, std::fabs(l.getNormOut()));
  }
  done = true;
  handler.join();
  EXPECT_TRUE(std::isfinite(peak));
  EXPECT_LT(peak, 25.0);
}

}  // namespace
