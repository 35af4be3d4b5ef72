#pragma once
// Low-frequency oscillator with five waves, numbered as ELFOWave:
//   0 "ALTERNATE"  chaotic: forward-Euler steps of a Roessler-type system,
//                  outputs |0.05107 x| (A) and |0.0679 y| (B)
//   1 "SINUS"      sin(pi p)
//   2 "RAMP UP"    p          3 "RAMP DOWN"  -p
//   4 "PULSE"      1 for p >= 0, else -1
// The phase p runs from -1 up to 1: when it has reached 1 the next sample
// subtracts 2 instead of stepping, so every cycle holds one extra sample.
// Polarity (ELFOPolarity) maps a wave value v to (v + mPolOffset) * mPolScale.
//
// Threads: the change handler writes the Relaxed fields while the render
// thread runs nextSample(); phase, chaotic state and outputs are the render
// thread's alone.
#include <cmath>

#include "common/Relaxed.h"

class MultiLFO {
public:
  // Sample rate of every oscillator in the process, read by setRate.
  static Relaxed<double> mSampleRate;

  // This oscillator's own rate, given by its engine's reset; 0 follows the
  // class-wide value, which another instance at another rate may have set since.
  void setSampleRate(double sr) noexcept { mOwnRate = sr; }
  void setRate(double hz) noexcept {
    const double own = mOwnRate;
    const double inc = (hz + hz) / (own > 0.0 ? own : mSampleRate.load());
    mPhaseInc = inc;
    const double dt = 2.9 * inc;
    mLorDt = dt < 0.08 ? dt : 0.08;
  }
  // p in 0..1 is the position in the cycle; a negative p leaves the phase running.
  void setPhase(double p) noexcept {
    if (p >= 0.0) mPhase = (p + p) - 1.0;
  }
  void setPol(int pol) noexcept;
  void nextSample() noexcept;
  // nextSample in two halves, for users that read the outputs only now and
  // then: advance() steps the phase (and the chaotic wave, whose state must
  // evolve every sample); refresh() computes the outputs of a phase-driven
  // wave for the current phase, once, when they are about to be read.
  // advance() followed by refresh() is nextSample().
  void advance() noexcept;
  void refresh() noexcept {
    if (mStale) computeWave();
  }
  // advance() has stepped a phase-driven wave that refresh() has not computed yet.
  bool stale() const noexcept { return mStale; }
  // Output mapped to 0..1 for the LED.
  double getNormOut() const noexcept;
  void lorOut() noexcept;

  Relaxed<double> mLorDt = 0.0;     // chaotic integration step: min(2.9 * mPhaseInc, 0.08)
  double mLorX = 0.0;               // chaotic state
  double mLorY = 1.0;
  double mLorZ = 1.0;
  Relaxed<double> mPhaseInc = 0.0;  // phase step per sample: 2 * rate / sample rate
  double mPhase = 0.0;              // -1 .. 1 (briefly up to 1 + mPhaseInc)
  double mOutA = 0.0;               // output A
  double mOutB = 0.0;               // output B (differs from A only for ALTERNATE)
  double mRawOut = 0.0;             // wave value before polarity (phase-driven waves)
  Relaxed<double> mPolOffset = 0.0; // added to the wave value
  Relaxed<double> mPolScale = 1.0;  // applied after the offset
  Relaxed<int> mShape = 0;          // ELFOWave 0..4
  Relaxed<int> mPolarity = 0;
  Relaxed<double> mOwnRate = 0.0;   // see setSampleRate       // ELFOPolarity last given to setPol

private:
  void computeWave() noexcept;
  bool mStale = false;              // advance() has stepped a phase-driven wave not yet computed
  int mStaleShape = 0;              // the wave that step was made with
};

// Legend: x, y, z the old state; every derivative is taken from it.
inline void MultiLFO::lorOut() noexcept {
  const double dt = mLorDt;
  const double x = mLorX, y = mLorY, z = mLorZ;
  const double dy = x + 0.15 * y;
  const double dz = (x - 10.0) * z + 0.2;
  mLorX = x - (y + z) * dt;
  mLorY = y + dt * dy;
  mLorZ = z + dt * dz;
}

inline void MultiLFO::advance() noexcept {
  double p = mPhase;
  p = p >= 1.0 ? p - 2.0 : p + mPhaseInc.load();
  mPhase = p;
  const int shape = mShape.load();
  if (shape == 0) {
    lorOut();
    // Single-precision factors widened to double.
    mOutA = std::fabs(0.05107000097632408 * mLorX);
    mOutB = std::fabs(0.06790000200271606 * mLorY);
    mStale = false;
    return;
  }
  mStaleShape = shape;
  mStale = true;
}

inline void MultiLFO::computeWave() noexcept {
  mStale = false;
  const double p = mPhase;
  double v;
  switch (mStaleShape) {
    case 1: v = std::sin(3.141592653589793 * p); break;
    case 2: v = p; break;
    case 3: v = -p; break;
    case 4: v = p >= 0.0 ? 1.0 : -1.0; break;
    default: return;  // no such wave: outputs hold
  }
  mRawOut = v;
  const double out = (v + mPolOffset.load()) * mPolScale.load();
  mOutA = out;
  mOutB = out;
}

inline void MultiLFO::nextSample() noexcept {
  advance();
  refresh();
}

inline double MultiLFO::getNormOut() const noexcept {
  if (mPolarity.load() != 2 && mShape.load() != 0) return (mRawOut + 1.0) * 0.5;
  return mOutA;
}
