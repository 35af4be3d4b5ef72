// Meters and LEDs: once per block the render thread hands the output
// envelopes, the input level of the shown line and the shown oscillator's
// output to the editor's indicators, which only store the value.
#include <cmath>

#include "plugin/RUZERUvodo.h"

void RUZERUvodo::DoGraphics() {
  EditorSetIndicator(mMeterL, mMeterEnvL);
  EditorSetIndicator(mMeterR, mMeterEnvR);

  double a, b;
  if (mQVPage != 0) {
    a = mIn2L;
    b = mIn2R;
  } else {
    a = mLedInputL;
    b = mLedInputR;
  }
  a = std::fabs(a);
  b = std::fabs(b);
  mLedInputL = a;
  mLedInputR = b;
  double peak = a > b ? a : b;
  // A non-finite input is an over: it lights the clip hold instead of
  // poisoning the LED's smoother.
  if (!std::isfinite(a) || !std::isfinite(b)) peak = 1.0;

  if (peak > 0.99) mClipHold = mCurrentSampleRate;
  if (mClipHold > 0.0) {
    EditorSetIndicator(mLevelLED, 1.0);
  } else {
    const double z = mLevelLEDSmooth.step(std::sqrt(peak));
    EditorSetIndicator(mLevelLED, z);
    mClipHold = mClipHold > 0.0 ? mClipHold : 0.0;
  }

  IBitmapControl* leds[4] = {mLFOLEDT, mLFOLEDP, mLFOLEDF, mLFOLEDA};
  const int page = mLFOPage;
  if (page >= 0 && page <= 3) {
    mLFOs[page].refresh();
    mShownLFOOut = mLFOs[page].getNormOut();
    EditorSetIndicator(leds[page], std::fabs(mShownLFOOutSmoothed * mShownLFODepth));
  }
}
