/*
 * Holds the shared default sample rate and maps polarities 0 to 3 to offset and scale; other
 * numbers keep the previous pair.
 */
#include "engine/MultiLFO.h"

constinit Relaxed<double> MultiLFO::mSampleRate{44100.0};

void MultiLFO::setPol(int pol) noexcept {
  mPolarity = pol;
  switch (pol) {
    case 0: mPolOffset = 0.0; mPolScale = 1.0; break;   // NORMAL
    case 1: mPolOffset = 0.0; mPolScale = -1.0; break;  // INVERT
    case 2: mPolOffset = 1.0; mPolScale = 0.5; break;   // POSITIVE: 0..1
    case 3: mPolOffset = -1.0; mPolScale = 0.5; break;  // NEGATIVE: -1..0
    default: break;
  }
}
