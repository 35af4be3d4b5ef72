#pragma once
// A plug-in parameter: kind, range, step, shape, value in plain units and the
// display texts of an enumerated parameter. The value is read by the change
// handler and written by the host, the editor, presets and state restore, on
// different threads, so it is stored whole (relaxed atomic).
#include <string>
#include <vector>

#include "engine/Relaxed.h"

class IParam {
public:
  enum EParamType { kTypeNone = 0, kTypeBool, kTypeInt, kTypeEnum, kTypeDouble };

  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", const char* group = "", double shape = 1.0);
  void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "",
               const char* group = "");
  void InitEnum(const char* name, int defaultVal, int nEnums, const char* label = "", const char* group = "");
  void SetShape(double shape);                      // 0 is ignored
  void SetDisplayText(int value, const char* text); // appended in call order

  EParamType Type() const { return mType; }
  double Value() const { return mValue.load(); }
  int Int() const;                                  // value truncated toward zero
  void Set(double value) { mValue.store(value); }   // stored as given
  void SetClamped(double value);                    // clamped to min..max, not rounded; NaN and inf ignored
  void SetToDefault() { mValue.store(mDefault); }
  void SetNormalized(double normalized);            // position -> value (rounded for int/enum)
  double GetNormalized() const;                     // value -> position
  double GetNormalized(double nonNormalized) const;
  double GetNonNormalized(double normalized) const;
  // The position a control shows for a plain value: an int, enum or bool
  // acts as its truncated value, so that is what its control shows.
  double GetNormalizedShown(double nonNormalized) const;

  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetDefault() const { return mDefault; }
  double GetStep() const { return mStep; }
  double GetShape() const { return mShape; }
  int GetPrecision() const { return mDisplayPrecision; }

  const char* GetNameForHost() const { return mName.c_str(); }
  const char* GetLabelForHost() const { return mLabel.c_str(); }
  const char* GetGroupForHost() const { return mGroup.c_str(); }

  // Text of a value: the display text of the truncated value when there is a
  // non-empty one, else "%d" (precision 0) or "%.*f". `normalized` says that
  // `value` is a position. Writes at most `size` bytes, always terminated.
  void GetDisplayForHost(double value, bool normalized, char* buf, int size, bool withDisplayText = true) const;
  const char* GetDisplayText(int value) const;      // "" when there is none
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  const char* GetDisplayTextAtIdx(int idx, int* value = nullptr) const;  // in call order; "" past the end
  // The j-th display text in ascending value order (what a host lists); "" past the end.
  const char* GetDisplayTextInValueOrder(int j, int* value = nullptr) const;

private:
  struct DisplayText { int value; std::string text; };
  EParamType mType = kTypeNone;
  Relaxed<double> mValue{0.0};
  double mMin = 0.0, mMax = 1.0, mStep = 1.0, mDefault = 0.0, mShape = 1.0;
  int mDisplayPrecision = 0;
  std::string mName, mLabel, mGroup;
  std::vector<DisplayText> mDisplayTexts;
};
