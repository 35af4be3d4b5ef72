// The display line of the bottom bar: the value of the last touched parameter,
// the Size text (with the Size knob's stepping) and the oscillator-rate texts.
// Texts are joined in fixed buffers: this runs inside the change handler, also
// on the render thread when a preset is activated there.
#include <cmath>
#include <cstring>

#include "common/FixedText.h"
#include "plugin/RUZERUvodo.h"

namespace {

using ValueText = ruz::FixedText<64>;

const char* const kSizeNotes[7] = {"", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1"};
const char* const kRateNotes[8] = {"", "4/1", "2/1", "1/1", "1/2", "1/4", "1/8", "1/16"};

bool NoteSynced(int timeMode, int sizeSync) {
  return timeMode >= kTimeDelay1 &&
         (sizeSync == kSizeSyncStraight || sizeSync == kSizeSyncDotted || sizeSync == kSizeSyncTriplet);
}

// The decimals of a "%.Nf" format; 0 for anything else.
int FormatDecimals(const char* format) {
  if (format && format[0] == '%' && format[1] == '.' && format[2] >= '0' && format[2] <= '9' && format[3] == 'f')
    return format[2] - '0';
  return 0;
}

}  // namespace

void RUZERUvodo::UpdateParamDisplay(int paramIdx, double value, const char* format, const char* prefix,
                                    const char* suffix) {
  if (paramIdx != mLastTouchedParam) return;
  ValueText text(prefix);
  text.AppendFixed(value, FormatDecimals(format)).Append(suffix);
  ShowValueText(text.Get());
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
    ValueText text("SIZE: ");
    const double idx = std::trunc(sizeValue);
    if (idx >= 1.0 && idx <= 6.0) text.Append(kSizeNotes[static_cast<int>(idx)]);
    if (sizeSync == kSizeSyncMs) {
      const double x = sizeValue * 0.01;
      text.AppendFixed(x * x * 1000.0, 0).Append(" ms");
    } else if (sizeSync == kSizeSyncDotted) {
      text.Append(".");
    } else if (sizeSync == kSizeSyncTriplet) {
      text.Append("t");
    }
    ShowValueText(text.Get());
    return;
  }
  ValueText suffix(" %");
  if (timeMode >= kTimeDelay1) {
    suffix = ValueText("% of 1/");
    suffix.AppendFixed(4.0 / std::ldexp(1.0, sizeSync), 0);
  }
  UpdateParamDisplay(kSize, sizeValue, "%.0f", "SIZE: ", suffix.Get());
}

void RUZERUvodo::UpdateLFORateDisp(double value, const char* prefix, int syncMode) {
  ValueText text(prefix);
  if (syncMode == kSyncHz) {
    if (value <= 0.1) text.AppendFixed(value, 3).Append(" Hz");
    else if (value < 100.0) text.AppendFixed(value, 2).Append(" Hz");
    else if (value < 1000.0) text.AppendFixed(value, 0).Append(" Hz");
    else text.AppendFixed(value * 0.001, 2).Append(" kHz");
  } else {
    const double idx = std::trunc(value);
    if (idx >= 1.0 && idx <= 7.0) text.Append(kRateNotes[static_cast<int>(idx)]);
    if (syncMode == kSyncDotted) text.Append(".");
    else if (syncMode >= kSyncTriplet) text.Append("t");
  }
  ShowValueText(text.Get());
}

void RUZERUvodo::ShowValueText(const char* text) {
  // The buffer holds 29 characters and the terminating zero; no text of ours is longer.
  const size_t len = std::strlen(text);
  const size_t n = len < sizeof(mValueTextBuf) - 1 ? len : sizeof(mValueTextBuf) - 1;
  std::memcpy(mValueTextBuf, text, n);
  mValueTextBuf[n] = '\0';
  EditorShowValueText(mValueTextBuf);
}
