/*
 * Turns the user's parameter text into indices and plain values and sends them to an instance.
 * ParseAssignment splits a setting at the equals sign, lets the table resolve the parameter, then
 * parses the value against that parameter's texts, unit and range. ApplySettings passes the
 * results on later, so bad text is reported before any setting reaches the plug-in. Lookups and
 * error messages share the identifier list, whose order must match the plug-in's indices.
 */
#include "host/Params.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "host/HostError.h"

namespace host {
namespace {

// The plug-in reports names and values through the entry but not its source
// identifiers, so the host keeps them, in index order.
constexpr const char* kIdentifiers[kNumKnownIdentifiers] = {
    "kGain",             "kFilter1P1",         "kFilter1P2",         "kLFOrate",
    "kLFOdep",           "kDecay",             "kMix",               "kSize",
    "kFilter1RoutePU",   "kFilter1ModePU",     "kTimeModePU",        "kOutSwapPU",
    "kTimeLFOModePU",    "kFilter2P1",         "kFilter2P2",         "kPanLFOrate",
    "kPanLFOdep",        "kDecay2",            "kSize2",             "kTimeLFOtargetPU",
    "kPanLFOtargetPU",   "kQVswitch",          "kQV2InputPU",        "kLevel1",
    "kLevel2",           "kLFOPagePU",         "kPanLFOModePU",      "kSoloPU",
    "kSizeSyncPU",       "kSplitGain",         "kGain2",             "kFilterLFOrate",
    "kFilterLFOdep",     "kFilterLFOModePU",   "kFilterLFOtargetPU", "kFilter1Spread",
    "kFilter2Spread",    "kFilter2RoutePU",    "kFilter2ModePU",     "kLatency",
    "kPan1",             "kPan2",              "kTimeLFOpol",        "kPanLFOoffpol",
    "kFilterLFOoffpol",  "kTimeLFOsyncPU",     "kPanLFOsyncPU",      "kFilterLFOsyncPU",
    "kTimeLFOsyncScale", "kPanLFOsyncScale",   "kFilterLFOsyncScale", "kAmpLFOrate",
    "kAmpLFOdep",        "kAmpLFOModePU",      "kAmpLFOtargetPU",    "kAmpLFOsyncScale",
    "kAmpLFOpol",        "kAmpLFOsyncPU",
};

// Strips spaces and tabs only; a text of nothing else becomes empty.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// The limit of six digits keeps the later atoi far from overflow. Longer digit strings and signed
// ones such as "-1" are not indices and are looked up as names instead.
bool IsIndex(const std::string& s) {
  if (s.empty() || s.size() > 6) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

enum class NumberText { kNumber, kNotANumber, kOutOfRange };

// Parses a finite number that fills the whole text, or the text less a
// trailing unit label ("-6dB", "50 %"). A number too large for a double
// ("1e400") is out of range, not malformed.
NumberText ParseNumber(const std::string& text, const std::string& label, double* out) {
  // The label is cut only from a longer text, so a lone "dB" stays and fails as a non-number. With
  // the label "%", "50 %" loses the sign, then the blank, and becomes "50".
  std::string t = text;
  if (!label.empty() && t.size() > label.size() &&
      EqualsIgnoreCase(t.substr(t.size() - label.size()), label))
    t = Trim(t.substr(0, t.size() - label.size()));
  if (t.empty()) return NumberText::kNotANumber;
  // Only what a number may hold: strtod would also take "nan", "inf" and hex floats.
  for (char c : t)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return NumberText::kNotANumber;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // The character test lets "1-2" or "1e" through, but strtod stops early on them, so the end must
  // match the end of the text.
  if (end != t.c_str() + t.size()) return NumberText::kNotANumber;
  // strtod returns infinity for a number that is too large. In this and the malformed case the
  // output is left untouched.
  if (!std::isfinite(v)) return NumberText::kOutOfRange;
  *out = v;
  return NumberText::kNumber;
}

}  // namespace

// Never returns null, so callers can test the first character or build a string from the result
// directly.
const char* ParamIdentifier(int index) {
  return index >= 0 && index < kNumKnownIdentifiers ? kIdentifiers[index] : "";
}

// Equal lengths are established first, so one index is valid for both texts. Bytes are compared
// singly.
bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// to_chars writes no terminating zero, so the string is built from the returned end pointer. The
// buffer is ample for the shortest form of a double.
std::string FormatNumber(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Uses at(), so an index outside the table throws instead of reading past it. The identifier is
// left out when the host has none.
std::string ParamTable::describe(int index) const {
  std::string s = Quoted(mParams.at(index).info.name) + " (" + std::to_string(index);
  const char* id = ParamIdentifier(index);
  if (*id) s += std::string(", ") + id;
  return s + ")";
}

// Tries index, then identifier, then name. Digits therefore always mean an index, even if a
// parameter's name were the same digits, and an identifier wins over an equal name. Among
// parameters with the same name the lowest index is chosen; the others need their index or
// identifier.
int ParamTable::resolve(const std::string& raw) const {
  std::string text = Trim(raw);
  if (IsIndex(text)) {
    int index = std::atoi(text.c_str());
    if (index < size()) return index;
    throw UsageError("parameter index " + text + " is out of range (0 to " + std::to_string(size() - 1) + ")");
  }
  for (int i = 0; i < size(); ++i)
    if (EqualsIgnoreCase(text, ParamIdentifier(i))) return i;
  for (int i = 0; i < size(); ++i)
    if (EqualsIgnoreCase(text, mParams[i].info.name)) return i;

  std::string names;
  for (int i = 0; i < size(); ++i) names += (i ? ", " : "") + Quoted(mParams[i].info.name);
  throw UsageError("unknown parameter " + Quoted(text) + "; use an index 0 to " + std::to_string(size() - 1) +
                   ", an identifier (kGain ... " + ParamIdentifier(std::min(size(), kNumKnownIdentifiers) - 1) +
                   ") or a name: " + names);
}

// Value texts are tried before numbers and return their position: with "Off" and "On", "on" gives
// 1. A text that looks like a number therefore means its position, not its numeric value. Empty
// texts are skipped, so they cannot match blank input.
double ParamTable::parseValue(int index, const std::string& raw) const {
  const ParamDescription& p = mParams.at(index);
  std::string text = Trim(raw);
  for (size_t v = 0; v < p.valueTexts.size(); ++v)
    if (!p.valueTexts[v].empty() && EqualsIgnoreCase(text, Trim(p.valueTexts[v]))) return static_cast<double>(v);

  double value = 0.0;
  NumberText parsed = ParseNumber(text, p.info.label, &value);
  std::string unit = p.info.label[0] ? std::string(" ") + p.info.label : std::string();
  std::string range = FormatNumber(p.info.minValue) + " to " + FormatNumber(p.info.maxValue) + unit;
  if (parsed == NumberText::kNotANumber) {
    // A parameter with value texts gets them listed with their number range; others get the range
    // from the plug-in's limits.
    if (!p.valueTexts.empty()) {
      std::string list;
      for (size_t v = 0; v < p.valueTexts.size(); ++v) list += (v ? ", " : "") + Quoted(p.valueTexts[v]);
      throw UsageError("unknown value " + Quoted(text) + " for " + describe(index) + "; valid: " + list +
                       " or a number 0 to " + std::to_string(p.valueTexts.size() - 1));
    }
    throw UsageError("value " + Quoted(text) + " for " + describe(index) + " is not a number; valid: a number " +
                     range);
  }
  // Both limits are allowed values. The parse result must be tested as well, because an
  // overflowing number leaves value at 0, which may lie within the range.
  if (parsed == NumberText::kOutOfRange || value < p.info.minValue || value > p.info.maxValue)
    throw UsageError("value " + text + " is out of range for " + describe(index) + ": " + range);
  return value;
}

ParamSetting ParseAssignment(const ParamTable& table, const std::string& assignment) {
  // Splits at the first equals sign, so "a=b=c" means parameter "a" with the value "b=c". A blank
  // side is refused before any lookup.
  size_t eq = assignment.find('=');
  if (eq == std::string::npos || Trim(assignment.substr(0, eq)).empty() || Trim(assignment.substr(eq + 1)).empty())
    throw UsageError("--set expects PARAM=VALUE, got " + Quoted(assignment));
  ParamSetting s;
  try {
    // The parameter must be known first, since its texts, unit and limits decide how the value is
    // read.
    s.index = table.resolve(assignment.substr(0, eq));
    s.value = table.parseValue(s.index, assignment.substr(eq + 1));
  } catch (const UsageError& e) {
    // Puts the whole assignment in front of the message, so that with several settings the user
    // sees which one failed.
    throw UsageError("--set " + Quoted(assignment) + ": " + e.what());
  }
  return s;
}

// If a parameter appears twice, the later setting wins. Values are narrowed to float here, after
// the range was checked in double. A refusal throws and leaves the earlier settings in effect.
void ApplySettings(Instance& instance, const std::vector<ParamSetting>& settings) {
  for (const ParamSetting& s : settings) instance.setParameter(s.index, static_cast<float>(s.value));
}

}  // namespace host
