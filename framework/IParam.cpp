/*
 * Maps a parameter between its plain value and a 0..1 position, and turns values into text. An
 * Init call fixes type, range, step and precision first; the conversions then read those fields.
 * Position to value raises the position to the shape power and scales it to the range, and value
 * to position applies the inverse power. Only the value is atomic, so range, shape and texts have
 * to be set up before other threads use the parameter.
 */
#include "framework/IParam.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char* OrEmpty(const char* s) { return s ? s : ""; }

// Truncation toward zero that stays defined for any double.
int TruncToInt(double v) {
  // NaN is the one value unequal to itself. The limits are tested before the cast because casting
  // an out-of-range double to int is undefined.
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// Decimal places that show a step: multiply by 10 until whole, at most 6 times.
int PrecisionOfStep(double step) {
  // A step of 0.25 goes 2.5, 25 and gives 2 places; a whole step gives 0. The cap ends the loop
  // for steps such as one third that never become whole.
  int count = 0;
  double x = std::fabs(step);
  while (x != std::floor(x) && count < 6) {
    ++count;
    x *= 10.0;
  }
  return count;
}

void CopyText(const char* text, char* buf, int size) {
  if (!buf || size <= 0) return;
  std::snprintf(buf, static_cast<size_t>(size), "%s", text);
}

}  // namespace

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                        const char* label, const char* group, double shape) {
  mType = kTypeDouble;
  mName = OrEmpty(name);
  mLabel = OrEmpty(label);
  mGroup = OrEmpty(group);
  mMin = minVal;
  // With a positive step the range can't be empty, which keeps the division in GetNormalized
  // meaningful.
  mMax = std::max(maxVal, minVal + step);
  mStep = step;
  mDefault = defaultVal;
  mValue.store(defaultVal);
  mDisplayPrecision = PrecisionOfStep(step);
  SetShape(shape);
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label,
                     const char* group) {
  mType = kTypeInt;
  mName = OrEmpty(name);
  mLabel = OrEmpty(label);
  mGroup = OrEmpty(group);
  mMin = minVal;
  mMax = std::max(static_cast<double>(maxVal), static_cast<double>(minVal) + 1.0);
  mStep = 1.0;
  mShape = 1.0;
  mDefault = defaultVal;
  mValue.store(defaultVal);
  mDisplayPrecision = 0;
}

void IParam::InitEnum(const char* name, int defaultVal, int nEnums, const char* label, const char* group) {
  mType = kTypeEnum;
  mName = OrEmpty(name);
  mLabel = OrEmpty(label);
  mGroup = OrEmpty(group);
  mMin = 0.0;
  // Four entries give 0..3. Zero or one entry still gives 0..1, so the range keeps a width.
  mMax = nEnums < 2 ? 1.0 : static_cast<double>(nEnums - 1);
  mStep = 1.0;
  mShape = 1.0;
  mDefault = defaultVal;
  mValue.store(defaultVal);
  mDisplayPrecision = 0;
}

void IParam::SetShape(double shape) {
  // 0 means "keep"; a negative or non-finite exponent would make positions meaningless.
  if (shape > 0.0 && std::isfinite(shape)) mShape = shape;
}

void IParam::SetDisplayText(int value, const char* text) { mDisplayTexts.push_back({value, OrEmpty(text)}); }

int IParam::Int() const { return TruncToInt(mValue.load()); }

void IParam::SetClamped(double value) {
  if (!std::isfinite(value)) return;
  mValue.store(std::clamp(value, mMin, mMax));
}

void IParam::SetNormalized(double normalized) {
  if (!(normalized == normalized)) return;
  // On a range of 0..100 with shape 2, position 0.5 gives 25; GetNormalized takes the square root
  // of 0.25 and returns 0.5.
  double v = mMin + (mMax - mMin) * std::pow(std::clamp(normalized, 0.0, 1.0), mShape);
  // Adding 0.5 before floor rounds to the nearest step: 2.6 becomes 3. The store below caps the
  // result at the maximum.
  if (mType == kTypeInt || mType == kTypeEnum || mType == kTypeBool) v = std::floor(v / mStep + 0.5) * mStep;
  mValue.store(std::min(v, mMax));
}

double IParam::GetNormalized() const { return GetNormalized(mValue.load()); }

double IParam::GetNormalized(double nonNormalized) const {
  if (!(nonNormalized == nonNormalized) || !(mMax > mMin)) return 0.0;
  const double v = std::clamp(nonNormalized, mMin, mMax);
  return std::pow((v - mMin) / (mMax - mMin), 1.0 / mShape);
}

double IParam::GetNormalizedShown(double nonNormalized) const {
  // On an int range of 0..10, a stored 2.7 acts as 2, so the control shows 0.2 and not 0.27.
  if ((mType == kTypeInt || mType == kTypeEnum || mType == kTypeBool) && std::isfinite(nonNormalized))
    nonNormalized = std::trunc(nonNormalized);
  return GetNormalized(nonNormalized);
}

double IParam::GetNonNormalized(double normalized) const {
  if (!(normalized == normalized)) normalized = 0.0;
  return mMin + (mMax - mMin) * std::pow(std::clamp(normalized, 0.0, 1.0), mShape);
}

const char* IParam::GetDisplayText(int value) const {
  for (const DisplayText& d : mDisplayTexts)
    if (d.value == value) return d.text.c_str();
  return "";
}

const char* IParam::GetDisplayTextAtIdx(int idx, int* value) const {
  if (idx < 0 || idx >= NDisplayTexts()) return "";
  if (value) *value = mDisplayTexts[idx].value;
  return mDisplayTexts[idx].text.c_str();
}

const char* IParam::GetDisplayTextInValueOrder(int j, int* value) const {
  const int n = NDisplayTexts();
  if (j < 0 || j >= n) return "";
  // The j-th text by (value, call order): the one with exactly j texts before it.
  for (int k = 0; k < n; ++k) {
    int before = 0;
    for (int m = 0; m < n; ++m) {
      const DisplayText& a = mDisplayTexts[m];
      const DisplayText& b = mDisplayTexts[k];
      if (a.value < b.value || (a.value == b.value && m < k)) ++before;
    }
    if (before == j) {
      if (value) *value = mDisplayTexts[k].value;
      return mDisplayTexts[k].text.c_str();
    }
  }
  return "";
}

void IParam::GetDisplayForHost(double value, bool normalized, char* buf, int size, bool withDisplayText) const {
  if (!buf || size <= 0) return;
  if (normalized) value = GetNonNormalized(value);
  if (withDisplayText && !mDisplayTexts.empty()) {
    const char* text = GetDisplayText(TruncToInt(value));
    // An empty display text counts as none and falls through to the number.
    if (text[0]) {
      CopyText(text, buf, size);
      return;
    }
  }
  if (mDisplayPrecision == 0) {
    // Truncating first matches Int(): 3.9 shows "3", and -0.5 shows "0" without a sign.
    const double t = std::trunc(value);
    if (t >= static_cast<double>(INT_MIN) && t <= static_cast<double>(INT_MAX))
      std::snprintf(buf, static_cast<size_t>(size), "%d", static_cast<int>(t));
    else
      std::snprintf(buf, static_cast<size_t>(size), "%.0f", t);  // beyond int: same digits, no overflow
  } else {
    std::snprintf(buf, static_cast<size_t>(size), "%.*f", mDisplayPrecision, value);
  }
}
