/*
 * Pins down how a parameter turns a declaration into a type, range, step and precision, how it
 * maps a position from 0 to 1 onto a value and back, and how it prints a value for the host. Make
 * builds a fresh parameter from a name, so one case can't leave state behind for the next. Tables
 * of cases drive the larger tests, while the edge cases are written out step by step. HostText and
 * FromPosition supply the printed text and the expected value of a position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "framework/IParam.h"

namespace {

// The declarations whose edge cases matter, declared as the plug-in does.
std::unique_ptr<IParam> Make(const std::string& which) {
  auto p = std::make_unique<IParam>();
  // The number of texts goes in first and fixes the range as 0 to count - 1; the texts are then
  // numbered from 0 in list order. Seven texts for "Time Mode" give a maximum of 6, and "DELAY I",
  // the third, belongs to value 2.
  auto initEnum = [&](const char* name, int def, std::initializer_list<const char*> texts) {
    p->InitEnum(name, def, static_cast<int>(texts.size()));
    int v = 0;
    for (const char* t : texts) p->SetDisplayText(v++, t);
  };
  if (which == "Gain") {
    p->InitDouble("Gain", 0.0, -30.0, 12.0, 0.1, "dB");
    // The shape is the exponent applied to the position. With 1.1 the middle of the travel is
    // about -10.4 dB, where a straight line would give -9.
    p->SetShape(1.1);
  } else if (which == "Size") {
    p->InitDouble("Size", 50.0, 10.0, 100.0, 1.0, "%");
    p->SetShape(1.15);
  } else if (which == "T-Mod Rate") {
    p->InitDouble("T-Mod Rate", 1.0, 0.01, 1000.0, 0.01, "Hz");
    // An exponent of 5 spreads out the low rates: half the travel reaches only 0.01 + 999.99 / 32,
    // about 31.26 Hz, of the 1000 Hz range.
    p->SetShape(5.0);
  } else if (which == "P-Mod Rate") {
    p->InitDouble("P-Mod Rate", 1.0, 0.01, 20.0, 0.01, "Hz");
    p->SetShape(3.0);
  } else if (which == "F1 P1") {
    p->InitDouble("F1 P1", 40.0, 0.0, 100.0, 0.1, "%");
  } else if (which == "F2 P1") {
    p->InitDouble("F2 P1", 40.0, 0.0, 100.0, 1.0, "%");
  } else if (which == "Pan 1") {
    p->InitDouble("Pan 1", 0.0, -100.0, 100.0, 1.0, "%");
  } else if (which == "T-Mod Sync") {
    p->InitDouble("T-Mod Sync", 3.0, 1.0, 7.0, 1.0);
  } else if (which == "Out Swap") {
    p->InitInt("Out Swap", 0, 0, 1);
  } else if (which == "Time Mode") {
    initEnum("Time Mode", 0, {"QUOVAN I", "QUOVAN II", "DELAY I", "DELAY II", "DELAY III", "X-DELAY I", "X-DELAY II"});
  } else if (which == "QV Page") {
    initEnum("QV Page", 0, {"QV1", "QV2"});
  } else if (which == "P-LFO Wave") {
    initEnum("P-LFO Wave", 1, {"ALTERNATE", "SINUS", "RAMP UP", "RAMP DOWN", "PULSE"});
  } else if (which == "T-LFO Wave") {
    initEnum("T-LFO Wave", 0, {"ALTERNATE", "SINUS", "RAMP UP", "RAMP DOWN"});
  } else if (which == "Filter2 Mode") {
    initEnum("Filter2 Mode", 0,
             {"LINK", "6db HP/LP", "18db HP/LP", "24db LP", "24db HP", "24db BP", "24db NOTCH", "24db PEAK"});
  } else {
    // A misspelt name fails the test but still returns a parameter, so callers can dereference the
    // result without a null check.
    ADD_FAILURE() << "no declaration " << which;
  }
  return p;
}

// Prints the value passed in, not the one stored in p. The false says that value is in plain units
// rather than a position.
std::string HostText(const IParam& p, double value) {
  char buf[64];
  p.GetDisplayForHost(value, false, buf, sizeof buf);
  return buf;
}

TEST(IParamDeclaration, KindsRangesAndPrecision) {
  struct Case { const char* param; IParam::EParamType type; double min, max, def, step; int precision; };
  const Case cases[] = {
      {"Gain", IParam::kTypeDouble, -30, 12, 0, 0.1, 1},
      {"P-Mod Rate", IParam::kTypeDouble, 0.01, 20, 1, 0.01, 2},
      {"F2 P1", IParam::kTypeDouble, 0, 100, 40, 1, 0},
      {"Out Swap", IParam::kTypeInt, 0, 1, 0, 1, 0},
      {"Time Mode", IParam::kTypeEnum, 0, 6, 0, 1, 0},
      {"QV Page", IParam::kTypeEnum, 0, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    auto p = Make(c.param);
    EXPECT_EQ(p->Type(), c.type);
    // Exact comparison is right here: the limits are stored as declared, without arithmetic that
    // could round them.
    EXPECT_EQ(p->GetMin(), c.min);
    EXPECT_EQ(p->GetMax(), c.max);
    EXPECT_EQ(p->GetDefault(), c.def);
    EXPECT_EQ(p->Value(), c.def);
    EXPECT_EQ(p->GetStep(), c.step);
    EXPECT_EQ(p->GetPrecision(), c.precision);
    EXPECT_STREQ(p->GetNameForHost(), c.param);
  }
}

TEST(IParamDeclaration, LimitsOfTheDeclarations) {
  IParam d;
  d.InitDouble("d", 0, 5, 1, 0.5);  // maximum below min + step is raised
  EXPECT_EQ(d.GetMax(), 5.5);
  d.SetShape(0.0);                  // 0 keeps the shape
  EXPECT_EQ(d.GetShape(), 1.0);
  d.SetShape(2.0);
  d.SetShape(0.0);
  EXPECT_EQ(d.GetShape(), 2.0);
  d.InitDouble("d", 0, 0, 1, 0.1, "", "", 0.0);  // shape 0 passed to InitDouble keeps it too
  EXPECT_EQ(d.GetShape(), 2.0);

  IParam i;
  // Equal limits would leave an empty range, so the maximum is raised by the integer step of 1,
  // from 3 to 4.
  i.InitInt("i", 3, 3, 3);
  EXPECT_EQ(i.GetMax(), 4.0);

  IParam e;
  // An enum with one entry, or none, still spans 0 to 1, which keeps max - min from being zero
  // when a value is turned into a position.
  e.InitEnum("e", 0, 1);
  EXPECT_EQ(e.GetMax(), 1.0);
  e.InitEnum("e", 0, 0);
  EXPECT_EQ(e.GetMax(), 1.0);

  IParam p;
  // The precision is the number of decimals the step needs, capped at 6: 0.25 gives 2, 2.0 gives
  // 0, and 0.00000001 gives 6 instead of 8.
  for (double step : {0.001, 0.000001, 0.00000001, 2.0, 0.25}) {
    p.InitDouble("p", 0, 0, 10, step);
    const int expected = step == 0.001 ? 3 : step == 0.000001 ? 6 : step == 0.00000001 ? 6 : step == 0.25 ? 2 : 0;
    EXPECT_EQ(p.GetPrecision(), expected) << step;
  }
}

// Position n to value: min + (max - min) * n^shape, evaluated in this order.
double FromPosition(double min, double max, double shape, double n) { return min + (max - min) * std::pow(n, shape); }
// Computed with the formula rather than typed in as decimals, so that the exact comparison further
// down can hold to the last bit.
const double kGainHalf = FromPosition(-30.0, 12.0, 1.1, 0.5);     // -10.406307177727044
const double kTModHalf = FromPosition(0.01, 1000.0, 5.0, 0.5);    // 0.01 + 999.99 / 32

// Ints and enums land on the nearest step, doubles stay where the curve puts them. For "QV Page",
// with its range of 0 to 1, the switch lies exactly at 0.5: 0.4999 still gives 0.
TEST(IParamPosition, PositionToValue) {
  struct Case { const char* param; double position; double value; };
  const Case cases[] = {
      {"Gain", 0.5, kGainHalf},
      {"Gain", 0.0, -30.0},
      {"Gain", 1.0, 12.0},
      {"Size", 0.5, FromPosition(10.0, 100.0, 1.15, 0.5)},  // a double: not rounded to its step
      {"Size", 0.0, 10.0},
      {"Size", 1.0, 100.0},
      {"T-Mod Rate", 0.5, kTModHalf},
      {"T-Mod Rate", 0.0, 0.01},
      {"T-Mod Rate", 1.0, 1000.0},
      {"P-Mod Rate", 0.5, 0.01 + 19.99 / 8.0},
      {"Time Mode", 0.49, std::floor(6 * 0.49 + 0.5)},  // 2.94 rounded to the step
      {"Time Mode", 0.0, 0.0},
      {"Time Mode", 1.0, 6.0},
      {"QV Page", 0.4999, 0.0},
      {"QV Page", 0.5, 1.0},
      {"Out Swap", 0.7, 1.0},
      {"Out Swap", 1.5, 1.0},   // capped at the maximum
      {"Out Swap", -1.0, 0.0},  // never below the minimum
  };
  for (const Case& c : cases) {
    auto p = Make(c.param);
    p->SetNormalized(c.position);
    EXPECT_DOUBLE_EQ(p->Value(), c.value) << c.param << " at " << c.position;
  }
  auto g = Make("Gain");
  g->SetNormalized(0.5);
  // EXPECT_DOUBLE_EQ above tolerates a few units in the last place; this one does not, so
  // reordering the arithmetic of the mapping can fail here alone.
  EXPECT_EQ(g->Value(), kGainHalf);  // the exact double, evaluated in order
}

TEST(IParamPosition, ValueToPositionAndBack) {
  struct Case { const char* param; double value; double position; };
  const Case cases[] = {
      {"Gain", -30.0, 0.0},
      {"Gain", 12.0, 1.0},
      {"Gain", kGainHalf, 0.5},
      {"Gain", 100.0, 1.0},   // clamped first
      {"Gain", -100.0, 0.0},
      {"Time Mode", 3.0, 0.5},
      {"T-Mod Rate", kTModHalf, 0.5},
      {"Pan 1", 0.0, 0.5},
  };
  for (const Case& c : cases) {
    auto p = Make(c.param);
    // Set stores the value as given, even 100 for a maximum of 12. It is GetNormalized that
    // clamps, which is why the position still ends at 1.
    p->Set(c.value);
    EXPECT_NEAR(p->GetNormalized(), c.position, 1e-12) << c.param << " at " << c.value;
    EXPECT_NEAR(p->GetNormalized(c.value), c.position, 1e-12);
  }
  // An int or enum survives the round trip exactly at every value.
  auto tm = Make("Time Mode");
  // Sixths such as 1/6 have no exact binary form, so the way back may miss the integer slightly;
  // rounding to the step restores it.
  for (int v = 0; v <= 6; ++v) {
    tm->Set(v);
    tm->SetNormalized(tm->GetNormalized());
    EXPECT_EQ(tm->Value(), v);
  }
}

TEST(IParamPosition, NonFinitePositionsChangeNothing) {
  auto p = Make("Gain");
  // 3.0 differs from the default of 0, so a fall back to the default would be noticed too.
  p->Set(3.0);
  p->SetNormalized(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(p->Value(), 3.0);
}

// SetClamped limits the value to the range but keeps its fraction, even for an enum. Int then
// truncates: 2.7 stays 2.7 and reads as 2.
TEST(IParamHostPath, ClampedNotRounded) {
  struct Case { const char* param; double set; double value; int asInt; };
  const Case cases[] = {
      {"Gain", 20.0, 12.0, 12},
      {"Gain", -31.0, -30.0, -30},
      {"Time Mode", 2.7, 2.7, 2},
      {"Time Mode", 9.0, 6.0, 6},
      {"Time Mode", -0.5, 0.0, 0},
      {"Out Swap", 0.4, 0.4, 0},
  };
  for (const Case& c : cases) {
    auto p = Make(c.param);
    p->SetClamped(c.set);
    EXPECT_EQ(p->Value(), c.value) << c.param << " set to " << c.set;
    EXPECT_EQ(p->Int(), c.asInt);
  }
  auto p = Make("Gain");
  // 1.5 is neither the default nor an end of the range, so an infinity clamped to 12 or -30 would
  // show up as a change.
  p->Set(1.5);
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    p->SetClamped(bad);
    EXPECT_EQ(p->Value(), 1.5);
  }
}

TEST(IParamTexts, HostTexts) {
  struct Case { const char* param; double value; const char* text; };
  const Case cases[] = {
      {"Gain", 0.0, "0.0"},
      {"F1 P1", 40.0, "40.0"},
      {"F2 P1", 40.0, "40"},
      {"T-Mod Rate", 1.0, "1.00"},
      {"T-Mod Sync", 3.0, "3"},
      {"Out Swap", 1.0, "1"},
      {"Pan 1", -50.7, "-50"},
      {"Pan 1", -0.7, "0"},
      {"P-LFO Wave", 4.0, "PULSE"},
      {"Filter2 Mode", 1.0, "6db HP/LP"},
      {"Time Mode", 2.7, "DELAY I"},
      {"Time Mode", 9.0, "9"},     // no display text for 9: the number
      {"Time Mode", -1.0, "-1"},
      {"Gain", kGainHalf, "-10.4"},
  };
  for (const Case& c : cases) {
    auto p = Make(c.param);
    EXPECT_EQ(HostText(*p, c.value), c.text) << c.param << " at " << c.value;
  }
}

TEST(IParamTexts, EdgeCasesOfTheTextPath) {
  auto p = Make("Pan 1");
  EXPECT_EQ(HostText(*p, 1e12), "1000000000000");  // beyond int: no overflow
  EXPECT_EQ(HostText(*p, -3e9), "-3000000000");

  auto e = Make("P-LFO Wave");
  e->SetDisplayText(5, "");  // an empty text falls back to the number
  EXPECT_EQ(HostText(*e, 5.0), "5");
  char buf[64];
  // The last argument switches display texts off, so the number is printed although 4 has the text
  // "PULSE".
  e->GetDisplayForHost(4.0, false, buf, sizeof buf, false);
  EXPECT_STREQ(buf, "4");
  // The true makes 1.0 a position. Read as a plain value it would have given "SINUS".
  e->GetDisplayForHost(1.0, true, buf, sizeof buf);  // position 1 -> the maximum, 4
  EXPECT_STREQ(buf, "PULSE");

  char small[4];
  e->GetDisplayForHost(2.0, false, small, sizeof small);  // "RAMP UP" cut, always terminated
  EXPECT_STREQ(small, "RAM");
  // A null buffer or a size of 0 must simply return; there is no result to compare, so surviving
  // the calls is the check.
  e->GetDisplayForHost(2.0, false, nullptr, 10);  // ignored
  e->GetDisplayForHost(2.0, false, small, 0);

  // A display text with format directives is printed as it is.
  IParam f;
  f.InitEnum("f", 0, 1);
  // If the text were used as a format string, %s and %n would read arguments that don't exist.
  f.SetDisplayText(0, "%s%n%d");
  EXPECT_EQ(HostText(f, 0.0), "%s%n%d");
}

TEST(IParamTexts, DisplayTextLookup) {
  auto w = Make("T-LFO Wave");
  EXPECT_EQ(w->GetMax(), 3.0);  // cannot take "PULSE"
  EXPECT_EQ(w->NDisplayTexts(), 4);
  EXPECT_STREQ(w->GetDisplayText(3), "RAMP DOWN");
  // A missing text comes back as an empty string, not null, so callers can compare or print it
  // directly.
  EXPECT_STREQ(w->GetDisplayText(4), "");
  int v = -1;
  EXPECT_STREQ(w->GetDisplayTextAtIdx(1, &v), "SINUS");
  EXPECT_EQ(v, 1);
  EXPECT_STREQ(w->GetDisplayTextAtIdx(9), "");

  IParam shuffled;  // texts given out of order are listed by value
  shuffled.InitEnum("s", 0, 3);
  shuffled.SetDisplayText(2, "two");
  shuffled.SetDisplayText(0, "zero");
  shuffled.SetDisplayText(1, "one");
  // Lookup by value order ignores the order of the SetDisplayText calls: "two" was set first but
  // is listed last. Indexes outside 0 to 2 give an empty string.
  EXPECT_STREQ(shuffled.GetDisplayTextInValueOrder(0, &v), "zero");
  EXPECT_EQ(v, 0);
  EXPECT_STREQ(shuffled.GetDisplayTextInValueOrder(1), "one");
  EXPECT_STREQ(shuffled.GetDisplayTextInValueOrder(2), "two");
  EXPECT_STREQ(shuffled.GetDisplayTextInValueOrder(3), "");
  EXPECT_STREQ(shuffled.GetDisplayTextInValueOrder(-1), "");
}

// Converting a double that doesn't fit an int is undefined in C++, so Int has to saturate at the
// int limits and turn NaN into 0 before it converts.
TEST(IParamValue, TruncationStaysDefined) {
  IParam p;
  p.InitDouble("p", 0, -1e300, 1e300, 1);
  for (auto [v, i] : std::map<double, int>{{2.7, 2}, {-2.7, -2}, {1e20, std::numeric_limits<int>::max()},
                                           {-1e20, std::numeric_limits<int>::min()}}) {
    p.Set(v);
    EXPECT_EQ(p.Int(), i) << v;
  }
  p.Set(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(p.Int(), 0);
}

}  // namespace
