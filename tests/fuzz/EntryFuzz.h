#pragma once
// What the fuzz targets that open the plug-in through its entry share: one
// block of a loud square wave rendered after the input under test.
#include <cmath>
#include <vector>

#include "tests/support/EntryInstance.h"

namespace ruzfuzz {

// Renders `frames` stereo frames of a ±0.5 square wave (`halfPeriod` samples
// high, as many low). Returns null when the block was rendered and every
// output sample is finite and inside the clamp, else what went wrong.
inline const char* RenderSquare(const ruztest::EntryInstance& plug, int frames, int halfPeriod,
                                const RuzTransport* transport) {
  static std::vector<double> inL, inR, outL, outR;
  inL.resize(frames);
  inR.resize(frames);
  outL.resize(frames);
  outR.resize(frames);
  for (int i = 0; i < frames; ++i) inL[i] = inR[i] = (i % (2 * halfPeriod) < halfPeriod) ? 0.5 : -0.5;
  const double* in[2] = {inL.data(), inR.data()};
  double* out[2] = {outL.data(), outR.data()};
  if (plug.render(in, out, frames, transport) != kCompNoErr) return "render refused";
  for (int i = 0; i < frames; ++i)
    if (!(std::fabs(outL[i]) <= 1.0) || !(std::fabs(outR[i]) <= 1.0)) return "output outside the clamp";
  return nullptr;
}

}  // namespace ruzfuzz
