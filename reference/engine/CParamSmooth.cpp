#include "engine/CParamSmooth.h"

#include <cmath>

constinit Relaxed<double> CParamSmooth::ParamSmoothSRscale{1.0};

void CParamSmooth::setTime(double T) { setTime(T, ParamSmoothSRscale.load()); }

void CParamSmooth::setTime(double T, double srScale) {
  // 2pi as a float widened to double: the coefficients depend on this value.
  const double e = std::exp(-6.2831854820251465 / (srScale * T));
  const double a = e < 0.0 ? 0.0 : (e > 1.0 ? 1.0 : e);
  mA = a;
  mB = 1.0 - a;
}
