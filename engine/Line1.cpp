// Line 1: four delay lines in a feedback network with the first filter pair
// (filters 0 and 1) on the input, in the loop or on the output, and a second
// pair (2 and 3) for the other two lines in the loop and for the latency-
// corrected send. Specialised by route, filter mode and the cross time modes.
#include <array>
#include <utility>

#include "engine/EngineStages.h"
#include "engine/LineReads.h"

namespace {

// Legend: in the delay modes' cross routing (X-DELAY) the left line feeds the
// right one and back; fb0..fb3 carry each line's feedback to its next write,
// r0..r3 are the interpolated reads and m the network's mixing term.
template <int Route, int Mode, bool Cross>
void RunLine1(QuovanEngine& q, SubBlock& b) {
  // A Route of -1 marks the general kernel, which reads the route from the engine; the value holds
  // for the whole sub-block.
  const int route = Route >= 0 ? Route : static_cast<int>(q.mF1Route);
  const int count = b.count;
  const double d = q.mDecay1;
  const bool latency = q.mLatencyCorr != 0;
  const double size1 = q.mSize1Target, size2 = q.mSize2Target;
  const double c0 = size1 * q.mBaseDelays[0] - 3221.0 * size2;
  const double c1 = size1 * q.mBaseDelays[1] - 2477.0 * size2;
  double fb0 = q.mFeedback1[0], fb1 = q.mFeedback1[1], fb2 = q.mFeedback1[2], fb3 = q.mFeedback1[3];
  double sendL = q.mSend1L, sendR = q.mSend1R;
  // Kept before the loop overwrites it, because Line2's frame 0 takes the send of the previous
  // sub-block's last frame.
  b.send1BeforeL = sendL;
  b.send1BeforeR = sendR;

  double r[4][kMaxSubBlock], rWhole[2][kMaxSubBlock];
  VKRDelays::Run lines[4] = {VKRDelays::Run(q.mDelays[0]), VKRDelays::Run(q.mDelays[1]),
                             VKRDelays::Run(q.mDelays[2]), VKRDelays::Run(q.mDelays[3])};
  {
    CParamSmooth::Run T0(q.mTime0Smooth), T1(q.mTime1Smooth);
    double d0[kMaxSubBlock], d1[kMaxSubBlock];
    line_reads::Smoothed(T0, b.times[0], count, d0);
    line_reads::Smoothed(T1, b.times[1], count, d1);
    T0.store();
    T1.store();
    const double* const d[4] = {d0, d1, b.times[2], b.times[3]};
    line_reads::ReadFour(lines, d, count, r, latency, c0, c1, rWhole);
  }

  // The network, with each frame's writes.
  VKRDelays::Run D0 = lines[0], D1 = lines[1], D2 = lines[2], D3 = lines[3];
  Filter::PairRun<Mode> F01(q.mFilters[0], q.mFilters[1]), F23(q.mFilters[2], q.mFilters[3]);
  for (int n = 0; n < count; ++n) {
    const double in1L = b.in1L[n], in1R = b.in1R[n];
    // The feedback written here was computed in the frame before, or in the last sub-block when n
    // is 0.
    D2.write(fb2);
    D3.write(fb3);
    // Here the pair filters input and feedback together, so each pass round the loop is filtered
    // again; on the input route only the new signal is.
    if (route == kRouteInFb) {
      double yL, yR;
      F01.process(fb0 + in1L, fb1 + in1R, yL, yR);
      D0.write(yL);
      D1.write(yR);
    } else if (route == kRouteInput) {
      double yL, yR;
      F01.process(in1L, in1R, yL, yR);
      D0.write(yL + fb0);
      D1.write(yR + fb1);
    } else {
      D0.write(fb0 + in1L);
      D1.write(fb1 + in1R);
    }
    const double r0 = r[0][n], r1 = r[1][n], r2 = r[2][n], r3 = r[3][n];
    // Half the sum makes m - rk an energy-preserving mix, leaving the decay to set the loop gain:
    // reads 1, 0, 0, 0 give -0.5, 0.5, 0.5, 0.5, whose squares still add up to 1.
    const double m = (r0 + r1 + r2 + r3) * 0.5;
    const double pL = Cross ? r0 + r2 : r0;
    const double pR = Cross ? r1 + r3 : r1;

    double outL, outR;
    sendL = pL;
    sendR = pR;
    if (route == kRouteFeedback) {
      double y0, y1, y2, y3;
      F23.process(m - r2, m - r3, y2, y3);
      if (!Cross) {
        F01.process(m - r0, m - r1, y0, y1);
        fb0 = y0 * d;
        fb1 = y1 * d;
        fb2 = y2 * d;
        fb3 = y3 * d;
        const double g = b.outGain1[n];
        outL = r0 * g;
        outR = r1 * g;
      } else {
        F01.process(r0, r1, y0, y1);
        // Filtered as left and right first, then swapped, so each filter keeps to one line's
        // signal.
        fb1 = y0 * d;
        fb0 = y1 * d;
        fb2 = y2 * d;
        fb3 = y3 * d;
        outL = pL;
        outR = pR;
      }
    } else {
      if (!Cross) {
        fb0 = (m - r0) * d;
        fb1 = (m - r1) * d;
      } else {
        fb0 = r1 * d;
        fb1 = r0 * d;
      }
      fb2 = (m - r2) * d;
      fb3 = (m - r3) * d;
      if (route == kRouteOutput || route == kRouteOutputToQV2) {
        F01.process(pL, pR, outL, outR);
        if (route == kRouteOutputToQV2) {
          const double amp = b.ampOut1[n];
          sendL = outL * amp;
          sendR = outR * amp;
        }
      } else {
        outL = pL;
        outR = pR;
      }
    }
    // Replaces whichever send was chosen above. F23 is free here because its other use is on the
    // feedback route.
    if (latency) {
      if (route == kRouteOutputToQV2) {
        F23.process(rWhole[0][n], rWhole[1][n], sendL, sendR);
      } else {
        sendL = rWhole[0][n];
        sendR = rWhole[1][n];
      }
    }
    b.out1L[n] = outL;
    b.out1R[n] = outR;
    b.send1L[n] = sendL;
    b.send1R[n] = sendR;
  }
  F01.store();
  F23.store();

  D0.store();
  D1.store();
  D2.store();
  D3.store();
  // These values are not yet in the delay lines; the next sub-block's first frame writes them.
  q.mFeedback1[0] = fb0;
  q.mFeedback1[1] = fb1;
  q.mFeedback1[2] = fb2;
  q.mFeedback1[3] = fb3;
  q.mSend1L = sendL;
  q.mSend1R = sendR;
}

using Line1Kernel = void (*)(QuovanEngine&, SubBlock&);

template <int Route, bool Cross, int... Modes>
constexpr std::array<Line1Kernel, sizeof...(Modes)> ModeRow(std::integer_sequence<int, Modes...>) {
  return {&RunLine1<Route, Modes, Cross>...};
}

// Indexed [route][mode], both counted from 0.
template <bool Cross, int... Routes>
constexpr std::array<std::array<Line1Kernel, kNumFilterModes>, sizeof...(Routes)> RouteTable(
    std::integer_sequence<int, Routes...>) {
  return {ModeRow<Routes, Cross>(std::make_integer_sequence<int, kNumFilterModes>())...};
}

constexpr auto kStraight = RouteTable<false>(std::make_integer_sequence<int, kNumFilterRoutes>());
constexpr auto kCrossed = RouteTable<true>(std::make_integer_sequence<int, kNumFilterRoutes>());

}  // namespace

void EngineStages::Line1(QuovanEngine& q, SubBlock& b, int blockTimeMode) {
  const bool cross = blockTimeMode == kTimeXDelay1 || blockTimeMode == kTimeXDelay2;
  const int route = q.mF1Route;
  const int mode = q.mFilters[0].mMode;
  bool oneMode = mode >= 0 && mode < kNumFilterModes;
  // One Mode serves both filter pairs in a kernel, so all four filters must agree; otherwise the
  // general kernel runs.
  for (int k = 1; k < 4; ++k) oneMode = oneMode && q.mFilters[k].mMode == mode;
  if (oneMode && route >= 0 && route < kNumFilterRoutes) {
    (cross ? kCrossed : kStraight)[route][mode](q, b);
  } else if (cross) {
    RunLine1<-1, -1, true>(q, b);
  } else {
    RunLine1<-1, -1, false>(q, b);
  }
}
