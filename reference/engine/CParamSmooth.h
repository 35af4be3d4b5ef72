#pragma once
// One-pole low-pass that glides a control value toward its target:
//   z = z*a + x*b,  a = exp(-2pi / (ParamSmoothSRscale * T)),  b = 1 - a.
// At 44100 Hz the time constant is T/2pi samples. ParamSmoothSRscale is
// 44100 / sample rate, so at other rates the count of samples scales with the
// inverse rate ratio (half as many samples at 88200 Hz); a user that wants the
// same count at every rate passes T times rate/44100.
#include "common/Relaxed.h"

class CParamSmooth {
public:
  // 44100 / sample rate, shared by every smoother in the process; set before
  // setTime when the rate changes.
  static Relaxed<double> ParamSmoothSRscale;

  // Coefficients for time constant T at the current scale; the output keeps
  // gliding from where it stood.
  void setTime(double T);
  // The same for a given scale (44100 / rate): an engine passes its own, so that
  // another instance's reset between setting the class-wide value and this call
  // cannot slip in.
  void setTime(double T, double srScale);
  double step(double x) noexcept {
    mTarget = x;
    mZ = mZ * mA + x * mB;
    return mZ;
  }

  double mA = 1.0 - 0.99;  // feedback coefficient a, in [0, 1]
  double mB = 0.99;        // input coefficient 1 - a
  double mZ = 0.0;         // state, which is the smoothed output
  double mTarget = 0.0;    // input of the last step
};
