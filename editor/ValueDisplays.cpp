// The display line of the bottom bar: the value of the last touched parameter,
// the Size text (with the Size knob's stepping) and the oscillator-rate texts.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugin/RUZERUvodo.h"

namespace {

const char* const kSizeNotes[7] = {"", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1"};
const char* const kRateNotes[8] = {"", "4/1", "2/1", "1/1", "1/2", "1/4", "1/8", "1/16"};

bool NoteSynced(int timeMode, int sizeSync) {
  return timeMode >= kTimeDelay1 &&
         (sizeSync == kSizeSyncStraight || sizeSync == kSizeSyncDotted || sizeSync == kSizeSyncTriplet);
}

}  // namespace

void RUZERUvodo::UpdateParamDisplay(int paramIdx, double value, const char* format, const std::string& prefix,
                                    const std::string& suffix) {
  if (paramIdx != mLastTouchedParam) return;
  char number[32];
  std::snprintf(number, sizeof number, format, value);
  ShowValueText(prefix + number + suffix);
}

void RUZERUvodo::DoSizeSteps(double size) {
  if (NoteSynced(mTimeMode, mSizeSyncMode)) {
    EditorSizeKnobSteps(5.0, GetParam(kSize)->GetShape());
    mSizeValue = std::floor((size - 10.0 + 18.0) / 18.0);
  } else {
    EditorSizeKnobSteps(0.0, 1.0);
  }
}

void RUZERUvodo::UpdateSizeDisp() {
  const double s = GetParam(kSize)->Value();
  mSizeValue = s;
  DoSizeSteps(s);
  if (mLastTouchedParam != kSize) return;

  const int timeMode = mTimeMode, sizeSync = mSizeSyncMode;
  const double sizeValue = mSizeValue;
  if (timeMode >= kTimeDelay1 && sizeSync >= kSizeSyncStraight) {
    std::string text = "SIZE: ";
    const double idx = std::trunc(sizeValue);
    if (idx >= 1.0 && idx <= 6.0) text += kSizeNotes[static_cast<int>(idx)];
    if (sizeSync == kSizeSyncMs) {
      char number[32];
      const double x = sizeValue * 0.01;
      std::snprintf(number, sizeof number, "%.0f", x * x * 1000.0);
      text += number;
      text += " ms";
    } else if (sizeSync == kSizeSyncDotted) {
      text += ".";
    } else if (sizeSync == kSizeSyncTriplet) {
      text += "t";
    }
    ShowValueText(text);
    return;
  }
  std::string suffix = " %";
  if (timeMode >= kTimeDelay1) {
    char number[32];
    std::snprintf(number, sizeof number, "%.0f", 4.0 / std::ldexp(1.0, sizeSync));
    suffix = std::string("% of 1/") + number;
  }
  UpdateParamDisplay(kSize, sizeValue, "%.0f", "SIZE: ", suffix);
}

void RUZERUvodo::UpdateLFORateDisp(double value, const std::string& prefix, int syncMode) {
  std::string text = prefix;
  char number[32];
  if (syncMode == kSyncHz) {
    if (value <= 0.1) {
      std::snprintf(number, sizeof number, "%.3f", value);
      text += number;
      text += " Hz";
    } else if (value < 100.0) {
      std::snprintf(number, sizeof number, "%.2f", value);
      text += number;
      text += " Hz";
    } else if (value < 1000.0) {
      std::snprintf(number, sizeof number, "%.0f", value);
      text += number;
      text += " Hz";
    } else {
      std::snprintf(number, sizeof number, "%.2f", value * 0.001);
      text += number;
      text += " kHz";
    }
  } else {
    const double idx = std::trunc(value);
    if (idx >= 1.0 && idx <= 7.0) text += kRateNotes[static_cast<int>(idx)];
    if (syncMode == kSyncDotted) text += ".";
    else if (syncMode >= kSyncTriplet) text += "t";
  }
  ShowValueText(text);
}

void RUZERUvodo::ShowValueText(const std::string& text) {
  // The buffer holds 29 characters and the terminating zero; no text of ours is longer.
  const size_t n = text.size() < sizeof(mValueTextBuf) - 1 ? text.size() : sizeof(mValueTextBuf) - 1;
  std::memcpy(mValueTextBuf, text.data(), n);
  mValueTextBuf[n] = '\0';
  EditorShowValueText(mValueTextBuf);
}
