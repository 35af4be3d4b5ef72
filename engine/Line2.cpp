// Line 2: four delay lines in a feedback network with the filter pair 4 and 5
// on the input, in the loop or on the output. Its input is the host's, line
// 1's send of the frame before, or both. Specialised by route and filter mode.
#include <array>
#include <utility>

#include "engine/EngineStages.h"
#include "engine/LineReads.h"

namespace {

// Where the filter pair sits, by the effective route.
enum RouteClass { kOnInput = 0, kInLoop, kOnOutput, kNoFilter, kNumRouteClasses };

RouteClass ClassOf(int route) {
  switch (route) {
    case kRouteInput: return kOnInput;
    case kRouteInFb:
    case kRouteFeedback: return kInLoop;
    case kRouteOutput:
    case kRouteOutputToQV2: return kOnOutput;
    default: return kNoFilter;
  }
}

// Legend: fb0..fb3 carry each line's feedback to its next write, r4..r7 are
// the interpolated reads of lines 4 to 7, taken before the writes.
template <int Class, int Mode>
void RunLine2(QuovanEngine& q, SubBlock& b, const double* in2L, const double* in2R) {
  const int count = b.count;
  const double d2 = q.mDecay2;
  double fb0 = q.mFeedback2[0], fb1 = q.mFeedback2[1], fb2 = q.mFeedback2[2], fb3 = q.mFeedback2[3];
  double r[4][kMaxSubBlock];
  VKRDelays::Run lines[4] = {VKRDelays::Run(q.mDelays[4]), VKRDelays::Run(q.mDelays[5]),
                             VKRDelays::Run(q.mDelays[6]), VKRDelays::Run(q.mDelays[7])};
  {
    CParamSmooth::Run T4(q.mTime4Smooth), T5(q.mTime5Smooth);
    double d4[kMaxSubBlock], d5[kMaxSubBlock];
    line_reads::Smoothed(T4, b.times[4], count, d4);
    line_reads::Smoothed(T5, b.times[5], count, d5);
    T4.store();
    T5.store();
    const double* const d[4] = {d4, d5, b.times[6], b.times[7]};
    line_reads::ReadFour(lines, d, count, r, false, 0.0, 0.0, nullptr);
  }

  // The network, with each frame's writes.
  VKRDelays::Run D4 = lines[0], D5 = lines[1], D6 = lines[2], D7 = lines[3];
  Filter::PairRun<Mode> F45(q.mFilters[4], q.mFilters[5]);
  for (int n = 0; n < count; ++n) {
    D6.write(fb2);
    D7.write(fb3);
    if (Class == kOnInput) {
      double yL, yR;
      F45.process(in2L[n], in2R[n], yL, yR);
      D4.write(yL + fb0);
      D5.write(yR + fb1);
    } else {
      D4.write(fb0 + in2L[n]);
      D5.write(fb1 + in2R[n]);
    }
    double r4 = r[0][n], r5 = r[1][n];
    double left, right;
    if (Class == kInLoop) {
      F45.process(r4, r5, r4, r5);
      left = r4;
      right = r5;
    } else if (Class == kOnOutput) {
      F45.process(r4, r5, left, right);
    } else {
      left = r4;
      right = r5;
    }
    const double r6 = r[2][n], r7 = r[3][n];
    const double outGain2 = b.outGain2[n];
    b.out2L[n] = left * (b.pan[2][n] * outGain2);
    b.out2R[n] = right * (outGain2 * b.pan[3][n]);
    const double m = (r4 + r5 + r6 + r7) * 0.5;
    fb0 = (m - r4) * d2;
    fb1 = (m - r5) * d2;
    fb2 = (m - r6) * d2;
    fb3 = (m - r7) * d2;
  }
  F45.store();

  D4.store();
  D5.store();
  D6.store();
  D7.store();
  q.mFeedback2[0] = fb0;
  q.mFeedback2[1] = fb1;
  q.mFeedback2[2] = fb2;
  q.mFeedback2[3] = fb3;
}

using Line2Kernel = void (*)(QuovanEngine&, SubBlock&, const double*, const double*);

template <int Class, int... Modes>
constexpr std::array<Line2Kernel, sizeof...(Modes)> ModeRow(std::integer_sequence<int, Modes...>) {
  return {&RunLine2<Class, Modes>...};
}

template <int... Classes>
constexpr std::array<std::array<Line2Kernel, kNumFilterModes>, sizeof...(Classes)> ClassTable(
    std::integer_sequence<int, Classes...>) {
  return {ModeRow<Classes>(std::make_integer_sequence<int, kNumFilterModes>())...};
}

constexpr auto kKernels = ClassTable(std::make_integer_sequence<int, kNumRouteClasses>());

}  // namespace

void EngineStages::Line2(QuovanEngine& q, SubBlock& b) {
  const int input = q.mQV2Input;
  if (input == kQV2InOff) {
    for (int n = 0; n < b.count; ++n) b.out2L[n] = b.out2R[n] = 0.0;
    return;
  }
  // The line's input; line 1's send is that of the frame before.
  double in2L[kMaxSubBlock], in2R[kMaxSubBlock];
  double in2LastL = q.mIn2L, in2LastR = q.mIn2R;
  for (int n = 0; n < b.count; ++n) {
    const double sendL = n == 0 ? b.send1BeforeL : b.send1L[n - 1];
    const double sendR = n == 0 ? b.send1BeforeR : b.send1R[n - 1];
    const double g2 = b.g2[n];
    switch (input) {
      case kQV2InInput: in2LastL = b.wetL[n] * g2; in2LastR = b.wetR[n] * g2; break;
      case kQV2InQV1: in2LastL = g2 * sendL; in2LastR = g2 * sendR; break;
      case kQV2InQV1MonoIn: in2LastL = b.wetL[n] * g2 + sendL; in2LastR = b.wetR[n] * g2 + sendL; break;
      case kQV2InQV1StereoIn: in2LastL = b.wetL[n] * g2 + sendL; in2LastR = b.wetR[n] * g2 + sendR; break;
      default: break;  // unchanged
    }
    in2L[n] = in2LastL;
    in2R[n] = in2LastR;
  }
  q.mIn2L = in2LastL;
  q.mIn2R = in2LastR;

  const int route = q.mF2RouteEff;
  const int mode = q.mFilters[4].mMode;
  if (mode >= 0 && mode < kNumFilterModes && q.mFilters[5].mMode == mode) {
    kKernels[ClassOf(route)][mode](q, b, in2L, in2R);
  } else {
    switch (ClassOf(route)) {
      case kOnInput: RunLine2<kOnInput, -1>(q, b, in2L, in2R); break;
      case kInLoop: RunLine2<kInLoop, -1>(q, b, in2L, in2R); break;
      case kOnOutput: RunLine2<kOnOutput, -1>(q, b, in2L, in2R); break;
      default: RunLine2<kNoFilter, -1>(q, b, in2L, in2R); break;
    }
  }
}
