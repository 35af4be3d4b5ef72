// The test module loaded as a host loads a component: through the bundle's
// registration file, dlopen and the exported entry only.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/ComponentEntry.h"
#include "tests/framework/TestPlugProbe.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Parameter values cross the entry as float and value texts take a double, so NaN is needed in
// both widths.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

// Reads "key = value" lines into a map. The split is at the first '=', so a value may hold more of
// them; lines without one are skipped, and a repeated key keeps its last value. A file that can't
// be opened gives an empty map.
std::map<std::string, std::string> ReadRegistration(const std::string& bundle) {
  std::ifstream in(bundle + "/Contents/Registration.txt");
  std::map<std::string, std::string> keys;
  std::string line;
  auto trim = [](std::string s) {
    // For a blank string find_first_not_of gives npos and the erase empties it; the next line then
    // gets npos + 1 = 0, which is still a valid position. The '\r' in that line drops the end of a
    // CRLF line.
    s.erase(0, s.find_first_not_of(" \t"));
    s.erase(s.find_last_not_of(" \t\r") + 1);
    return s;
  };
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) keys[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return keys;
}

// The module, loaded once for the whole suite.
struct Module {
  // The library path and both entry names come from the registration file, so a wrong key there
  // shows as a null pointer here. RTLD_NOW makes an unresolved symbol fail at the load instead of
  // at a later call. If the load fails the pointers stay null, and the tests check for that before
  // they call through them.
  Module() {
    reg = ReadRegistration(RUZ_TEST_BUNDLE);
    handle = dlopen((std::string(RUZ_TEST_BUNDLE) + "/Contents/" + reg["library"]).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    entry = reinterpret_cast<ComponentEntryProc>(dlsym(handle, reg["entry"].c_str()));
    viewEntry = reinterpret_cast<ComponentEntryProc>(dlsym(handle, reg["view_entry"].c_str()));
    probe = reinterpret_cast<TestPlugProbeProc>(dlsym(handle, "RuzTestPlug_Probe"));
    control = reinterpret_cast<TestPlugControlProc>(dlsym(handle, "RuzTestPlug_Control"));
  }
  std::map<std::string, std::string> reg;
  void* handle = nullptr;
  ComponentEntryProc entry = nullptr, viewEntry = nullptr;
  TestPlugProbeProc probe = nullptr;
  TestPlugControlProc control = nullptr;
};

// The load happens on the first use and its initialization is thread-safe. Tests therefore share
// one module and its module-wide counters, which is why they compare such counters with an earlier
// reading instead of with fixed numbers.
Module& M() {
  static Module m;
  return m;
}

intptr_t P(const void* p) { return reinterpret_cast<intptr_t>(p); }

// Packs the arguments into the parameter block as a host would. paramSize is the number of slots
// used, not a size in bytes, and the slots left over are zero. The number of arguments isn't
// checked here, so callers must stay within eight. storage is null for an open and the instance
// handle otherwise.
ComponentResult Call(void* storage, int32_t what, std::initializer_list<intptr_t> args = {}) {
  ComponentParameters p{};
  p.what = what;
  p.paramSize = static_cast<int32_t>(args.size());
  int i = 0;
  for (intptr_t a : args) p.params[i++] = a;
  return M().entry(&p, storage);
}

// Returns a snapshot, so a test has to probe again after each call it wants to observe. A null
// handle is used for the module-wide counters, such as the live instances, when no instance is at
// hand.
TestPlugProbe Probe(void* h) {
  TestPlugProbe p;
  M().probe(h, &p);
  return p;
}

class Entry : public ::testing::Test {
protected:
  // Opens a fresh instance for each test, so tests may rely on default values. A failed assertion
  // here keeps the test body from running with null pointers.
  void SetUp() override {
    ASSERT_TRUE(M().handle) << dlerror();
    ASSERT_TRUE(M().entry && M().probe && M().control);
    ASSERT_EQ(Call(nullptr, kCompOpenSelect, {P(&mH)}), kCompNoErr);
    ASSERT_NE(mH, nullptr);
  }
  // Runs after failed tests too. A test that closes the instance itself must set mH to null, or it
  // would be closed twice.
  void TearDown() override {
    if (mH) {
      EXPECT_EQ(Call(mH, kCompCloseSelect), kCompNoErr);
    }
  }

  float Get(int idx) {
    // NaN equals nothing, so a call that reports success but writes no value still fails the
    // caller's comparison.
    float v = kNaNf;
    EXPECT_EQ(Call(mH, kCompGetParameterSelect, {idx, P(&v)}), kCompNoErr);
    return v;
  }
  // Passes the address of its own argument, which is valid only during the call. The result is
  // returned, not checked, so that callers can test refusals as well.
  ComponentResult Set(int idx, float v) { return Call(mH, kCompSetParameterSelect, {idx, P(&v)}); }
  std::string Text(int idx, double v) {
    // The marker shows up as a wrong text if the call succeeds without writing to the buffer.
    char buf[64] = "?";
    EXPECT_EQ(Call(mH, kCompGetValueTextSelect, {idx, P(&v), P(buf), 64}), kCompNoErr);
    return buf;
  }
  // Uses n for inputs and outputs alike, so n must be 1 or 2 unless the call is refused before the
  // pointers are read. The buffers hold 8192 frames, and larger or negative counts would also have
  // to be refused.
  ComponentResult Render(int n, int frames, const RuzTransport* tr = nullptr) {
    const double* ins[2] = {mIn[0].data(), mIn[1].data()};
    double* outs[2] = {mOut[0].data(), mOut[1].data()};
    RuzRenderArgs args{n, n, ins, outs, frames, tr};
    return Call(mH, kCompRenderSelect, {P(&args)});
  }

  void* mH = nullptr;
  // The channels hold different constants, so swapped or mixed channels change the expected
  // output.
  std::vector<double> mIn[2] = {std::vector<double>(8192, 0.5), std::vector<double>(8192, -0.25)};
  std::vector<double> mOut[2] = {std::vector<double>(8192), std::vector<double>(8192)};
};

TEST(Bundle, RegistrationAndLayout) {
  auto reg = ReadRegistration(RUZ_TEST_BUNDLE);
  const std::map<std::string, std::string> want = {
      {"type", "aufx"},
      {"subtype", "TsPl"},
      {"manufacturer", "RzTs"},
      {"name", "ruz-tests: RuzTestPlug"},
      {"manufacturer_name", "ruz-tests"},
      {"version", "1.2.3"},
      {"version_number", "66051"},
      {"library", "Linux/RuzTestPlug.so"},
      {"entry", "RuzTestPlug_Entry"},
      {"view_entry", "RuzTestPlug_ViewEntry"},
      {"bundle_id", "com.ruz-tests.RuzTestPlug"},
  };
  // Comparing whole maps makes an extra key fail as well as a missing or changed one. The version
  // number is the packed form of 1.2.3: 1 * 65536 + 2 * 256 + 3 = 66051.
  EXPECT_EQ(reg, want);
  ASSERT_TRUE(M().handle);
  EXPECT_TRUE(M().viewEntry);
  // Only the entries leave the module.
  for (const char* hidden : {"MakePlug", "_Z8MakePlugv", "_ZN8IPlugAU12IPlugAUEntryEP19ComponentParametersPv"})
    EXPECT_EQ(dlsym(M().handle, hidden), nullptr) << hidden;
}

TEST_F(Entry, InfoMatchesTheIdentity) {
  RuzPluginInfo info;
  ASSERT_EQ(Call(mH, kCompGetInfoSelect, {P(&info)}), kCompNoErr);
  EXPECT_STREQ(info.effectName, "RuzTestPlug");
  EXPECT_STREQ(info.productName, "");
  EXPECT_STREQ(info.makerName, "ruz-tests");
  EXPECT_STREQ(info.channelIO, "1-1 2-2");
  EXPECT_EQ(info.version, 0x00010203);
  // Ties the compiled version to the registration file, where the same number is written in
  // decimal: 0x00010203 is 66051.
  EXPECT_EQ(std::to_string(info.version), M().reg["version_number"]);
  EXPECT_EQ(info.uniqueID, RUZ_FOURCC('T', 's', 'P', 'l'));
  EXPECT_EQ(info.makerID, RUZ_FOURCC('R', 'z', 'T', 's'));
  EXPECT_EQ(info.latency, 0);
  EXPECT_EQ(info.numParams, kTPNumParams);
  EXPECT_EQ(info.doesMidi, 0);
  EXPECT_EQ(info.stateAsChunk, 1);
  EXPECT_EQ(info.isInstrument, 0);
  EXPECT_EQ(Call(mH, 0, {}), kCompErrBadSelector);  // the view entry is not the component entry
  // The zeroed block asks for selector 0, which the view entry refuses even with a live instance
  // handle.
  ComponentParameters p{};
  EXPECT_EQ(M().viewEntry(&p, mH), kCompErrBadSelector);
}

TEST_F(Entry, ParameterInfo) {
  struct Case {
    const char* name; const char* label; double min, max, def, step, shape; int kind, unit, precision, texts;
  };
  // The row number is also the parameter index passed to the entry, so rows must stay in the order
  // of the kTP indices. A row whose texts field isn't zero also needs its strings in the list
  // checked further down.
  const Case cases[kTPNumParams] = {
      {"Gain", "dB", -30, 12, 0, 0.1, 1.1, kRuzParamDouble, kRuzUnitCustom, 1, 0},
      {"Mode", "", 0, 3, 1, 1, 1, kRuzParamEnum, kRuzUnitIndexed, 0, 4},
      {"Count", "", 0, 10, 3, 1, 1, kRuzParamInt, kRuzUnitIndexed, 0, 0},
      {"Rate", "Hz", 0.01, 1000, 1, 0.01, 5, kRuzParamDouble, kRuzUnitCustom, 2, 0},
      {"Mix", "", 0, 100, 50, 1, 1, kRuzParamDouble, kRuzUnitGeneric, 0, 0},
  };
  for (int i = 0; i < kTPNumParams; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    RuzParamInfo info;
    ASSERT_EQ(Call(mH, kCompGetParamInfoSelect, {i, P(&info)}), kCompNoErr);
    EXPECT_STREQ(info.name, c.name);
    EXPECT_STREQ(info.label, c.label);
    EXPECT_EQ(info.minValue, c.min);
    EXPECT_EQ(info.maxValue, c.max);
    EXPECT_EQ(info.defaultValue, c.def);
    EXPECT_EQ(info.step, c.step);
    EXPECT_EQ(info.shape, c.shape);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.unit, c.unit);
    EXPECT_EQ(info.displayPrecision, c.precision);
    EXPECT_EQ(info.numValueStrings, c.texts);
    // A fresh instance must already hold its defaults. The expected value is narrowed to float
    // first because that is the width the entry returns; 0.1, for one, differs between the two
    // widths.
    EXPECT_EQ(Get(i), static_cast<float>(c.def));
  }
  const char* modes[] = {"ALPHA", "BETA", "GAMMA", "DELTA"};
  for (int j = 0; j < 4; ++j) {
    char buf[32];
    ASSERT_EQ(Call(mH, kCompGetValueStringSelect, {kTPMode, j, P(buf), 32}), kCompNoErr);
    EXPECT_STREQ(buf, modes[j]);
  }
  // Room for two letters and the terminator: "GAMMA" is cut to "GA", and the call still succeeds.
  char tiny[3];
  ASSERT_EQ(Call(mH, kCompGetValueStringSelect, {kTPMode, 2, P(tiny), 3}), kCompNoErr);
  EXPECT_STREQ(tiny, "GA");
}

TEST_F(Entry, ValueTexts) {
  struct Case { int idx; double value; const char* text; };
  // Whole-number displays cut toward zero: 3.9 gives "3", -50.7 gives "-50", and 2.7 picks text 2.
  // Mode 9 has no text and falls back to the number. Values outside a parameter's range are shown
  // as given, not clamped, and 1e15 rules out a conversion through a 32-bit int.
  const Case cases[] = {
      {kTPGain, 0.0, "0.0"},   {kTPGain, -10.44, "-10.4"}, {kTPMode, 2.7, "GAMMA"}, {kTPMode, 0.0, "ALPHA"},
      {kTPMode, 9.0, "9"},     {kTPCount, 3.9, "3"},       {kTPRate, 1.0, "1.00"},  {kTPMix, -50.7, "-50"},
      {kTPMix, 1e15, "1000000000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.idx, c.value), c.text) << c.idx << " " << c.value;
}

TEST_F(Entry, HostAutomationClampsWithoutRoundingAndRunsTheHandler) {
  // Empties the change history first, so the count of 6 below covers just the six sets in the
  // table.
  M().control(mH, kTPOpClearHistory, 0, 0, nullptr);
  struct Case { int idx; float set; float get; };
  // Values are only clamped on this path: Mode keeps 2.7 although it is an enum, and 9 becomes its
  // maximum 3. Each set must run the change handler once, including those that were clamped.
  const Case cases[] = {
      {kTPGain, 20.0f, 12.0f}, {kTPGain, -31.0f, -30.0f}, {kTPMode, 2.7f, 2.7f},
      {kTPMode, 9.0f, 3.0f},   {kTPCount, -5.0f, 0.0f},   {kTPRate, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Set(c.idx, c.set), kCompNoErr);
    EXPECT_EQ(Get(c.idx), c.get) << c.idx << " set " << c.set;
  }
  TestPlugProbe p = Probe(mH);
  EXPECT_EQ(p.historySize, 6);
  EXPECT_EQ(p.changeCount[kTPGain], 2);
  EXPECT_EQ(p.changeCount[kTPMode], 2);
  EXPECT_EQ(p.lockDepthInChange, 2);  // dispatcher, host path and handler nest on one lock
  EXPECT_EQ(Text(kTPMode, Get(kTPMode)), "DELTA");
}

TEST_F(Entry, BadCallsGetAnErrorNeverACrash) {
  char buf[32];
  float f = 0.0f;
  double d = 0.0;
  const double nan = kNaN, zero = 0.0, low = 7999.0, high = 768001.0;
  const double inf = std::numeric_limits<double>::infinity();
  const float nanf = kNaNf, inff = kInff, ninff = -kInff;
  RuzParamInfo pinfo;
  struct Case { const char* what; int32_t sel; std::vector<intptr_t> args; ComponentResult want; };
  // The rows hold addresses of the locals above, which must outlive the loop. Null pointers and
  // missing arguments give kCompErrParam, bad indices and non-finite parameter values give
  // kCompErrInvalidParameter, and bad rates or channel pairs give kCompErrFormatNotSupported. The
  // last row is a good call and resets the plug-in once, which the count after the loop allows
  // for.
  const std::vector<Case> cases = {
      {"unknown selector", 999, {}, kCompErrBadSelector},
      {"unknown negative selector", -3, {}, kCompErrBadSelector},
      {"param info index -1", kCompGetParamInfoSelect, {-1, P(&pinfo)}, kCompErrInvalidParameter},
      {"param info index n", kCompGetParamInfoSelect, {kTPNumParams, P(&pinfo)}, kCompErrInvalidParameter},
      {"param info null", kCompGetParamInfoSelect, {0, 0}, kCompErrParam},
      {"param info too few args", kCompGetParamInfoSelect, {0}, kCompErrParam},
      {"get parameter bad index", kCompGetParameterSelect, {99, P(&f)}, kCompErrInvalidParameter},
      {"get parameter null", kCompGetParameterSelect, {0, 0}, kCompErrParam},
      {"set parameter NaN", kCompSetParameterSelect, {0, P(&nanf)}, kCompErrInvalidParameter},
      {"set parameter inf", kCompSetParameterSelect, {0, P(&inff)}, kCompErrInvalidParameter},
      {"set parameter -inf", kCompSetParameterSelect, {1, P(&ninff)}, kCompErrInvalidParameter},
      {"set parameter null", kCompSetParameterSelect, {0, 0}, kCompErrParam},
      {"set parameter bad index", kCompSetParameterSelect, {-7, P(&f)}, kCompErrInvalidParameter},
      {"value string of a double", kCompGetValueStringSelect, {kTPGain, 0, P(buf), 32}, kCompErrInvalidParameter},
      {"value string past the end", kCompGetValueStringSelect, {kTPMode, 4, P(buf), 32}, kCompErrInvalidParameter},
      {"value string negative", kCompGetValueStringSelect, {kTPMode, -1, P(buf), 32}, kCompErrInvalidParameter},
      {"value string null buffer", kCompGetValueStringSelect, {kTPMode, 0, 0, 32}, kCompErrParam},
      {"value string no room", kCompGetValueStringSelect, {kTPMode, 0, P(buf), 0}, kCompErrParam},
      {"value text NaN", kCompGetValueTextSelect, {0, P(&nan), P(buf), 32}, kCompErrInvalidParameter},
      {"value text null value", kCompGetValueTextSelect, {0, 0, P(buf), 32}, kCompErrParam},
      {"value text bad index", kCompGetValueTextSelect, {5, P(&d), P(buf), 32}, kCompErrInvalidParameter},
      {"channels 3-3", kCompSetChannelsSelect, {3, 3}, kCompErrFormatNotSupported},
      {"channels 1-2", kCompSetChannelsSelect, {1, 2}, kCompErrFormatNotSupported},
      {"channels 0-0", kCompSetChannelsSelect, {0, 0}, kCompErrFormatNotSupported},
      {"sample rate NaN", kCompSetSampleRateSelect, {P(&nan)}, kCompErrFormatNotSupported},
      {"sample rate inf", kCompSetSampleRateSelect, {P(&inf)}, kCompErrFormatNotSupported},
      {"sample rate 0", kCompSetSampleRateSelect, {P(&zero)}, kCompErrFormatNotSupported},
      {"sample rate 7999", kCompSetSampleRateSelect, {P(&low)}, kCompErrFormatNotSupported},
      {"sample rate 768001", kCompSetSampleRateSelect, {P(&high)}, kCompErrFormatNotSupported},
      {"sample rate null", kCompSetSampleRateSelect, {0}, kCompErrParam},
      {"max frames 0", kCompSetMaxFramesSelect, {0}, kCompErrParam},
      {"max frames 65537", kCompSetMaxFramesSelect, {65537}, kCompErrParam},
      {"bypass 2", kCompSetBypassSelect, {2}, kCompErrParam},
      {"info null", kCompGetInfoSelect, {0}, kCompErrParam},
      {"get state null", kCompGetStateSelect, {0}, kCompErrParam},
      {"set state null", kCompSetStateSelect, {0}, kCompErrParam},
      {"render null", kCompRenderSelect, {0}, kCompErrParam},
      {"all eight slots in use", kCompResetSelect, {0, 0, 0, 0, 0, 0, 0, 0}, kCompNoErr},
  };
  TestPlugProbe before = Probe(mH);
  for (const Case& c : cases) {
    // The block is filled by hand because Call takes an initializer list and the arguments here
    // are in a vector.
    ComponentParameters p{};
    p.what = c.sel;
    p.paramSize = static_cast<int32_t>(c.args.size());
    for (size_t i = 0; i < c.args.size(); ++i) p.params[i] = c.args[i];
    EXPECT_EQ(M().entry(&p, mH), c.want) << c.what;
  }
  EXPECT_EQ(M().entry(nullptr, mH), kCompErrParam);
  EXPECT_EQ(Call(nullptr, kCompGetInfoSelect, {P(&pinfo)}), kCompErrParam);  // no instance
  EXPECT_EQ(Call(nullptr, kCompOpenSelect, {0}), kCompErrParam);
  ComponentParameters malformed{};
  malformed.what = kCompResetSelect;
  // Nine is one more than the block has slots. The selector itself is a valid reset, so the reset
  // count below would show if the call were carried out in spite of the size.
  malformed.paramSize = 9;
  EXPECT_EQ(M().entry(&malformed, mH), kCompErrParam);

  // Refused calls changed nothing: no reset ran, the values are as they were.
  TestPlugProbe after = Probe(mH);
  EXPECT_EQ(after.resetCount, before.resetCount + 1);  // the one good reset above
  // The refused rates must leave the initial 44100 in place; a stored but refused rate would show
  // up in the good reset.
  EXPECT_EQ(after.resetSampleRate, 44100.0);
  EXPECT_EQ(Get(kTPGain), 0.0f);
  EXPECT_EQ(Get(kTPMode), 1.0f);
}

TEST_F(Entry, PropertiesResetThePlugIn) {
  const double sr = 96000.0, bad = 1e6;
  // Each step that should reset raises the expected count by exactly one. The refused rate has no
  // increment of its own, so a reset caused by it would fail the check after the next good reset.
  int resets = Probe(mH).resetCount;
  EXPECT_EQ(Call(mH, kCompSetSampleRateSelect, {P(&sr)}), kCompNoErr);
  EXPECT_EQ(Probe(mH).resetCount, ++resets);
  EXPECT_EQ(Probe(mH).resetSampleRate, 96000.0);
  EXPECT_EQ(Call(mH, kCompSetSampleRateSelect, {P(&bad)}), kCompErrFormatNotSupported);
  EXPECT_EQ(Call(mH, kCompResetSelect), kCompNoErr);
  EXPECT_EQ(Probe(mH).resetCount, ++resets);
  EXPECT_EQ(Probe(mH).resetSampleRate, 96000.0);  // the refused rate was not kept
  EXPECT_EQ(Call(mH, kCompSetMaxFramesSelect, {333}), kCompNoErr);
  EXPECT_EQ(Probe(mH).resetCount, ++resets);
  EXPECT_EQ(Probe(mH).resetBlockSize, 333);
  EXPECT_EQ(Call(mH, kCompSetBypassSelect, {1}), kCompNoErr);
  EXPECT_EQ(Probe(mH).resetCount, ++resets);
  EXPECT_EQ(Call(mH, kCompSetChannelsSelect, {1, 1}), kCompNoErr);
  EXPECT_EQ(Call(mH, kCompUninitializeSelect), kCompNoErr);
  EXPECT_EQ(Probe(mH).resetCount, resets);  // neither channels nor uninitialize reset
}

TEST_F(Entry, InitializeRunsTheHandlerForEveryParameterInOrder) {
  // Drops whatever opening the instance recorded, so the history holds only what initialize adds.
  M().control(mH, kTPOpClearHistory, 0, 0, nullptr);
  ASSERT_EQ(Call(mH, kCompInitializeSelect), kCompNoErr);
  TestPlugProbe p = Probe(mH);
  ASSERT_EQ(p.historySize, kTPNumParams);
  for (int i = 0; i < kTPNumParams; ++i) EXPECT_EQ(p.history[i], i);
  // Here the handler runs under one level of the lock. A set by the host reaches it at depth 2, as
  // the automation test expects.
  EXPECT_EQ(p.lockDepthInChange, 1);
}

// Each call breaks one rule while the others hold, so the error code names the rule that stopped
// it. The frame count must lie between 0 and the configured maximum, both ends included, and the
// channel counts must match the configured pair.
TEST_F(Entry, RenderChecksItsCallFirst) {
  EXPECT_EQ(Render(2, 64), kCompErrUninitialized);
  ASSERT_EQ(Call(mH, kCompSetMaxFramesSelect, {512}), kCompNoErr);
  ASSERT_EQ(Call(mH, kCompInitializeSelect), kCompNoErr);
  EXPECT_EQ(Render(2, 513), kCompErrTooManyFramesToProcess);
  EXPECT_EQ(Render(2, -1), kCompErrTooManyFramesToProcess);
  EXPECT_EQ(Render(1, 64), kCompErrFormatNotSupported);  // configured 2-2
  EXPECT_EQ(Render(2, 0), kCompNoErr);
  EXPECT_EQ(Render(2, 512), kCompNoErr);

  // The null pointers are tried one at a time: the second input, then the whole input array, then
  // the first output after the inputs have been restored.
  const double* ins[2] = {mIn[0].data(), nullptr};
  double* outs[2] = {mOut[0].data(), mOut[1].data()};
  RuzRenderArgs args{2, 2, ins, outs, 16, nullptr};
  EXPECT_EQ(Call(mH, kCompRenderSelect, {P(&args)}), kCompErrParam);
  args.inputs = nullptr;
  EXPECT_EQ(Call(mH, kCompRenderSelect, {P(&args)}), kCompErrParam);
  args.inputs = ins;
  ins[1] = mIn[1].data();
  outs[0] = nullptr;
  EXPECT_EQ(Call(mH, kCompRenderSelect, {P(&args)}), kCompErrParam);
  // The pointer arrays have only two entries and outs[0] is still null. The channel counts must
  // therefore be refused before the pointers are looked at, or a third entry would be read past
  // the arrays.
  args.numInputs = 3;
  args.numOutputs = 3;
  EXPECT_EQ(Call(mH, kCompRenderSelect, {P(&args)}), kCompErrFormatNotSupported);
  EXPECT_EQ(Call(mH, kCompUninitializeSelect), kCompNoErr);
  EXPECT_EQ(Render(2, 64), kCompErrUninitialized);
}

TEST_F(Entry, StereoAndMonoRender) {
  ASSERT_EQ(Call(mH, kCompInitializeSelect), kCompNoErr);
  ASSERT_EQ(Set(kTPGain, 6.0f), kCompNoErr);
  // 6 dB is a factor of about 1.9953, so the left output is about 0.9976. The right one is about
  // -0.4988 + 7 = 6.5012; the test plug-in adds the 7 to that channel only, which tells the
  // outputs apart.
  const double g = std::pow(10.0, 6.0 / 20.0);
  ASSERT_EQ(Render(2, 256), kCompNoErr);
  EXPECT_DOUBLE_EQ(mOut[0][255], 0.5 * g);
  EXPECT_DOUBLE_EQ(mOut[1][255], -0.25 * g + 7.0);
  EXPECT_FALSE(Probe(mH).secondInputSilent);

  ASSERT_EQ(Call(mH, kCompSetChannelsSelect, {1, 1}), kCompNoErr);
  // Marks the second output buffer, so a write to it during the mono renders can be seen below.
  mOut[1].assign(8192, -3.0);
  // The second output carries the offset of 7, so a scratch buffer shared with the missing input
  // would stop being silent from the second block on. One block would not show that.
  for (int block = 0; block < 3; ++block) {  // the scratch output never leaks into the silent input
    ASSERT_EQ(Render(1, 1024), kCompNoErr);
    EXPECT_TRUE(Probe(mH).secondInputSilent) << block;
  }
  EXPECT_DOUBLE_EQ(mOut[0][1023], 0.5 * g);
  EXPECT_EQ(mOut[1][0], -3.0);  // the host's second buffer is not the plug-in's to write

  ASSERT_EQ(Call(mH, kCompSetBypassSelect, {1}), kCompNoErr);
  ASSERT_EQ(Render(1, 64), kCompNoErr);
  EXPECT_EQ(mOut[0][63], 0.5);  // bypassed: the input passes through
  // One stereo and three mono renders reached the plug-in. The bypassed one was answered without
  // calling it, so it isn't counted.
  EXPECT_EQ(Probe(mH).renderCount, 4);
}

TEST_F(Entry, TransportReachesTempoAndTime) {
  ASSERT_EQ(Call(mH, kCompInitializeSelect), kCompNoErr);
  ASSERT_EQ(Render(2, 32), kCompNoErr);
  TestPlugProbe p = Probe(mH);
  // Without a transport the tempo starts at 120 and the position is -1, which marks it as unknown.
  EXPECT_EQ(p.tempo, 120.0);
  EXPECT_EQ(p.time.mTempo, 120.0);
  EXPECT_EQ(p.time.mPPQPos, -1.0);

  RuzTransport tr{140.0, 1000.0, 3.0, 0.0, 0.0, 16.0, 7, 8, 1, 0};
  ASSERT_EQ(Render(2, 32, &tr), kCompNoErr);
  p = Probe(mH);
  EXPECT_EQ(p.tempo, 140.0);
  EXPECT_EQ(p.time.mPPQPos, 3.0);
  EXPECT_EQ(p.time.mNumerator, 7);
  EXPECT_TRUE(p.time.mTransportIsRunning);

  tr.tempo = 0.0;  // the host reports no tempo: the last one stays
  ASSERT_EQ(Render(2, 32, &tr), kCompNoErr);
  EXPECT_EQ(Probe(mH).tempo, 140.0);
  // Dropping the transport clears position and running state, but the last tempo of 140 is kept.
  // Tempo and time info thus follow different rules when the host passes nothing.
  ASSERT_EQ(Render(2, 32), kCompNoErr);
  p = Probe(mH);
  EXPECT_EQ(p.tempo, 140.0);
  EXPECT_EQ(p.time.mPPQPos, -1.0);
  EXPECT_FALSE(p.time.mTransportIsRunning);
}

// Adds saving, loading and hand-made state bytes to the fixture. Tests build a chunk with Chunk,
// pass it to Load, and compare the result through Get, Probe or another Save.
class State : public Entry {
protected:
  // The call hands back a pointer to memory this function didn't supply, so the bytes are copied
  // at once and the result doesn't depend on later calls to the instance.
  std::vector<uint8_t> Save(RuzClassInfo* out = nullptr) {
    RuzClassInfo info;
    EXPECT_EQ(Call(mH, kCompGetStateSelect, {P(&info)}), kCompNoErr);
    if (out) *out = info;
    return std::vector<uint8_t>(info.data, info.data + info.dataSize);
  }
  // The defaults are the plug-in's own identity, so a test can make one of the three codes wrong
  // and leave the others right.
  ComponentResult Load(const std::vector<uint8_t>& bytes, int32_t type = RUZ_FOURCC('a', 'u', 'f', 'x'),
                       int32_t subtype = RUZ_FOURCC('T', 's', 'P', 'l'),
                       int32_t maker = RUZ_FOURCC('R', 'z', 'T', 's')) {
    RuzClassInfo info{0x00010203, type, subtype, maker, "", 1, bytes.data(), static_cast<int32_t>(bytes.size())};
    return Call(mH, kCompSetStateSelect, {P(&info)});
  }
  // Builds the state layout: a 4-byte name length, the name without terminator, then 8-byte
  // doubles in the machine's byte order. "default" with five values takes 4 + 7 + 40 = 51 bytes.
  // lenField replaces the true length, so the field can disagree with the bytes that follow.
  static std::vector<uint8_t> Chunk(const std::string& name, std::initializer_list<double> values,
                                    std::optional<int32_t> lenField = std::nullopt) {
    const int32_t len = lenField ? *lenField : static_cast<int32_t>(name.size());
    std::string bytes(reinterpret_cast<const char*>(&len), 4);
    bytes += name;
    for (double v : values) bytes.append(reinterpret_cast<const char*>(&v), 8);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
};

TEST_F(State, AFreshInstanceSavesNameAndDefaults) {
  RuzClassInfo info;
  std::vector<uint8_t> bytes = Save(&info);
  EXPECT_EQ(info.version, 0x00010203);
  EXPECT_EQ(info.type, RUZ_FOURCC('a', 'u', 'f', 'x'));
  EXPECT_EQ(info.subtype, RUZ_FOURCC('T', 's', 'P', 'l'));
  EXPECT_EQ(info.manufacturer, RUZ_FOURCC('R', 'z', 'T', 's'));
  ASSERT_NE(info.name, nullptr);
  EXPECT_STREQ(info.name, "");
  EXPECT_EQ(info.hasData, 1);
  // The values are plain parameter values in index order, not positions between 0 and 1.
  EXPECT_EQ(bytes, Chunk("default", {0.0, 1.0, 3.0, 1.0, 50.0}));
  EXPECT_EQ(Save(), bytes);  // saving twice gives the same bytes
}

TEST_F(State, RoundTripRestoresValuesAndName) {
  // -12.5 and 2.5 are exact in float and double, so the trip through both widths can be compared
  // for equality.
  Set(kTPGain, -12.5f);
  Set(kTPMode, 2.5f);
  M().control(mH, kTPOpSetPresetName, 0, 0, "saved");
  const std::vector<uint8_t> saved = Save();
  Set(kTPGain, 3.0f);
  // Count was saved at its default of 3, so loading must also restore a parameter that wasn't set
  // before the save.
  Set(kTPCount, 9.0f);
  M().control(mH, kTPOpSetPresetName, 0, 0, "other");
  M().control(mH, kTPOpAttachGui, 0, 0, nullptr);
  M().control(mH, kTPOpClearHistory, 0, 0, nullptr);
  // Attaching the editor pushes values too, so the baseline is taken after it.
  const int pushes = Probe(mH).guiPushes;

  ASSERT_EQ(Load(saved), kCompNoErr);
  EXPECT_EQ(Get(kTPGain), -12.5f);
  EXPECT_EQ(Get(kTPMode), 2.5f);
  EXPECT_EQ(Get(kTPCount), 3.0f);
  TestPlugProbe p = Probe(mH);
  EXPECT_STREQ(p.presetName, "saved");
  // A load runs the handler once for each parameter in index order, as initialize does, including
  // those whose value didn't change.
  ASSERT_EQ(p.historySize, kTPNumParams);
  for (int i = 0; i < kTPNumParams; ++i) EXPECT_EQ(p.history[i], i);
  EXPECT_EQ(p.guiPushes, pushes + kTPNumParams);  // the controls were redrawn
  // A load sends plain values to the editor: the last push is Mix as 50, not as the position 0.5.
  EXPECT_EQ(p.lastGuiNormalized, 0);
  EXPECT_EQ(p.lastGuiValue, 50.0);
  EXPECT_EQ(Save(), saved);
}

TEST_F(State, DamagedChunksAreReadAsFarAsTheyAreSound) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    float values[kTPNumParams];
    const char* name;
  };
  // Values are read in order until the bytes run out, and the rest take their defaults. Fractions
  // are kept, out-of-range values are clamped, and a non-finite value takes its default without
  // stopping the ones after it. A name with a zero byte reads as "abc", but all six bytes are
  // skipped, so the values start at byte 10. With an impossible length neither name nor values are
  // taken; 4 plus the largest length would overflow a 32-bit int.
  const std::vector<Case> cases = {
      {"short: two values", Chunk("ab", {-5.0, 2.0}), {-5, 2, 3, 1, 50}, "ab"},
      {"empty", {}, {0, 1, 3, 1, 50}, "keep"},
      {"length only", Chunk("", {}, 0), {0, 1, 3, 1, 50}, "keep"},
      {"zero length keeps the name", Chunk("", {1, 1, 1, 1, 1}), {1, 1, 1, 1, 1}, "keep"},
      {"name past the end", Chunk("abc", {}, 100), {0, 1, 3, 1, 50}, "keep"},
      {"zero byte in the name", Chunk(std::string("abc\0ef", 6), {1, 2, 3, 4, 5}), {1, 2, 3, 4, 5}, "abc"},
      {"out of range and fractions", Chunk("x", {-100.0, 9.0, 2.5, 5000.0, -1.0}), {-30, 3, 2.5, 1000, 0}, "x"},
      {"NaN and inf take defaults", Chunk("x", {kNaN, std::numeric_limits<double>::infinity(), 4, 2, 1}),
       {0, 1, 4, 2, 1}, "x"},
      {"negative name length", Chunk("", {1, 1, 1, 1, 1}, -8), {0, 1, 3, 1, 50}, "keep"},
      {"huge negative name length", Chunk("", {1}, std::numeric_limits<int32_t>::min()), {0, 1, 3, 1, 50}, "keep"},
      {"huge name length", Chunk("", {1}, std::numeric_limits<int32_t>::max()), {0, 1, 3, 1, 50}, "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 0.75 differs from each default, so a value left over from before the load can be told from
    // one that was reset.
    for (int i = 0; i < kTPNumParams; ++i) Set(i, 0.75f);  // not the defaults
    M().control(mH, kTPOpSetPresetName, 0, 0, "keep");
    // Damage is not an error: the load reports success in each of these cases, and only the
    // resulting values and name tell what was used.
    ASSERT_EQ(Load(c.bytes), kCompNoErr);
    for (int i = 0; i < kTPNumParams; ++i) EXPECT_EQ(Get(i), c.values[i]) << i;
    EXPECT_STREQ(Probe(mH).presetName, c.name);
  }
}

TEST_F(State, ForeignOrIncompleteStatesAreRefusedAndChangeNothing) {
  const std::vector<uint8_t> good = Chunk("new", {5, 2, 1, 1, 1});
  Set(kTPGain, -1.0f);
  // With the history emptied here, a size of 0 after the refusals proves that none of them ran the
  // handler.
  M().control(mH, kTPOpClearHistory, 0, 0, nullptr);
  EXPECT_EQ(Load(good, RUZ_FOURCC('a', 'u', 'm', 'u')), kCompErrInvalidPropertyValue);
  EXPECT_EQ(Load(good, RUZ_FOURCC('a', 'u', 'f', 'x'), RUZ_FOURCC('Z', 'O', 'r', 'u')), kCompErrInvalidPropertyValue);
  EXPECT_EQ(Load(good, RUZ_FOURCC('a', 'u', 'f', 'x'), RUZ_FOURCC('T', 's', 'P', 'l'), RUZ_FOURCC('R', 'A', 'V', 'u')),
            kCompErrInvalidPropertyValue);
  // The block starts with no data flag and no version, and is repaired step by step so that each
  // call fails for one remaining reason. Version 0 is never corrected, yet the last load succeeds,
  // so a differing version is no reason to refuse a state.
  RuzClassInfo info{0, RUZ_FOURCC('a', 'u', 'f', 'x'), RUZ_FOURCC('T', 's', 'P', 'l'), RUZ_FOURCC('R', 'z', 'T', 's'),
                    "", 0, good.data(), static_cast<int32_t>(good.size())};
  EXPECT_EQ(Call(mH, kCompSetStateSelect, {P(&info)}), kCompErrInvalidPropertyValue);  // no data entry
  info.hasData = 1;
  info.name = nullptr;
  EXPECT_EQ(Call(mH, kCompSetStateSelect, {P(&info)}), kCompErrInvalidPropertyValue);  // no name entry
  info.name = "whatever name, of any length";
  info.dataSize = -1;
  EXPECT_EQ(Call(mH, kCompSetStateSelect, {P(&info)}), kCompErrInvalidPropertyValue);
  info.dataSize = 10;
  info.data = nullptr;
  EXPECT_EQ(Call(mH, kCompSetStateSelect, {P(&info)}), kCompErrInvalidPropertyValue);
  EXPECT_EQ(Get(kTPGain), -1.0f);
  EXPECT_EQ(Probe(mH).historySize, 0);
  EXPECT_STREQ(Probe(mH).presetName, "default");

  // The same block with its last defect removed must load, which shows that the refusals came from
  // the fields tested above.
  info.data = good.data();
  info.dataSize = static_cast<int32_t>(good.size());
  EXPECT_EQ(Call(mH, kCompSetStateSelect, {P(&info)}), kCompNoErr);  // the name entry is not used
  EXPECT_EQ(Get(kTPGain), 5.0f);
  EXPECT_STREQ(Probe(mH).presetName, "new");
}

TEST_F(Entry, EditorAndHostNotifications) {
  struct Log { std::vector<std::vector<double>> events; };
  // The log is static because the listener stays registered until the instance closes, which may
  // be in TearDown after a failed assertion has left this body. It is cleared since a static keeps
  // its events when the test is repeated in one process.
  static Log log;
  log.events.clear();
  // The lambda captures nothing, so it converts to a plain function pointer, and the log travels
  // through ctx instead.
  RuzListenerProc listen = [](void* ctx, int32_t event, int32_t param, double value) {
    static_cast<Log*>(ctx)->events.push_back({double(event), double(param), value});
  };
  ASSERT_EQ(Call(mH, kCompAddListenerSelect, {reinterpret_cast<intptr_t>(listen), P(&log)}), kCompNoErr);
  // The counter covers the whole module, so only the difference after closing is meaningful.
  const int deleted = Probe(nullptr).graphicsDeleted;
  M().control(mH, kTPOpAttachGui, 0, 0, nullptr);
  TestPlugProbe p = Probe(mH);
  EXPECT_EQ(p.guiAttachedTo, 1);
  EXPECT_EQ(p.guiPushes, kTPNumParams);  // every value, as a position
  EXPECT_EQ(p.lastGuiIdx, kTPMix);
  EXPECT_EQ(p.lastGuiNormalized, 1);
  // Mix has the range 0 to 100 and shape 1, so its default of 50 sits at position 0.5. Attaching
  // sends positions, while the host path below sends plain values.
  EXPECT_DOUBLE_EQ(p.lastGuiValue, 0.5);

  ASSERT_EQ(Set(kTPMix, 150.0f), kCompNoErr);  // host path: the editor gets the clamped plain value
  p = Probe(mH);
  EXPECT_EQ(p.guiPushes, kTPNumParams + 1);
  EXPECT_EQ(p.lastGuiIdx, kTPMix);
  EXPECT_EQ(p.lastGuiNormalized, 0);
  EXPECT_EQ(p.lastGuiValue, 100.0);
  EXPECT_TRUE(log.events.empty());  // the host is not told of its own change

  M().control(mH, kTPOpBeginGesture, kTPMode, 0, nullptr);
  M().control(mH, kTPOpSetFromGui, kTPMode, 0.49, nullptr);  // 3 * 0.49 = 1.47 -> 1
  M().control(mH, kTPOpEndGesture, kTPMode, 0, nullptr);
  // The editor path rounds to a whole step, unlike host automation, which kept 2.7 for the same
  // parameter.
  EXPECT_EQ(Get(kTPMode), 1.0f);
  // The host hears the position the editor sent, 0.49, not the position 1/3 of the rounded value.
  // The change must lie between the begin and end of the gesture, and the vector comparison checks
  // that order.
  const std::vector<std::vector<double>> want = {
      {kRuzEventGestureBegin, kTPMode, 0.0}, {kRuzEventParamChanged, kTPMode, 0.49}, {kRuzEventGestureEnd, kTPMode, 0.0}};
  EXPECT_EQ(log.events, want);

  ASSERT_EQ(Call(mH, kCompCloseSelect), kCompNoErr);
  // TearDown would otherwise close the instance again. The probe after it takes no handle because
  // the instance is gone.
  mH = nullptr;
  EXPECT_EQ(Probe(nullptr).graphicsDeleted, deleted + 1);
}

TEST(EntryLifecycle, ExceptionInConstructionIsReportedAndLeaksNothing) {
  ASSERT_TRUE(M().handle);
  const int live = Probe(nullptr).liveInstances;
  // The switch is set without a handle because no instance exists yet. It works for one open only,
  // as the second open below must succeed.
  M().control(nullptr, kTPOpThrowOnNextOpen, 0, 0, nullptr);
  void* h = nullptr;
  EXPECT_EQ(Call(nullptr, kCompOpenSelect, {P(&h)}), kCompErrMemFull);
  // A failed open must not hand out a handle, since the caller would have nothing valid to close.
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(Probe(nullptr).liveInstances, live);
  ASSERT_EQ(Call(nullptr, kCompOpenSelect, {P(&h)}), kCompNoErr);  // the next open works
  EXPECT_EQ(Call(h, kCompCloseSelect), kCompNoErr);
}

TEST(EntryLifecycle, ManyThreadsOpenAndCloseAtOnce) {
  ASSERT_TRUE(M().handle);
  const TestPlugProbe before = Probe(nullptr);
  // Slowing the constructors down widens the time in which two of them could overlap, so missing
  // serialization is more likely to be counted.
  M().control(nullptr, kTPOpSlowConstruction, 0, 1, nullptr);
  constexpr int kThreads = 8, kEach = 12;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      // Each thread closes only handles it opened itself; failures is the only variable of this
      // test that the threads share, and it is atomic.
      std::vector<void*> open;
      for (int i = 0; i < kEach; ++i) {
        void* h = nullptr;
        if (Call(nullptr, kCompOpenSelect, {P(&h)}) != kCompNoErr || !h) {
          ++failures;
          continue;
        }
        float v = 1.0f;
        if (Call(h, kCompSetParameterSelect, {kTPGain, P(&v)}) != kCompNoErr) ++failures;
        open.push_back(h);
        // Closes in batches of three, at i = 2, 5, 8 and 11, so opens on one thread meet closes on
        // another.
        if (i % 3 == 2) {  // close some at once, keep others open a while
          for (void* o : open)
            if (Call(o, kCompCloseSelect) != kCompNoErr) ++failures;
          open.clear();
        }
      }
      // Without failures the batch at i = 11 leaves nothing here. If that open fails, the continue
      // skips the batch, and the handles still held are closed now.
      for (void* o : open)
        if (Call(o, kCompCloseSelect) != kCompNoErr) ++failures;
    });
  for (auto& t : threads) t.join();
  // The module outlives this test, so the switch must be turned off again for the tests after it.
  M().control(nullptr, kTPOpSlowConstruction, 0, 0, nullptr);
  const TestPlugProbe after = Probe(nullptr);
  EXPECT_EQ(failures.load(), 0);
  // Read after the joins, so the counts are final: 8 * 12 = 96 more constructions and no instance
  // left over.
  EXPECT_EQ(after.constructions, before.constructions + kThreads * kEach);
  EXPECT_EQ(after.overlappingConstructions, 0);
  EXPECT_EQ(after.liveInstances, before.liveInstances);
}

TEST_F(Entry, RenderRunsWhileAnotherThreadAutomates) {
  ASSERT_EQ(Call(mH, kCompSetMaxFramesSelect, {128}), kCompNoErr);
  ASSERT_EQ(Call(mH, kCompInitializeSelect), kCompNoErr);
  std::atomic<bool> stop{false};
  std::thread automation([&] {
    for (int i = 0; !stop.load(); ++i) {
      // Runs through -30 to 9, which is within the range of Gain, so each pass of the loop sets a
      // valid value. The state is read as well, so render competes with both a writer and a
      // reader.
      float v = static_cast<float>(i % 40 - 30);
      Call(mH, kCompSetParameterSelect, {kTPGain, P(&v)});
      RuzClassInfo info;
      Call(mH, kCompGetStateSelect, {P(&info)});
    }
  });
  RuzTransport tr{};
  ComponentResult failed = kCompNoErr;
  int block = 0;
  // Stops at the first failure without asserting, because an assertion would return while the
  // thread is still joinable, and destroying such a thread ends the process.
  for (; block < 2000 && failed == kCompNoErr; ++block) {
    tr.tempo = 60.0 + block % 100;
    failed = Render(2, 128, &tr);
  }
  // The automation thread stops before anything can end the test.
  stop = true;
  automation.join();
  // The loop has already stepped past the failing block, hence the minus one.
  ASSERT_EQ(failed, kCompNoErr) << "block " << block - 1;
  // The gain in force during the last block depends on timing, so only finite output can be
  // required, not an exact value.
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(std::isfinite(mOut[0][i]));
}

// A host that uninitializes and grows the block size while a mono render is
// still running: the render keeps the channels it took until it returns.
TEST_F(Entry, GrowingTheBlockSizeWhileAMonoRenderRunsIsSafe) {
  ASSERT_EQ(Call(mH, kCompSetChannelsSelect, {1, 1}), kCompNoErr);
  ASSERT_EQ(Call(mH, kCompSetMaxFramesSelect, {64}), kCompNoErr);
  ASSERT_EQ(Call(mH, kCompInitializeSelect), kCompNoErr);
  std::atomic<bool> stop{false};
  std::atomic<int> rendered{0}, unexpected{0};
  // The thread has its own buffers and argument block and shares just the instance and the atomics
  // with the main thread. It keeps rendering 64 frames, which stays within the limit because the
  // main thread only raises it.
  std::thread render([&] {
    std::vector<double> in(64, 0.5), out(64);
    const double* ins[1] = {in.data()};
    double* outs[1] = {out.data()};
    while (!stop.load()) {
      RuzRenderArgs args{1, 1, ins, outs, 64, nullptr};
      const ComponentResult r = Call(mH, kCompRenderSelect, {P(&args)});
      if (r == kCompNoErr) {
        ++rendered;
        // The output may be checked exactly: input 0.5 at the default gain of 0 dB stays 0.5.
        if (out[0] != 0.5) ++unexpected;  // gain 0 dB
      } else if (r != kCompErrUninitialized) {
        ++unexpected;
      }
    }
  });
  int refusedAt = 0;
  for (int frames = 65; frames <= 1064 && refusedAt == 0; ++frames) {
    // The order is that of a host: uninitialize, change the size, initialize. A failed step skips
    // the later ones and is recorded, not asserted, so that the render thread is still joined.
    if (Call(mH, kCompUninitializeSelect) != kCompNoErr || Call(mH, kCompSetMaxFramesSelect, {frames}) != kCompNoErr ||
        Call(mH, kCompInitializeSelect) != kCompNoErr)
      refusedAt = frames;
    // Let a render in between each growth.
    while (rendered.load() < frames - 64 && unexpected.load() == 0) std::this_thread::yield();
  }
  stop = true;
  render.join();
  EXPECT_EQ(refusedAt, 0);
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_GE(rendered.load(), 1000);
}

}  // namespace
