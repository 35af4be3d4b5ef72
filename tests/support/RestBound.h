#pragma once
// How far from exact zero the output may stay after a kill while the input is
// silent: the level the filters' anti-denormal offset can have built up.
//
// The rebuild at the bottom of the kill's fade zeroes every state, and with
// silent input every stage then keeps exact zeros but one: the 6 and 18 dB
// pair modes add 1e-11 to one of their states each sample (the other modes
// take theirs back within the sample). A pair-mode filter fed silence so
// emits a small signal of its own, whatever else it filters: it settles at
// -1e-11 over about 1/b samples (b its high-pass coefficient, down to 1e-5 at
// the highest rates), the 18 dB pair after a bump of up to about 0.23e-11 / b.
// At these levels the engine is linear (the soft limiter and the clamp act
// only beyond +-1), so the output is that signal carried on from where the
// filter sits:
//   - at a line's output it is heard once, through the line's gains;
//   - on a line's input or in its loop it feeds the loop, whose gain at DC is
//     the decay (up to 0.9999998749): the four lines share what comes in, and
//     each grows per sample by what the sample feeds in over the sum of the
//     loop's read distances (in the cross modes of the echo pair's two, which
//     feed each other), that is by about the offset per pass, on top of the
//     largest single feed it still carries;
//   - line 2 takes line 1's send as its input and grows on it once more.
// The bound follows those paths sample by sample with the offset signal
// itself (a cleared copy of each filter fed zeros) and with sums taken
// without their signs. Started at the kill it runs ahead of the engine,
// which starts at the rebuild, and as everything in it only grows, it is
// the larger for that.
//
// It does not hold for a loop whose gain exceeds 1, which grows from the
// offset instead of settling: a resonant filter in line 2's loop at full
// decay, or fast time modulation of a short line, can do that over seconds.
#include <algorithm>
#include <cmath>

#include "engine/ValueEnums.h"
#include "plugin/RUZERUvodo.h"

namespace ruztest {

class RestBound {
public:
  // The settings as they stand; p's render thread (or no render thread).
  explicit RestBound(const RUZERUvodo& p) {
    for (int k = 0; k < 6; ++k) {
      mOffset[k] = p.mFilters[k];
      mOffset[k].clear();
    }
    mRoute1 = p.mF1Route;
    mRoute2 = p.mF2RouteEff;
    mCross = p.mTimeMode == kTimeXDelay1 || p.mTimeMode == kTimeXDelay2;
    mLine2 = p.mQV2Input;
    mLatency = p.mLatencyCorr != 0;
    mDecay1 = std::fabs(p.mDecay1.load());
    // "QV1" scales the send by line 2's input gain, the "+IN" modes add it as it is.
    mSendGain = mLine2 != kQV2InQV1 ? 1.0
                                    : std::max({std::fabs(p.mGain.load()), std::fabs(p.mGain2.load()),
                                                std::fabs(p.mGainSmoothed), std::fabs(p.mGain2Smoothed)});
    mPass1 = std::max(PassGain(p.mFilters[0]), PassGain(p.mFilters[1]));
    mPass2 = std::max(PassGain(p.mFilters[4]), PassGain(p.mFilters[5]));
    const double wet = std::max(std::fabs(p.mWet.load()), std::fabs(p.mWetSmoothed));
    mOut1 = wet * std::fabs((1.0 - p.mMute1) * p.mLevel1);
    mOut2 = mLine2 == kQV2InOff ? 0.0 : wet * std::fabs((1.0 - p.mMute2) * p.mLevel2);
  }

  // `frames` more samples of silence, at the read distances that stand now.
  void Advance(const RUZERUvodo& p, long frames) {
    const double sum1 = mCross ? Distance(p, 0) + Distance(p, 1)
                               : Distance(p, 0) + Distance(p, 1) + Distance(p, 2) + Distance(p, 3);
    const double sum2 = Distance(p, 4) + Distance(p, 5) + Distance(p, 6) + Distance(p, 7);
    const bool output1 = mRoute1 == kRouteOutput || mRoute1 == kRouteOutputToQV2;
    const bool output2 = mRoute2 == kRouteOutput || mRoute2 == kRouteOutputToQV2;
    for (long n = 0; n < frames; ++n) {
      double e[6];
      for (int k = 0; k < 6; ++k) e[k] = std::fabs(mOffset[k].process(0.0));

      // Line 1: what its filters feed into the loop, or add to its output.
      double in1 = 0.0, at1 = 0.0;
      if (mRoute1 == kRouteInFb || mRoute1 == kRouteInput) in1 = e[0] + e[1];
      else if (mRoute1 == kRouteFeedback) in1 = mDecay1 * (e[0] + e[1] + e[2] + e[3]);
      else at1 = std::max(e[0], e[1]);
      mGrown1 += in1 / sum1;
      mLast1 = std::max(mLast1, in1);
      const double read1 = mGrown1 + mLast1;          // one line's read
      const double pair1 = (mCross ? 2.0 : 1.0) * read1;  // the cross modes add two lines
      const double out1 = output1 ? mPass1 * pair1 + at1 : pair1;
      double send = mRoute1 == kRouteOutputToQV2 ? out1 : pair1;
      if (mLatency) send = mRoute1 == kRouteOutputToQV2 ? mPass1 * read1 + std::max(e[2], e[3]) : read1;

      // Line 2: both sides of the send, and its own filters.
      double in2 = 0.0, at2 = 0.0;
      if (mLine2 != kQV2InOff) {
        const double fed = mLine2 >= kQV2InQV1 ? 2.0 * mSendGain * send : 0.0;
        if (mRoute2 == kRouteInput) {
          in2 = mPass2 * fed + e[4] + e[5];
        } else if (output2) {
          in2 = fed;
          at2 = std::max(e[4], e[5]);
        } else {
          in2 = fed + e[4] + e[5];
        }
      }
      mGrown2 += in2 / sum2;
      mLast2 = std::max(mLast2, in2);
      const double read2 = mGrown2 + mLast2;
      const double out2 = output2 ? mPass2 * read2 + at2 : read2;

      mLevel = std::max(mLevel, mOut1 * out1 + mOut2 * out2);
    }
  }

  // The largest output level the offsets can have made so far; 0 while no
  // filter that reaches the output is in a pair mode.
  double Level() const { return mLevel; }
  // The level output at rest stays at or below: a pair at a line's output
  // meets Level() exactly, and the read distances move within a block.
  double Rest() const { return kMargin * mLevel; }
  static constexpr double kMargin = 2.0;

private:
  // A line's read distance as its reads clamp it; for the two smoothed lines
  // of each network the shorter of target and smoothed distance, so that a
  // faster tempo counts at once.
  static double Distance(const RUZERUvodo& p, int k) {
    const CParamSmooth* smoother = k == 0 ? &p.mTime0Smooth
                                 : k == 1 ? &p.mTime1Smooth
                                 : k == 4 ? &p.mTime4Smooth
                                 : k == 5 ? &p.mTime5Smooth
                                          : nullptr;
    const double d = smoother ? std::min(p.mDelayTimes[k], smoother->mZ) : p.mDelayTimes[k];
    return !(d >= 100.0) ? 100.0 : std::min(d, static_cast<double>(p.mDelays[k].mLength));
  }
  // What a filter passes on of a slow signal: a pair at most all of it, a
  // state-variable mode up to its output gain.
  static double PassGain(const Filter& f) {
    return f.mMode >= kMode24dbLp ? std::max(1.0, std::fabs(f.mResGain.load())) : 1.0;
  }

  Filter mOffset[6];  // the engine's filters from cleared states, fed zeros
  int mRoute1 = 0, mRoute2 = 0, mLine2 = 0;
  bool mCross = false, mLatency = false;
  double mDecay1 = 0.0, mSendGain = 1.0, mPass1 = 1.0, mPass2 = 1.0, mOut1 = 0.0, mOut2 = 0.0;
  double mGrown1 = 0.0, mLast1 = 0.0;  // line 1: grown over the passes, and the largest single feed
  double mGrown2 = 0.0, mLast2 = 0.0;  // line 2 likewise
  double mLevel = 0.0;
};

}  // namespace ruztest
