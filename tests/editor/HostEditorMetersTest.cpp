// Meters and LEDs through the host: signals rendered in blocks while the
// editor is open, at two sample rates, and the indicator values the
// controls hold afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/editor/HostRun.h"

namespace {

constexpr int kLevelLED = 11, kMeterL = 12, kMeterR = 13, kTimeLED = 25;

// The indicator values after `script`, by stack position.
std::vector<double> Indicators(const std::string& name, const std::string& script, const std::string& options) {
  const edhost::HostRun r = edhost::RunScript(name, script, "--controls " + options);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<double> values;
  for (const edhost::Control& c : edhost::Controls(r.out)) values.push_back(std::strtod(c.value.c_str(), nullptr));
  if (values.size() != 105u) ADD_FAILURE() << r.out;
  values.resize(105u, -1.0);
  return values;
}

// The level LED's smoother stepped once per block toward the square root of the peak.
double SmoothedLED(double peak, long frames, int block) {
  const double a = 0.8672084873507783, b = 0.13279151264922173;
  const long blocks = (frames + block - 1) / block;
  double z = 0.0;
  for (long i = 0; i < blocks; ++i) z = z * a + std::sqrt(peak) * b;
  return z;
}

TEST(HostEditorMeters, ConstantInputAtTwoRates) {
  struct { double rate; long blocks; double led; } cases[] = {
      {44100.0, 87, 0.4999979312109277},
      {96000.0, 188, 0.4999999999988354},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::vector<double> v =
        Indicators("dc", "render dc:0.25 1\n", "--set Mix=0 --rate " + std::to_string(static_cast<int>(c.rate)));
    for (int meter : {kMeterL, kMeterR}) {
      EXPECT_NEAR(v[meter], 0.3, 1e-12);
      EXPECT_EQ(static_cast<int>(199 * v[meter] + 0.5) + 1, 61);  // the frame drawn
    }
    EXPECT_EQ((static_cast<long>(c.rate) + 511) / 512, c.blocks);
    EXPECT_NEAR(v[kLevelLED], c.led, 1e-15);
    EXPECT_NEAR(v[kLevelLED], SmoothedLED(0.25, static_cast<long>(c.rate), 512), 1e-15);
  }
  // The same once per block whatever the block size.
  const std::vector<double> small = Indicators("dc-small", "render dc:0.25 0.1\n", "--set Mix=0 --block 100");
  EXPECT_NEAR(small[kLevelLED], SmoothedLED(0.25, 4410, 100), 1e-15);
}

TEST(HostEditorMeters, AClipHoldsTheLEDForOneSecondOfSamples) {
  struct { const char* rate; const char* seconds; bool lit; } cases[] = {
      {"44100", "1.01", true}, {"44100", "1.02", false}, {"96000", "1.005", true}, {"96000", "1.01", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rate) + " Hz, " + c.seconds + " s");
    const std::vector<double> v =
        Indicators("clip", std::string("render impulse ") + c.seconds + "\n", std::string("--rate ") + c.rate);
    if (c.lit) EXPECT_EQ(v[kLevelLED], 1.0);
    else EXPECT_LT(v[kLevelLED], 0.5);
  }
  // A peak of exactly 0.99 is not a clip; just above it is.
  EXPECT_NEAR(Indicators("edge", "render dc:0.99 0.1\n", "")[kLevelLED], SmoothedLED(0.99, 4410, 512), 1e-15);
  EXPECT_EQ(Indicators("over", "render dc:0.9901 0.1\n", "")[kLevelLED], 1.0);
}

TEST(HostEditorMeters, TheShownOscillatorsLEDFollowsItsDepth) {
  EXPECT_EQ(Indicators("depth0", "render noise 0.5\n", "--set \"T-Mod Depth=0\"")[kTimeLED], 0.0);
  EXPECT_GT(Indicators("depth", "render noise 0.5\n", "")[kTimeLED], 0.0);
}

}  // namespace
