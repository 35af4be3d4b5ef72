// Every parameter's texts as a host reads them through the component entry:
// the name, each enumeration's full list of values in value order, and the
// text of a few values of each numeric kind (decimals from the step, whole
// numbers truncated). The table is the parameter table, typed out.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plugin/RUZERUvodo.h"
#include "tests/plugin/PlugHarness.h"

namespace {

// Drives one plug-in instance through its component entry and compares the texts it reports with a
// typed-out table. The fixture opens the instance before the test and closes it afterwards, and
// both sides share only the storage pointer that the open call fills in. The test walks the rows,
// asks for each parameter's info by the row's index, then reads its texts through the two helpers.
// The info must be right first, because its count of texts bounds the indices asked for next.
constexpr auto Call = ruztest::CallEntry;

// Selector arguments travel as a list of integers, so addresses are cast; the cast drops const,
// which lets one helper serve inputs and output buffers.
intptr_t P(const void* p) { return reinterpret_cast<intptr_t>(p); }

using Texts = std::vector<std::string>;
using Shown = std::vector<std::pair<double, std::string>>;

// A row fills either values or shown and leaves the other empty, so the loop over the empty list
// does nothing.
struct Row {
  int index;
  std::string name;
  Texts values;  // an enumeration's texts in value order; empty for numbers
  Shown shown;   // numbers and the host text of each
};

const Texts kModes = {"6db HP/LP", "18db HP/LP", "24db LP", "24db HP", "24db BP", "24db NOTCH", "24db PEAK"};
// T-LFO Wave has no PULSE, so its row spells out the first four texts instead of using this list.
const Texts kWaves = {"ALTERNATE", "SINUS", "RAMP UP", "RAMP DOWN", "PULSE"};
const Texts kTargets = {"OFF", "QV 1", "QV 2", "QV 1+2", "QV 1+2 X"};
const Texts kPolarities = {"NORMAL", "INVERT", "POSITIVE", "NEGATIVE"};
const Texts kSyncModes = {"HZ", "STRAIGHT", "DOTTED", "TRIPLET"};

// Putting LINK in front moves each text up by one value: "6db HP/LP" is value 0 in Filter1 Mode
// but value 1 in Filter2 Mode.
Texts LinkAnd(const Texts& t) {
  Texts all = {"LINK"};
  all.insert(all.end(), t.begin(), t.end());
  return all;
}

const std::vector<Row>& Table() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Samples with a fraction pin the truncation toward zero: -50.7 reads "-50" and 0.9 reads
  // "0".
  static const std::vector<Row> rows = {
      {0, "Gain", {}, {{-30, "-30.0"}, {0, "0.0"}, {12, "12.0"}, {-6.3, "-6.3"}}},
      {1, "F1 P1", {}, {{40, "40.0"}, {0, "0.0"}, {100, "100.0"}, {33.3, "33.3"}}},
      {2, "F1 P2", {}, {{5, "5"}, {99.9, "99"}, {0, "0"}}},
      {3, "T-Mod Rate", {}, {{1, "1.00"}, {0.01, "0.01"}, {1000, "1000.00"}, {31.26, "31.26"}}},
      {4, "T-Mod Depth", {}, {{40, "40.0"}, {100, "100.0"}}},
      {5, "Decay", {}, {{65, "65.0"}, {0, "0.0"}}},
      {6, "Mix", {}, {{65, "65.0"}, {12.5, "12.5"}}},
      {7, "Size", {}, {{50, "50"}, {50.56, "50"}, {10, "10"}, {100, "100"}}},
      {8, "Filter1 Route", {"IN+FB", "FEEDBACK", "OUTPUT", "INPUT", "OUTPUT>QV2"}, {}},
      {9, "Filter1 Mode", kModes, {}},
      {10, "Time Mode", {"QUOVAN I", "QUOVAN II", "DELAY I", "DELAY II", "DELAY III", "X-DELAY I", "X-DELAY II"}, {}},
      {11, "Out Swap", {}, {{0, "0"}, {1, "1"}}},
      {12, "T-LFO Wave", {"ALTERNATE", "SINUS", "RAMP UP", "RAMP DOWN"}, {}},
      {13, "F2 P1", {}, {{40, "40"}, {100, "100"}}},
      {14, "F2 P2", {}, {{5, "5"}, {0, "0"}}},
      {15, "P-Mod Rate", {}, {{1, "1.00"}, {20, "20.00"}, {2.5, "2.50"}}},
      {16, "P-Mod Depth", {}, {{40, "40.0"}}},
      {17, "Decay2", {}, {{65, "65.0"}, {100, "100.0"}}},
      {18, "Size2", {}, {{50, "50"}, {10, "10"}}},
      {19, "T-LFO Targets", kTargets, {}},
      {20, "P-LFO Targets", kTargets, {}},
      {21, "QV Page", {"QV1", "QV2"}, {}},
      {22, "QV2 Input", {"OFF", "INPUT", "QV1", "QV1/M+IN", "QV1/ST+IN"}, {}},
      {23, "QV1-Level", {}, {{100, "100.0"}, {0.5, "0.5"}}},
      {24, "QV2-Level", {}, {{0, "0.0"}}},
      {25, "LFO Page", {"TIME", "PAN", "FILTER", "LEVEL"}, {}},
      {26, "P-LFO Wave", kWaves, {}},
      {27, "Solo", {}, {{0, "0"}, {1, "1"}}},
      {28, "Size Sync", {"1/4", "2/4", "4/4", "STRAIGHT", "DOTTED", "TRIPLET", "MSECONDS"}, {}},
      {29, "Split Gain", {}, {{1, "1"}}},
      {30, "Gain2", {}, {{0, "0.0"}, {-30, "-30.0"}}},
      {31, "F-Mod Rate", {}, {{0.25, "0.25"}, {20, "20.00"}}},
      {32, "F-Mod Depth", {}, {{40, "40.0"}}},
      {33, "F-LFO Wave", kWaves, {}},
      {34, "F-LFO Targets", {"OFF", "QV 1", "QV 2", "QV 1+2", "QV 1 X", "QV 2 X", "QV 1+2 X"}, {}},
      {35, "F1 Spread", {}, {{0, "0.00"}, {-100, "-100.00"}, {12.34, "12.34"}}},
      {36, "F2 Spread", {}, {{50, "50.00"}}},
      {37, "Filter2 Route", {"LINK", "FEEDBACK", "OUTPUT", "INPUT"}, {}},
      {38, "Filter2 Mode", LinkAnd(kModes), {}},
      {39, "Latency Correction", {}, {{0, "0"}, {1, "1"}}},
      {40, "Pan 1", {}, {{-50.7, "-50"}, {0, "0"}, {100, "100"}}},
      {41, "Pan 2", {}, {{-100, "-100"}, {0.9, "0"}}},
      {42, "T-LFO Polarity", kPolarities, {}},
      {43, "P-LFO Polarity", kPolarities, {}},
      {44, "F-LFO Polarity", kPolarities, {}},
      {45, "T-LFO Sync Mode", kSyncModes, {}},
      {46, "P-LFO Sync Mode", kSyncModes, {}},
      {47, "F-LFO Sync Mode", kSyncModes, {}},
      {48, "T-Mod Sync", {}, {{3, "3"}, {7, "7"}}},
      {49, "P-Mod Sync", {}, {{1, "1"}}},
      {50, "F-Mod Sync", {}, {{6.99, "6"}}},
      {51, "A-Mod Rate", {}, {{0.25, "0.25"}, {1, "1.00"}}},
      {52, "A-Mod Depth", {}, {{40, "40.0"}}},
      {53, "A-LFO Wave", kWaves, {}},
      {54, "A-LFO Targets",
       {"OFF", "QV 1 OUT", "QV 2 OUT", "QV 1+2 OUT", "QV 1+2 X OUT", "QV 1 IN", "QV 2 IN", "QV 1+2 IN", "QV 1+2 X IN"},
       {}},
      {55, "A-Mod Sync", {}, {{3, "3"}}},
      {56, "A-LFO Polarity", {"POSITIVE", "NEGATIVE"}, {}},
      {57, "A-LFO Sync Mode", kSyncModes, {}},
  };
  return rows;
}

class HostTexts : public ::testing::Test {
protected:
  void SetUp() override {
    // Comes before the open call because the instance sets up its preset paths under Application
    // Support while it is constructed.
    ruztest::UseTemporaryAppSupport();
    ASSERT_EQ(Call(nullptr, kCompOpenSelect, {P(&mStorage)}), kCompNoErr);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp fails, and the pointer may then still be
    // null.
    if (mStorage) Call(mStorage, kCompCloseSelect, {});
  }
  std::string ValueString(int idx, int j) {
    // The "?" makes a call that writes nothing show up as a mismatch instead of reading
    // uninitialized memory.
    char buf[64] = "?";
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value.
    EXPECT_EQ(Call(mStorage, kCompGetValueStringSelect, {idx, j, P(buf), 64}), kCompNoErr);
    return buf;
  }
  std::string ValueText(int idx, double v) {
    char buf[64] = "?";
    // The value goes by address, as casting it to an integer argument would lose its fraction.
    EXPECT_EQ(Call(mStorage, kCompGetValueTextSelect, {idx, P(&v), P(buf), 64}), kCompNoErr);
    return buf;
  }
  void* mStorage = nullptr;
};

TEST_F(HostTexts, EveryParameterShowsTheTextsOfTheTable) {
  // The loop visits only the rows present, so a missing row would go unnoticed without this count.
  ASSERT_EQ(Table().size(), 58u);
  for (const Row& row : Table()) {
    SCOPED_TRACE(row.name);
    RuzParamInfo info{};
    ASSERT_EQ(Call(mStorage, kCompGetParamInfoSelect, {row.index, P(&info)}), kCompNoErr);
    EXPECT_EQ(std::string(info.name), row.name) << "index " << row.index;
    // Number rows have no texts, so here the count must be 0.
    ASSERT_EQ(info.numValueStrings, static_cast<int>(row.values.size()));
    for (size_t v = 0; v < row.values.size(); ++v) {
      EXPECT_EQ(ValueString(row.index, static_cast<int>(v)), row.values[v]) << "value " << v;
      // The value itself, and with a fraction from automation, shows the same text.
      EXPECT_EQ(ValueText(row.index, static_cast<double>(v)), row.values[v]) << "value " << v;
      // Truncation, not rounding: 2.5 shows the text of value 2. For the last value this goes past
      // the maximum, so 6.5 in a list of seven must still show the seventh text.
      EXPECT_EQ(ValueText(row.index, v + 0.5), row.values[v]) << "value " << v << ".5";
    }
    if (!row.values.empty()) {
      EXPECT_EQ(info.maxValue, static_cast<double>(row.values.size() - 1));
      char buf[8];
      // The index one past the last text must be refused: 7 for a list of seven. The buffer is
      // never read, so it stays uninitialized.
      EXPECT_EQ(Call(mStorage, kCompGetValueStringSelect,
                     {row.index, static_cast<intptr_t>(row.values.size()), P(buf), 8}),
                kCompErrInvalidParameter);
    }
    for (const auto& [value, text] : row.shown) EXPECT_EQ(ValueText(row.index, value), text) << "at " << value;
  }
}

}  // namespace
