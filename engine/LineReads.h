#pragma once
// The reads of a line network's four lines over a sub-block, taken before its
// writes (each read lies at least 100 samples behind its write, see
// VKRDelays::Run::skipWrite). A line whose reads all take the cursor's step
// (the distance stays put) runs a tight loop of its own, paired with another
// such line; the others read step by step.
#include "engine/EngineStages.h"

namespace line_reads {

// The reads of one line, the divisions of the long way two by two; with
// `whole` also a whole-distance read at c after each.
inline void ReadSteps(VKRDelays::Run& line, const double* d, int count, double* r, bool whole, double c,
                      double* rWhole) {
  VKRDelays::Run D = line;
  int wholeParts[kMaxSubBlock];
  double fracs[kMaxSubBlock], coefs[kMaxSubBlock];
  D.coefficients(d, count, wholeParts, fracs, coefs);
  const VKRDelays::Run::Position start = D.position();
  for (int n = 0; n < count; ++n) {
    D.skipWrite();
    r[n] = D.readFracWith(d[n], wholeParts[n], fracs[n], coefs[n]);
    if (whole) rWhole[n] = D.readInt(c);
  }
  D.rewind(start);
  line = D;
}

// Lines k (distances d[k]) into r[k]; lines 0 and 1 with whole-distance reads
// at c0 and c1 into rWhole when `whole`.
inline void ReadFour(VKRDelays::Run lines[4], const double* const d[4], int count, double r[4][kMaxSubBlock],
                     bool whole, double c0, double c1, double rWhole[2][kMaxSubBlock]) {
  bool cursor[4];
  for (int k = 0; k < 4; ++k) cursor[k] = !(whole && k < 2) && lines[k].cursorHolds(d[k], count);
  const double c[2] = {c0, c1};
  for (int k = 0; k < 4; k += 2) {
    if (cursor[k] && cursor[k + 1]) {
      VKRDelays::Run p = lines[k], q = lines[k + 1];
      VKRDelays::Run::readCursor2(p, q, count, r[k], r[k + 1]);
      lines[k] = p;
      lines[k + 1] = q;
      continue;
    }
    for (int j = k; j < k + 2; ++j) {
      if (cursor[j]) {
        VKRDelays::Run p = lines[j];
        p.readCursor(count, r[j]);
        lines[j] = p;
      } else {
        const bool w = whole && j < 2;
        ReadSteps(lines[j], d[j], count, r[j], w, w ? c[j] : 0.0, w ? rWhole[j] : nullptr);
      }
    }
  }
}

// The time smoother's output for each frame's distance.
inline void Smoothed(CParamSmooth::Run& smoother, const double* times, int count, double* d) {
  CParamSmooth::Run T = smoother;
  for (int n = 0; n < count; ++n) d[n] = T.step(times[n]);
  smoother = T;
}

}  // namespace line_reads
