// The two line networks as heard at the output: where the first echoes and
// reflections of an impulse land in every time mode, how line 2 is fed, the
// latency correction, and the bounded feedback at the largest settings.
//
// A read at distance D gives back a write D - 1 samples later; a fractional
// distance D = i + f puts the allpass interpolator's first value c = (1 - f)/(1 + f)
// there, so the first non-negligible sample of an echo is at floor(D) - 1.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "plugin/Params.h"
#include "tests/plugin/PlugHarness.h"

using namespace ruztest;

namespace {

constexpr double kBufferLengths[8] = {588000, 392000, 270000, 296000, 128000, 66000, 45000, 50000};

double BufferMax(int k, double sr) { return static_cast<int>(kBufferLengths[k] * (sr / 44100.0)) - 1; }

// Read distances of D0 to D3 with the time oscillator off and the sizes settled.
struct Line1Setting {
  int mode, sync;
  double size, tempo, sr;
};

void Line1Lengths(const Line1Setting& s, double d[4]) {
  const double ratio = s.sr / 44100.0;
  if (s.mode <= 1) {
    static const double base[2][4] = {{4297, 1669, 2753, 3581}, {2207, 3217, 10093, 647}};
    const double size1 = (0.3 + 0.01 * s.size) * 4.0 * ratio;
    for (int i = 0; i < 4; ++i) d[i] = base[s.mode][i] * size1;
  } else {
    static const double modeFactor[7] = {0, 0, 1.5, 1.25, 1.05, 1.0, 0.5};
    const bool noteSync = s.sync >= 3 && s.sync <= 5;
    const double note = s.sync == 3 ? 0.125 : s.sync == 4 ? 0.1875 : s.sync == 5 ? 1.0 / 12.0 : 1.0;
    const double S = noteSync ? std::floor((s.size - 10.0 + 18.0) / 18.0) : s.size;
    double size1;
    if (s.sync <= 2) size1 = (s.sync == 0 ? 1 : s.sync == 1 ? 2 : 4) * 0.01 * S * ratio;
    else if (s.sync == 6) size1 = (0.01 * S) * (0.01 * S) * ratio;
    else size1 = std::pow(2.0, S - 1.0) * ratio;
    const double k = s.sync == 6 ? 0.01666666666 : 1.0 / (s.tempo < 30.0 ? 30.0 : s.tempo);
    d[0] = size1 * 2646000.0 * modeFactor[s.mode] * note * k;
    d[1] = size1 * 2646000.0 * note * k;
    d[2] = (s.mode == 6 ? 1669.0 : 359.0) * note * size1;
    d[3] = (s.mode == 6 ? 2753.0 : 647.0) * note * size1;
  }
  for (int i = 0; i < 4; ++i) d[i] = std::fmin(d[i], BufferMax(i, s.sr));
}

const double kNegligible = 1e-6;

// The first non-negligible sample of an echo of an impulse of value amp at
// distance d: its index counted from the write, and its value. A distance a
// hair below a whole number puts almost nothing on the earlier sample; when
// that value is close to the threshold (the smoothed distance may sit a few
// hundred ulps off its target) the later index is accepted too.
struct Echo {
  long at;
  double value;
  long alt;
  bool Matches(long index) const { return index == at || index == alt; }
};
Echo FirstEcho(double d, double amp, double maxDistance = 1e12) {
  if (d >= maxDistance) return {static_cast<long>(maxDistance) - 1, amp, -2};
  const double i = std::floor(d), f = d - i;
  const double c = (1.0 - f) / (1.0 + f);
  const double early = std::fabs(c * amp);
  const bool close = early > kNegligible / 30.0 && early < kNegligible * 30.0;
  if (early > kNegligible) return {static_cast<long>(i) - 1, c * amp, close ? static_cast<long>(i) : -2};
  return {static_cast<long>(i), amp, close ? static_cast<long>(i) - 1 : -2};
}
long Arrival(double d) { return FirstEcho(d, 1.0).at; }

// The time smoothers, the size smoothers and the wet smoother settle on
// silence. Their time scale is the inverse of the rate ratio, so they take
// longer at low rates.
void Settle(Plug& p, double sr) {
  const double scale = 44100.0 / sr;
  const double samples = 40.0 * std::fmax(4410.0, 129.0 * 44.1) * scale / 6.283185307179586;
  p.Silence(static_cast<size_t>(std::fmax(samples, sr * 2.5)), 4096);
}

const double kImpulse = 0.5;

}  // namespace

// The first echoes of an impulse in every time mode: filters kept off the
// direct path (route FEEDBACK), line 2 off, only the wet signal at the output.
TEST(Lines, Line1FirstEchoesLandWhereTheLengthsSay) {
  struct Case {
    const char* what;
    int mode, sync;
    double size, tempo, sr;  // tempo 0: no host transport (120)
    double inL, inR;
    bool swap;
    double literalD0, literalD1;  // lengths the examples give, 0 where none
  };
  const Case cases[] = {
      {"QUOVAN I, size 50", 0, 0, 50, 0, 44100, kImpulse, kImpulse, false, 13750.4, 5340.8},
      {"QUOVAN I, size 50, 96 kHz", 0, 0, 50, 0, 96000, kImpulse, kImpulse, false, 13750.4 * 96000 / 44100,
       5340.8 * 96000 / 44100},
      {"QUOVAN II, size 80", 1, 0, 80, 0, 44100, kImpulse, kImpulse, false, 0, 0},
      {"QUOVAN II, size 10, 192 kHz", 1, 0, 10, 0, 192000, kImpulse, kImpulse, false, 0, 0},
      {"DELAY I, 1/4, size 50, 120", 2, 0, 50, 120, 44100, kImpulse, kImpulse, false, 16537.5, 11025},
      {"DELAY I, 1/4, size 50, 120, 96 kHz", 2, 0, 50, 120, 96000, kImpulse, kImpulse, false, 36000, 24000},
      {"DELAY I, 1/4, size 50, no transport", 2, 0, 50, 0, 44100, kImpulse, kImpulse, false, 16537.5, 11025},
      {"DELAY I, 2/4, size 75, 90, 48 kHz", 2, 1, 75, 90, 48000, kImpulse, kImpulse, false, 0, 0},
      {"DELAY II, STRAIGHT 1/8, 120", 3, 3, 50, 120, 44100, kImpulse, kImpulse, false, 13781.25, 11025},
      {"DELAY III, DOTTED 1/4, 140", 4, 4, 70, 140, 44100, kImpulse, kImpulse, false, 0, 0},
      {"DELAY I, MSECONDS 50, 48 kHz", 2, 6, 50, 77, 48000, kImpulse, kImpulse, false, 18000, 12000},
      {"DELAY I, 4/4, size 100, tempo 20 taken as 30", 2, 2, 100, 20, 44100, kImpulse, kImpulse, false, 529200,
       352800},
      {"DELAY I, DOTTED 1/1 at 30: clamped to the buffers", 2, 4, 100, 30, 44100, kImpulse, kImpulse, false,
       587999, 391999},
      {"DELAY II, 1/4, swapped", 3, 0, 40, 120, 44100, kImpulse, 0.0, true, 11025, 8820},
      {"X-DELAY I, TRIPLET 1/8, 120", 5, 5, 50, 120, 44100, kImpulse, kImpulse, false, 7350, 7350},
      {"X-DELAY I, right input only", 5, 0, 40, 120, 44100, 0.0, kImpulse, false, 8820, 8820},
      {"X-DELAY II, 1/4, size 60, 100", 6, 0, 60, 100, 44100, kImpulse, 0.0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double d[4];
    Line1Lengths({c.mode, c.sync, c.size, c.tempo > 0 ? c.tempo : 120.0, c.sr}, d);
    if (c.literalD0 > 0) {
      EXPECT_NEAR(d[0], c.literalD0, 1e-4);
      EXPECT_NEAR(d[1], c.literalD1, 1e-4);
    }
    Plug p(c.sr);
    p.SetAll({{kTimeModePU, static_cast<double>(c.mode)}, {kSizeSyncPU, static_cast<double>(c.sync)},
              {kSize, c.size}, {kFilter1RoutePU, 1}, {kFilter1P1, 0}, {kMix, 100},
              {kOutSwapPU, c.swap ? 1.0 : 0.0}});
    if (c.tempo > 0) p.SetTransport(c.tempo, 0.0, false);
    Settle(p, c.sr);

    const bool cross = c.mode >= 5;
    const double a = cross ? 0.66 * (c.inL + c.inR) : c.inL;
    const Echo first0 = FirstEcho(d[0], a, BufferMax(0, c.sr));
    long left = first0.at, right;
    double ampL = first0.value, ampR;
    if (cross) {
      // Mono into the left line; the right side hears it only after a pass
      // through the left line: crosswise via D1 or mixed into D3.
      right = first0.at + 1 + std::min(Arrival(d[1]), Arrival(d[3]));
      ampR = NAN;
    } else {
      const Echo first1 = FirstEcho(d[1], c.inR, BufferMax(1, c.sr));
      right = first1.at;
      ampR = first1.value;
      if (c.inR == 0.0) right = -1;  // checked below: nothing before the left echo
    }
    const size_t n = static_cast<size_t>(std::max(left, right)) + 400;
    const Stereo out = p.Render(Impulse(n, 0, c.inL, c.inR), 4096);
    const std::vector<double>& L = c.swap ? out.r : out.l;
    const std::vector<double>& R = c.swap ? out.l : out.r;

    const long gotL = FirstAbove(L, kNegligible);
    EXPECT_TRUE(first0.Matches(gotL)) << gotL << " for " << left;
    EXPECT_NEAR(L[left], ampL, 2e-3);
    if (right >= 0) {
      const long gotR = FirstAbove(R, kNegligible);
      if (cross) {
        EXPECT_EQ(gotR, right);
      } else {
        EXPECT_TRUE(FirstEcho(d[1], c.inR, BufferMax(1, c.sr)).Matches(gotR)) << gotR << " for " << right;
      }
      if (!std::isnan(ampR)) {
        EXPECT_NEAR(R[right], ampR, 2e-3);
      }
    } else {
      EXPECT_TRUE(FirstAbove(R, kNegligible) == -1 || FirstAbove(R, kNegligible) > left);
    }
  }
}

// Line 2's first taps with no feedback (Decay2 0): each input sample comes out
// once per side, t4 - 1 and t5 - 1 samples later, through filter 2.
TEST(Lines, Line2FirstTapsLandWhereTheLengthsSay) {
  struct Case {
    const char* what;
    int mode;
    double size2, sr;
  };
  const Case cases[] = {{"QUOVAN I, size2 10", 0, 10, 44100},  {"QUOVAN II, size2 100", 1, 100, 44100},
                        {"DELAY I, size2 10", 2, 10, 44100},   {"X-DELAY II, size2 37", 6, 37, 44100},
                        {"QUOVAN I, size2 50, 96 kHz", 0, 50, 96000}, {"DELAY III, size2 100, 8 kHz", 4, 100, 8000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double size2 = (0.01 * c.size2 + 0.2) * 5.0 * (c.sr / 44100.0);
    const double t4 = size2 * (c.mode <= 1 ? 1523.0 : 3221.0), t5 = size2 * 2477.0;
    Plug p(c.sr);
    p.SetAll({{kTimeModePU, static_cast<double>(c.mode)}, {kQV2InputPU, 1}, {kLevel1, 0}, {kLevel2, 100},
              {kDecay2, 0}, {kSize2, c.size2}, {kFilter1RoutePU, 1}, {kFilter2P1, 0}, {kMix, 100}});
    Settle(p, c.sr);
    const Stereo out = p.Render(Impulse(static_cast<size_t>(std::max(t4, t5)) + 400, 0, kImpulse, kImpulse), 4096);
    const Echo left = FirstEcho(t4, kImpulse), right = FirstEcho(t5, kImpulse);
    EXPECT_TRUE(left.Matches(FirstAbove(out.l, kNegligible))) << left.at;
    EXPECT_TRUE(right.Matches(FirstAbove(out.r, kNegligible))) << right.at;
    // The one-pole filter 2, wide open, passes 0.998 of the first value.
    EXPECT_NEAR(out.l[left.at], 0.998 * left.value, 5e-3);
    EXPECT_NEAR(out.r[right.at], 0.998 * right.value, 5e-3);
  }
}

// What line 2 takes in, sample by sample, in every "QV2 Input" mode: the
// input times its gain, line 1's send of the previous sample, or both.
TEST(Lines, Line2InputFollowsTheInputMode) {
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    Plug p;
    // Line 1 is not heard (its level is 0) but sends; line 2 alone reaches the output.
    p.SetAll({{kQV2InputPU, mode == 0 ? 1.0 : static_cast<double>(mode)}, {kLevel1, 0}, {kLevel2, 100},
              {kSplitGain, 1}, {kGain2, -6}, {kTimeModePU, 2}, {kSize, 10}, {kMix, 100}});
    p.Render(Noise(44100, 0.5, 21), 256);
    double fb2[4];
    if (mode == 0) {
      // Switched off while running: from the next sample on line 2 is silent and frozen.
      p.Set(kQV2InputPU, 0);
      for (int k = 0; k < 4; ++k) fb2[k] = p->mFeedback2[k];
    }
    const double heldL = p->mIn2L, heldR = p->mIn2R;
    const Stereo in = Noise(20000, 0.5, 22);
    double prevSendL = p->mSend1L, prevSendR = p->mSend1R;
    Stereo out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      p.RenderBlock(&in.l[i], &in.r[i], &out.l[i], &out.r[i], 1);
      const double g2 = p->mGain2Smoothed;
      double eL = heldL, eR = heldR;
      switch (mode) {
        case 1: eL = in.l[i] * g2; eR = in.r[i] * g2; break;
        case 2: eL = g2 * prevSendL; eR = g2 * prevSendR; break;
        case 3: eL = in.l[i] * g2 + prevSendL; eR = in.r[i] * g2 + prevSendL; break;
        case 4: eL = in.l[i] * g2 + prevSendL; eR = in.r[i] * g2 + prevSendR; break;
        default: break;
      }
      ASSERT_DOUBLE_EQ(p->mIn2L, eL) << "sample " << i;
      ASSERT_DOUBLE_EQ(p->mIn2R, eR) << "sample " << i;
      prevSendL = p->mSend1L;
      prevSendR = p->mSend1R;
    }
    if (mode == 0) {
      EXPECT_EQ(MaxAbs(out.l), 0.0);
      EXPECT_EQ(MaxAbs(out.r), 0.0);
      // Line 2 no longer runs; the rebuild of the fade that the switch raised
      // cleared its lines and dropped what it carried.
      for (int k = 0; k < 4; ++k) {
        EXPECT_NE(fb2[k], 0.0);
        EXPECT_EQ(p->mFeedback2[k], 0.0);
      }
    } else {
      EXPECT_NEAR(p->mGain2Smoothed, 0.5011872336, 1e-9);
      EXPECT_GT(MaxAbs(out.l), 0.01);
    }
  }
}

// Line 2 fed from line 1 hears line 1's send one sample after line 1 made it;
// the latency correction takes that send earlier from line 1's echo lines, by
// 3221 and 2477 times line 2's size, so that line 2's echo lines up with line 1's.
TEST(Lines, Line2FromLine1AndTheLatencyCorrection) {
  struct Case {
    const char* what;
    int route;  // Filter1 Route
    int latency;
    double size, size2;
  };
  const Case cases[] = {
      {"IN+FB, no correction", 0, 0, 40, 20},     {"FEEDBACK, corrected", 1, 1, 40, 20},
      {"OUTPUT, corrected", 2, 1, 50, 10},        {"INPUT, corrected", 3, 1, 40, 20},
      {"OUTPUT>QV2, corrected", 4, 1, 40, 20},    {"OUTPUT>QV2, no correction", 4, 0, 40, 20},
      {"corrected past the minimum distance", 1, 1, 10, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double d[4];
    Line1Lengths({2, 0, c.size, 120, 44100}, d);  // DELAY I, 1/4, 120
    const double size2 = (0.01 * c.size2 + 0.2) * 5.0;
    const double t4 = size2 * 3221.0, t5 = size2 * 2477.0;
    Plug p;
    p.SetAll({{kTimeModePU, 2}, {kSize, c.size}, {kSize2, c.size2}, {kQV2InputPU, 2}, {kLevel1, 0},
              {kLevel2, 100}, {kDecay2, 0}, {kFilter1RoutePU, static_cast<double>(c.route)}, {kFilter1P1, 0},
              {kFilter2P1, 0}, {kLatency, static_cast<double>(c.latency)}, {kMix, 100}});
    EXPECT_EQ(p->mLatencyCorr, c.latency);
    Settle(p, 44100);

    // When line 1's send first carries the impulse.
    long sendL = Arrival(d[0]), sendR = Arrival(d[1]);
    if (c.latency) {
      const double c0 = d[0] - 3221.0 * size2, c1 = d[1] - 2477.0 * size2;
      sendL = static_cast<long>(std::fmax(100.0, std::trunc(c0))) - 1;
      sendR = static_cast<long>(std::fmax(100.0, std::trunc(c1))) - 1;
    }
    const long left = sendL + 1 + Arrival(t4), right = sendR + 1 + Arrival(t5);
    const Stereo out = p.Render(Impulse(static_cast<size_t>(std::max(left, right)) + 400, 0, kImpulse, kImpulse), 4096);
    EXPECT_EQ(FirstAbove(out.l, kNegligible), left);
    EXPECT_EQ(FirstAbove(out.r, kNegligible), right);
    if (c.latency && c.size2 == 20) {
      // Lined up with line 1's own echo (the correction and the read are whole samples).
      EXPECT_EQ(left, Arrival(d[0]));
      EXPECT_EQ(right, Arrival(d[1]));
    }
  }
}

// The largest decay and resonance the parameters allow, both lines, loud
// noise: the output stays finite and inside the clamp in every route; with
// the decay taken down afterwards, silence dies away without NaN or
// subnormal numbers, to a floor far below hearing: the one-pole filters'
// DC, the state-variable filters' rest near 1e-27, and the rounding residue
// that an interpolated read at a whole distance (c = 1) keeps at half the
// sample rate. The render call's flush-to-zero guard hides subnormals from
// the checks on the render; the filters' offsets are checked outside it.
TEST(Lines, FeedbackStaysBoundedAtTheLargestSettings) {
  struct Mode {
    const char* name;
    int value;
  };
  const Mode modes[] = {{"24db PEAK", 6}, {"24db LP", 2}, {"6db HP/LP", 0}};
  for (int route = 0; route <= 4; ++route) {
    for (const Mode& m : modes) {
      const int timeMode = (route + m.value) % 7;
      SCOPED_TRACE("route " + std::to_string(route) + ", " + m.name + ", time mode " + std::to_string(timeMode));
      Plug p;
      p.SetAll({{kTimeModePU, static_cast<double>(timeMode)}, {kFilter1RoutePU, static_cast<double>(route)},
                {kFilter1ModePU, static_cast<double>(m.value)}, {kFilter1P1, 55}, {kFilter2P1, 30},
                {kFilter1P2, 100}, {kFilter2P2, 100}, {kDecay, 100}, {kDecay2, 100}, {kQV2InputPU, 4},
                {kLevel1, 100}, {kLevel2, 100}, {kGain, 12}, {kGain2, 12}, {kSplitGain, 1}, {kMix, 100},
                {kSize, 10}, {kSize2, 10}, {kTimeLFOtargetPU, 3}, {kLFOdep, 100}, {kLFOrate, 7},
                {kFilterLFOtargetPU, 3}, {kFilterLFOdep, 100}, {kLatency, 1}});
      bool ok = true;
      double peak = 0.0;
      for (int s = 0; s < 3; ++s) {
        const Stereo out = p.Render(Noise(44100, 1.0, 30 + s), 1024);
        ok = ok && AllFinite(out.l) && AllFinite(out.r);
        peak = std::fmax(peak, MaxAbs(out));
      }
      EXPECT_TRUE(ok);
      EXPECT_LE(peak, 1.0);
      EXPECT_GT(peak, 0.1);
      bool finite = true;
      ForEachStateValue(*p, true, [&](double v) { finite = finite && std::isfinite(v); });
      EXPECT_TRUE(finite);

      p.SetAll({{kDecay, 0}, {kDecay2, 0}});
      bool subnormal = false;
      for (int s = 0; s < 20; ++s) {
        const Stereo out = p.Silence(44100, 4096);
        ok = ok && AllFinite(out.l) && AllFinite(out.r);
        for (size_t i = 0; i < out.size(); ++i)
          subnormal = subnormal || (out.l[i] != 0.0 && std::fabs(out.l[i]) < DBL_MIN);
        ForEachStateValue(*p, false, [&](double v) { subnormal = subnormal || (v != 0.0 && std::fabs(v) < DBL_MIN); });
      }
      ForEachStateValue(*p, true, [&](double v) {
        subnormal = subnormal || (v != 0.0 && std::fabs(v) < DBL_MIN);
        finite = finite && std::isfinite(v);
      });
      EXPECT_TRUE(ok);
      EXPECT_TRUE(finite);
      EXPECT_FALSE(subnormal);
      EXPECT_TRUE(FilterTailsStayNormal(*p, 10.0));
      const Stereo tail = p.Silence(44100);
      EXPECT_LT(MaxAbs(tail), 1e-9);
    }
  }
}

// The fractional reads stay inside their buffers at the extremes of size,
// tempo and modulation depth, at the lowest and highest supported rates.
TEST(Lines, ReadsStayInsideTheBuffersAtTheExtremes) {
  struct Setting {
    const char* what;
    int mode, sync;
    double size, tempo;
  };
  const Setting settings[] = {{"QUOVAN II, size 100", 1, 0, 100, 120},
                              {"DELAY I, DOTTED 1/1, tempo 30", 2, 4, 100, 30},
                              {"DELAY III, 4/4, size 100, tempo 1", 4, 2, 100, 1},
                              {"X-DELAY II, MSECONDS 100", 6, 6, 100, 999},
                              {"DELAY II, MSECONDS 10 (negative modulated distances)", 3, 6, 10, 120},
                              {"X-DELAY I, TRIPLET 1/32, tempo 999", 5, 5, 10, 999}};
  for (double sr : {8000.0, 768000.0}) {
    for (const Setting& s : settings) {
      SCOPED_TRACE(std::string(s.what) + " at " + std::to_string(sr));
      Plug p(sr);
      p.SetAll({{kTimeModePU, static_cast<double>(s.mode)}, {kSizeSyncPU, static_cast<double>(s.sync)},
                {kSize, s.size}, {kSize2, 100}, {kQV2InputPU, 4}, {kLevel2, 100}, {kTimeLFOtargetPU, 4},
                {kLFOdep, 100}, {kTimeLFOModePU, 2}, {kLFOrate, 1000}, {kLatency, 1}, {kDecay, 100}});
      p.SetTransport(s.tempo, 0.0, true);
      const Stereo out = p.Render(Noise(static_cast<size_t>(sr * 0.75), 1.0, 40), 4096);
      EXPECT_TRUE(AllFinite(out.l) && AllFinite(out.r));
      EXPECT_LE(MaxAbs(out), 1.0);
    }
  }
}

// The X-DELAY modes: the echo lines feed each other crosswise and the
// diffusion lines D2, D3 add to the left and right outputs.
TEST(Lines, XDelayCrossFeedbackAndDiffusion) {
  struct Case {
    const char* what;
    int mode;
  };
  const Case cases[] = {{"X-DELAY I", 5}, {"X-DELAY II", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double d[4];
    Line1Lengths({c.mode, 0, 40, 120, 44100}, d);  // whole echo lengths: 8820 (and 4410)
    ASSERT_EQ(d[1], 8820.0);
    Plug p;
    p.SetAll({{kTimeModePU, static_cast<double>(c.mode)}, {kSize, 40}, {kFilter1RoutePU, 1}, {kFilter1P1, 0},
              {kMix, 100}});
    p.SetTransport(120, 0.0, false);
    Settle(p, 44100);
    const long t0 = Arrival(d[0]);
    const Stereo out = p.Render(Impulse(static_cast<size_t>(t0) + 9000, 0, kImpulse, 0.0), 4096);
    EXPECT_EQ(FirstAbove(out.l, kNegligible), t0);
    // After the left echo (a single sample at a whole distance), the left
    // output next hears the diffusion line D2, the right one D3 or D1.
    EXPECT_EQ(FirstAbove(out.l, kNegligible, static_cast<size_t>(t0) + 1), t0 + 1 + Arrival(d[2]));
    EXPECT_EQ(FirstAbove(out.r, kNegligible), t0 + 1 + std::min(Arrival(d[1]), Arrival(d[3])));
  }

  // What goes back into the echo lines when the left echo comes out: its
  // read times the decay into the right line, nothing into the left one.
  for (int route : {0, 1, 2, 3}) {
    SCOPED_TRACE("route " + std::to_string(route));
    Plug p;
    const double decayParam = 0.4995 * 0.4995 / 0.00999;  // d = 0.5
    p.SetAll({{kTimeModePU, 5}, {kSize, 40}, {kFilter1RoutePU, static_cast<double>(route)}, {kFilter1P1, 0},
              {kDecay, decayParam}, {kMix, 100}});
    p.SetTransport(120, 0.0, false);
    Settle(p, 44100);
    const double dec = p->mDecay1;
    ASSERT_NEAR(dec, 0.5, 1e-6);
    const long t0 = Arrival(8820.0);
    const Stereo imp = Impulse(static_cast<size_t>(t0) + 1, 0, kImpulse, kImpulse);
    Stereo out(imp.size());
    p.RenderBlock(imp.l.data(), imp.r.data(), out.l.data(), out.r.data(), static_cast<int>(t0));
    p.RenderBlock(&imp.l[t0], &imp.r[t0], &out.l[t0], &out.r[t0], 1);
    const double r0 = p->mSend1L;  // the send is the left read here (D2 still silent)
    EXPECT_NEAR(r0, 0.66 * 2 * kImpulse, 3e-3);  // routes IN+FB and INPUT filter it on the way in
    // In route FEEDBACK the read passes filter 1 (wide open) on its way.
    EXPECT_NEAR(p->mFeedback1[1], r0 * dec, route == 1 ? 2e-3 : 1e-9);
    EXPECT_NEAR(p->mFeedback1[0], 0.0, 1e-9);
  }
}

// Route FEEDBACK in the modes "QUOVAN I" to "DELAY III" applies line 1's
// output gain once more to its output; in the X-DELAY modes and the other
// routes it acts once.
TEST(Lines, LineLevelActsTwiceInRouteFeedback) {
  struct Case {
    const char* what;
    int mode, route;
    double ratio;  // echo at QV1-Level 50 over the echo at 100
  };
  const Case cases[] = {{"QUOVAN I, FEEDBACK", 0, 1, 0.25}, {"DELAY II, FEEDBACK", 3, 1, 0.25},
                        {"X-DELAY I, FEEDBACK", 5, 1, 0.5},  {"QUOVAN I, IN+FB", 0, 0, 0.5},
                        {"DELAY I, INPUT", 2, 3, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double level[2];
    for (int k = 0; k < 2; ++k) {
      Plug p;
      p.SetAll({{kTimeModePU, static_cast<double>(c.mode)}, {kSize, 40}, {kFilter1RoutePU, static_cast<double>(c.route)},
                {kFilter1P1, 0}, {kLevel1, k == 0 ? 100.0 : 50.0}, {kMix, 100}});
      p.SetTransport(120, 0.0, false);
      Settle(p, 44100);
      const Stereo out = p.Render(Impulse(20000, 0, kImpulse, kImpulse), 4096);
      level[k] = MaxAbs(out.l);
    }
    EXPECT_NEAR(level[1] / level[0], c.ratio, 1e-6);
  }
}
