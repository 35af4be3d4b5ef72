#pragma once
// The plug-in's parameters as the host sees them through the entry, with the
// host's own table of parameter identifiers, and the parsing of the user's
// "PARAM=VALUE" settings: PARAM is an index, an identifier or a name
// (case-insensitive), VALUE a number in plain units (optionally followed by
// the unit label) or one of the parameter's value texts.
#include <string>
#include <vector>

#include "host/Instance.h"

namespace host {

inline constexpr int kNumKnownIdentifiers = 58;
// Identifier of parameter `index`, or "" for an index the host has no name for.
const char* ParamIdentifier(int index);

class ParamTable {
public:
  explicit ParamTable(std::vector<ParamDescription> params) : mParams(std::move(params)) {}
  static ParamTable FromInstance(const Instance& instance) { return ParamTable(instance.allParams()); }

  int size() const { return static_cast<int>(mParams.size()); }
  const ParamDescription& operator[](int index) const { return mParams.at(index); }
  const std::vector<ParamDescription>& all() const { return mParams; }

  // Index of the parameter named by `text`; throws UsageError listing the valid ones.
  int resolve(const std::string& text) const;
  // Plain value of `text` for parameter `index`; throws UsageError for an
  // unknown value text (listing the valid ones), a non-number or a value out of range.
  double parseValue(int index, const std::string& text) const;
  // "\"Gain\" (0, kGain)"
  std::string describe(int index) const;

private:
  std::vector<ParamDescription> mParams;
};

struct ParamSetting {
  int index = 0;
  double value = 0.0;
};

// Parses "PARAM=VALUE"; throws UsageError.
ParamSetting ParseAssignment(const ParamTable& table, const std::string& assignment);

// Sets each value through the host automation path, in order.
void ApplySettings(Instance& instance, const std::vector<ParamSetting>& settings);

// Shortest text that reads back as the same double.
std::string FormatNumber(double v);

// Case-insensitive comparison of ASCII texts.
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

}  // namespace host
