// The host state chunk through the dispatcher's get and set state calls: the
// layout of a fresh instance, a round trip that gives back the same bytes and
// the same sound, and every kind of damaged chunk a host might hand back.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "plugin/Params.h"
#include "tests/plugin/PlugHarness.h"

using namespace ruztest;

namespace {

using Bytes = std::vector<uint8_t>;

double ReadDouble(const Bytes& b, size_t at) {
  double v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}
void WriteDouble(Bytes& b, size_t at, double v) { std::memcpy(b.data() + at, &v, sizeof v); }
void WriteLength(Bytes& b, int32_t L) { std::memcpy(b.data(), &L, sizeof L); }

Bytes Chunk(const std::string& name, const std::vector<double>& values) {
  Bytes b(4 + name.size() + 8 * values.size());
  WriteLength(b, static_cast<int32_t>(name.size()));
  std::memcpy(b.data() + 4, name.data(), name.size());
  for (size_t i = 0; i < values.size(); ++i) WriteDouble(b, 4 + name.size() + 8 * i, values[i]);
  return b;
}

// Values away from the defaults, the extremes of several ranges among them.
// Decays first: a resonance takes the decay of the moment it is computed.
const std::vector<std::pair<int, double>> kNonDefault = {
    {kDecay, 83}, {kDecay2, 41}, {kGain, 12}, {kFilter1P1, 12.5}, {kFilter1P2, 100}, {kLFOrate, 1000},
    {kLFOdep, 100}, {kMix, 71}, {kSize, 100}, {kFilter1RoutePU, 1}, {kFilter1ModePU, 6}, {kTimeModePU, 5},
    {kOutSwapPU, 1}, {kTimeLFOModePU, 3}, {kFilter2P1, 77}, {kFilter2P2, 33}, {kPanLFOrate, 20},
    {kPanLFOdep, 64}, {kSize2, 10}, {kTimeLFOtargetPU, 4}, {kPanLFOtargetPU, 3}, {kQV2InputPU, 4},
    {kLevel1, 87}, {kLevel2, 100}, {kPanLFOModePU, 0}, {kSizeSyncPU, 4}, {kSplitGain, 1}, {kGain2, -30},
    {kFilterLFOrate, 0.5}, {kFilterLFOdep, 12}, {kFilterLFOModePU, 4}, {kFilterLFOtargetPU, 6},
    {kFilter1Spread, -100}, {kFilter2Spread, 37.5}, {kFilter2RoutePU, 2}, {kFilter2ModePU, 4}, {kLatency, 1},
    {kPan1, 100}, {kPan2, -100}, {kTimeLFOpol, 2}, {kPanLFOoffpol, 3}, {kFilterLFOoffpol, 1},
    {kPanLFOsyncPU, 2}, {kPanLFOsyncScale, 6}, {kFilterLFOsyncPU, 3}, {kFilterLFOsyncScale, 1},
    {kAmpLFOrate, 3}, {kAmpLFOdep, 55}, {kAmpLFOModePU, 2}, {kAmpLFOtargetPU, 7}, {kAmpLFOpol, 1},
    {kAmpLFOsyncPU, 1}, {kAmpLFOsyncScale, 7}};

void SetNonDefault(Plug& p) {
  for (const auto& [idx, v] : kNonDefault) ASSERT_EQ(p.Set(idx, v), kCompNoErr) << idx;
}

std::vector<double> Values(RUZERUvodo& p) {
  std::vector<double> v(kNumParams);
  for (int i = 0; i < kNumParams; ++i)
    if (const IParam* param = p.GetParam(i)) v[i] = param->Value();
  return v;
}

// What the values become after a restore from chunk b whose values start at
// pos: those the chunk holds whole, clamped to their ranges, a non-finite one
// or one past the end the default.
std::vector<double> ExpectedValues(RUZERUvodo& p, const Bytes& b, long long pos) {
  std::vector<double> v(kNumParams);
  for (int i = 0; i < kNumParams; ++i) {
    const IParam* param = p.GetParam(i);
    const long long at = pos + 8LL * i;
    double x = param->GetDefault();
    if (pos >= 0 && at + 8 <= static_cast<long long>(b.size())) {
      const double raw = ReadDouble(b, static_cast<size_t>(at));
      if (std::isfinite(raw)) x = std::fmin(std::fmax(raw, param->GetMin()), param->GetMax());
    }
    v[i] = x;
  }
  return v;
}

void ExpectUsable(Plug& p) {
  const Stereo out = p.Render(Noise(8192, 0.5, 3), 512);
  EXPECT_TRUE(AllFinite(out.l) && AllFinite(out.r));
  EXPECT_LE(MaxAbs(out), 1.0);
  // The engine follows the restored values.
  EXPECT_NEAR(p->mGain, std::exp(0.1151292546497 * p->GetParam(kGain)->Value()), 1e-12);
  EXPECT_EQ(p->mTimeMode, static_cast<int>(p->GetParam(kTimeModePU)->Value()));
  EXPECT_NEAR(p->mDecay1, std::sqrt(0.00999 * p->GetParam(kDecay)->Value()) + 0.0005, 1e-12);
}

}  // namespace

// A fresh instance saves 475 bytes: the name "default" with its length, then
// the 58 defaults as doubles in index order.
TEST(StateChunk, FreshInstanceLayout) {
  Plug p;
  RuzClassInfo info{};
  ASSERT_EQ(p.Call(kCompGetStateSelect, {reinterpret_cast<intptr_t>(&info)}), kCompNoErr);
  EXPECT_EQ(info.version, 0x00030001);
  EXPECT_EQ(info.type, RUZ_FOURCC('a', 'u', 'f', 'x'));
  EXPECT_EQ(info.subtype, RUZ_FOURCC('Z', 'O', 'r', 'u'));
  EXPECT_EQ(info.manufacturer, RUZ_FOURCC('R', 'A', 'V', 'u'));
  EXPECT_STREQ(info.name, "");
  ASSERT_TRUE(info.hasData);
  const Bytes b(info.data, info.data + info.dataSize);
  ASSERT_EQ(b.size(), 475u);
  EXPECT_EQ(b[0], 7);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[3], 0);
  EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 11), "default");
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(ReadDouble(b, 11 + 8 * i), p->GetParam(i)->GetDefault()) << i;
  EXPECT_EQ(ReadDouble(b, 195), 100.0);  // QV1-Level
  EXPECT_EQ(ReadDouble(b, 11), 0.0);     // Gain
  EXPECT_EQ(ReadDouble(b, 467), 0.0);    // A-LFO Sync Mode
}

// Save a non-default state, restore it into a fresh instance: the same bytes
// come back, and the same input gives the same output sample for sample.
TEST(StateChunk, RoundTripGivesTheSameBytesAndTheSameSound) {
  Plug a;
  SetNonDefault(a);
  a->mPresetName.Set("Hall \xC3\xA9 2");
  const Bytes saved = a.GetState();
  ASSERT_EQ(saved.size(), 468u + std::strlen("Hall \xC3\xA9 2"));

  Plug b;
  b.Set(kDecay, 3);  // a value the restore must replace
  ASSERT_EQ(b.SetState(saved), kCompNoErr);
  EXPECT_EQ(b.GetState(), saved);
  EXPECT_STREQ(b->mPresetName.Get(), "Hall \xC3\xA9 2");
  EXPECT_EQ(Values(*b), Values(*a));

  const Stereo in = Noise(44100 * 3, 0.5, 12);
  const Stereo outA = a.Render(in, 512), outB = b.Render(in, 512);
  EXPECT_GT(MaxAbs(outA.l, 44100), 0.01);
  size_t firstDiff = in.size();
  for (size_t i = 0; i < in.size() && firstDiff == in.size(); ++i)
    if (outA.l[i] != outB.l[i] || outA.r[i] != outB.r[i]) firstDiff = i;
  EXPECT_EQ(firstDiff, in.size()) << "first differing sample";

  // Restoring over a running instance brings it to the same values again.
  Plug c;
  c.Render(in, 512);
  ASSERT_EQ(c.SetState(saved), kCompNoErr);
  EXPECT_EQ(c.GetState(), saved);
  ExpectUsable(c);
}

// Damaged chunks: each has a defined outcome, never a read outside the chunk,
// and leaves a usable instance.
TEST(StateChunk, DamagedChunksHaveDefinedOutcomes) {
  Plug source;
  SetNonDefault(source);
  source->mPresetName.Set("abc");
  const Bytes good = source.GetState();
  ASSERT_EQ(good.size(), 471u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double snan = std::numeric_limits<double>::signaling_NaN();

  struct Case {
    std::string what;
    std::function<Bytes()> make;
    ComponentResult result;
    std::string name;    // the name afterwards ("keep": unchanged)
    long long valuePos;  // where the values are read from (-1: none)
    bool hasData = true;
    bool otherComponent = false;
  };
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<long>(n)); };
  auto withLength = [&](int32_t L) {
    Bytes b = good;
    WriteLength(b, L);
    return b;
  };
  auto withValues = [&](std::vector<std::pair<int, double>> values) {
    Bytes b = good;
    for (const auto& [idx, v] : values) WriteDouble(b, 7 + 8 * idx, v);
    return b;
  };
  const std::vector<Case> cases = {
      {"empty data", [] { return Bytes(); }, kCompNoErr, "keep", -1},
      {"shorter than the length field", [&] { return cut(3); }, kCompNoErr, "keep", -1},
      {"the length field alone", [&] { return cut(4); }, kCompNoErr, "keep", -1},
      {"cut inside the name", [&] { return cut(6); }, kCompNoErr, "keep", -1},
      {"name and no values", [&] { return cut(7); }, kCompNoErr, "abc", 7},
      {"cut after ten values", [&] { return cut(7 + 80); }, kCompNoErr, "abc", 7},
      {"cut inside the eleventh value", [&] { return cut(7 + 85); }, kCompNoErr, "abc", 7},
      {"one byte short", [&] { return cut(470); }, kCompNoErr, "abc", 7},
      {"extra bytes after the values",
       [&] {
         Bytes b = good;
         b.insert(b.end(), 100, 0xEE);
         return b;
       },
       kCompNoErr, "abc", 7},
      {"name length 0",
       [&] { return Chunk("", std::vector<double>(Values(*source))); }, kCompNoErr, "keep", 4},
      {"name length -1: values one byte early", [&] { return withLength(-1); }, kCompNoErr, "keep", 3},
      {"name length -4: values over the length field", [&] { return withLength(-4); }, kCompNoErr, "keep", 0},
      {"name length -100", [&] { return withLength(-100); }, kCompNoErr, "keep", -1},
      {"name length INT_MIN", [&] { return withLength(INT_MIN); }, kCompNoErr, "keep", -1},
      {"name length 0x7fffffff", [&] { return withLength(0x7fffffff); }, kCompNoErr, "keep", -1},
      {"name length past the end", [&] { return withLength(1000); }, kCompNoErr, "keep", -1},
      {"name length just below INT_MAX", [&] { return withLength(0x7ffffff0); }, kCompNoErr,
       "keep", -1},
      {"non-finite values take their defaults",
       [&] { return withValues({{kGain, nan}, {kDecay, inf}, {kMix, -inf}, {kSize, snan}, {kAmpLFOsyncPU, nan}}); },
       kCompNoErr, "abc", 7},
      {"values out of range are clamped",
       [&] { return withValues({{kTimeModePU, 9}, {kGain, -100}, {kLFOrate, 1e300}, {kSize, 0}, {kPan1, -1e9}}); },
       kCompNoErr, "abc", 7},
      {"a fractional enum stays fractional", [&] { return withValues({{kTimeModePU, 2.7}}); }, kCompNoErr, "abc", 7},
      {"a zero byte inside the name",
       [&] { return Chunk(std::string("abc\0efg", 7), std::vector<double>(Values(*source))); }, kCompNoErr, "abc",
       11},
      {"a zero byte first in the name",
       [&] { return Chunk(std::string("\0bcd", 4), std::vector<double>(Values(*source))); }, kCompNoErr, "", 8},
      {"no data entry", [&] { return good; }, kCompErrInvalidPropertyValue, "keep", -2, false},
      {"another component's state", [&] { return good; }, kCompErrInvalidPropertyValue, "keep", -2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug p;
    p.SetAll({{kDecay, 3}, {kTimeModePU, 3}, {kLevel1, 20}});
    p->mPresetName.Set("keep");
    p.Render(Noise(4096, 0.5, 1), 512);
    const std::vector<double> before = Values(*p);
    const Bytes b = c.make();

    ComponentResult r;
    if (c.otherComponent) {
      RuzClassInfo info{};
      info.type = RUZ_FOURCC('a', 'u', 'f', 'x');
      info.subtype = RUZ_FOURCC('X', 'X', 'X', 'X');
      info.manufacturer = kRUZERUvodoMfrID;
      info.name = "";
      info.hasData = 1;
      info.data = b.data();
      info.dataSize = static_cast<int32_t>(b.size());
      r = p.Call(kCompSetStateSelect, {reinterpret_cast<intptr_t>(&info)});
    } else {
      r = p.SetState(b, c.hasData);
    }
    EXPECT_EQ(r, c.result);
    EXPECT_STREQ(p->mPresetName.Get(), c.name == "keep" ? "keep" : c.name.c_str());
    if (c.valuePos == -2) {
      EXPECT_EQ(Values(*p), before) << "a refused state changes nothing";
    } else {
      const std::vector<double> expected = ExpectedValues(*p, b, c.valuePos);
      const std::vector<double> got = Values(*p);
      for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(got[i], expected[i]) << "parameter " << i;
    }
    ExpectUsable(p);
  }
  // The fractional enum is read as its whole part.
  Plug p;
  ASSERT_EQ(p.SetState([&] {
    Bytes b = good;
    WriteDouble(b, 7 + 8 * kTimeModePU, 2.7);
    return b;
  }()), kCompNoErr);
  EXPECT_EQ(p->GetParam(kTimeModePU)->Value(), 2.7);
  EXPECT_EQ(p->mTimeMode, 2);
}

// The state calls reached directly, as the framework's container calls them.
TEST(StateChunk, SerializeAndUnserializeDirectly) {
  Plug p;
  SetNonDefault(p);
  ByteChunk chunk;
  ASSERT_TRUE(p->SerializeState(&chunk));
  EXPECT_EQ(chunk.Size(), 475);
  Plug q;
  EXPECT_EQ(q->UnserializeState(&chunk, 0), 475);
  EXPECT_EQ(Values(*q), Values(*p));
  EXPECT_TRUE(q->CompareState(chunk.GetBytes(), 0));
  // A start position inside the chunk, or past its end.
  ByteChunk padded;
  const int32_t junk = 0x12345678;
  padded.Put(&junk);
  padded.PutChunk(&chunk);
  Plug r;
  EXPECT_EQ(r->UnserializeState(&padded, 4), 479);
  EXPECT_EQ(Values(*r), Values(*p));
  EXPECT_EQ(r->UnserializeState(&padded, padded.Size() + 10), -1);
  EXPECT_EQ(r->UnserializeState(&padded, -5), -1);
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(r->GetParam(i)->Value(), r->GetParam(i)->GetDefault()) << i;
}
