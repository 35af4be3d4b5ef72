/*
 * Drives one plug-in instance for the tests and supplies the signals and checks they use.
 * Parameter, rate and state calls are packed into a ComponentParameters record and go through the
 * component entry, while RenderBlock hands audio to the instance directly. The transport set last
 * is kept in the harness and handed over again before each block. The free functions build
 * repeatable input and scan output, treating NaN as a failure rather than letting a comparison
 * hide it.
 */
#include "tests/plugin/PlugHarness.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/graphics/IGraphics.h"
#include "tests/support/AppSupport.h"

namespace ruztest {

void UseTemporaryAppSupport() { UsePrivateAppSupport("ruz-plugin-tests"); }

ComponentResult CallEntry(void* storage, int32_t what, std::initializer_list<intptr_t> args) {
  ComponentParameters p{};
  p.what = what;
  p.paramSize = static_cast<int32_t>(args.size());
  int k = 0;
  for (intptr_t a : args) p.params[k++] = a;
  return IPlugAU::IPlugAUEntry(&p, storage);
}

Plug::Plug(double sampleRate) {
  UseTemporaryAppSupport();
  // The editor's loader looks beside the program for the bitmaps; point it at the generated ones.
  IGraphics::SetDefaultResourcePath(RUZ_EDITOR_IMG_DIR);
  IPlugInstanceInfo info;
  info.mBundleID = kRUZERUvodoBundleID;
  info.mCocoaViewFactoryClassName = "RUZERUvodo_View";
  mPlug = std::make_unique<RUZERUvodo>(info);
  // As a host does before it initializes: the most frames per render call.
  Call(kCompSetMaxFramesSelect, {4096});
  if (sampleRate != 44100.0) SetSampleRate(sampleRate);
}

Plug::~Plug() = default;

ComponentResult Plug::Call(int32_t what, std::initializer_list<intptr_t> args) {
  ComponentParameters p{};
  p.what = what;
  int n = 0;
  for (intptr_t a : args) p.params[n++] = a;
  p.paramSize = n;
  // The entry takes an untyped pointer, so the cast to IPlugAU* must come first: the base part
  // need not share the derived object's address.
  return IPlugAU::IPlugAUEntry(&p, static_cast<IPlugAU*>(mPlug.get()));
}

ComponentResult Plug::Set(int idx, double value) {
  // Passed by address, so the float has to live until Call returns. The narrowing is real: 0.1
  // arrives slightly above 0.1.
  const float v = static_cast<float>(value);
  return Call(kCompSetParameterSelect, {idx, reinterpret_cast<intptr_t>(&v)});
}

void Plug::SetAll(std::initializer_list<std::pair<int, double>> values) {
  // Applied in list order, which matters where one parameter's handler reads another's value;
  // results are dropped.
  for (const auto& [idx, v] : values) Set(idx, v);
}

ComponentResult Plug::SetSampleRate(double sr) {
  return Call(kCompSetSampleRateSelect, {reinterpret_cast<intptr_t>(&sr)});
}

std::vector<uint8_t> Plug::GetState() {
  RuzClassInfo info{};
  // A failed call and a state without data both come back as an empty vector.
  if (Call(kCompGetStateSelect, {reinterpret_cast<intptr_t>(&info)}) != kCompNoErr || !info.hasData) return {};
  return std::vector<uint8_t>(info.data, info.data + info.dataSize);
}

ComponentResult Plug::SetState(const std::vector<uint8_t>& data, bool hasData) {
  RuzClassInfo info{};
  info.version = kRUZERUvodoVersion;
  info.type = RUZ_FOURCC('a', 'u', 'f', 'x');
  info.subtype = kRUZERUvodoUniqueID;
  info.manufacturer = kRUZERUvodoMfrID;
  info.name = "";
  info.hasData = hasData;
  info.data = data.empty() ? nullptr : data.data();
  info.dataSize = static_cast<int32_t>(data.size());
  return Call(kCompSetStateSelect, {reinterpret_cast<intptr_t>(&info)});
}

void Plug::SetTransport(double tempo, double ppq, bool playing) {
  // The position stays as set: rendering several blocks does not advance ppqPos here, so a moving
  // transport needs a new call per block.
  mTransport = RuzTransport{};
  mTransport.tempo = tempo;
  mTransport.ppqPos = ppq;
  mTransport.samplePos = 0.0;
  mTransport.numerator = 4;
  mTransport.denominator = 4;
  mTransport.playing = playing ? 1 : 0;
  mHasTransport = true;
}

void Plug::ClearTransport() { mHasTransport = false; }

void Plug::RenderBlock(const double* inL, const double* inR, double* outL, double* outR, int n) {
  mPlug->SetHostTransport(mHasTransport ? &mTransport : nullptr);
  double* in[2] = {const_cast<double*>(inL), const_cast<double*>(inR)};
  double* out[2] = {outL, outR};
  mPlug->ProcessDoubleReplacing(in, out, n);
}

Stereo Plug::Render(const Stereo& in, int block) {
  Stereo out(in.size());
  // The last block may be shorter: 1000 frames at 512 render as 512, then 488. block must be
  // positive, or pos never reaches the end.
  for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(block)) {
    const int n = static_cast<int>(std::min(static_cast<size_t>(block), in.size() - pos));
    RenderBlock(in.l.data() + pos, in.r.data() + pos, out.l.data() + pos, out.r.data() + pos, n);
  }
  return out;
}

Stereo Plug::Silence(size_t n, int block) { return Render(Stereo(n), block); }

Stereo Noise(size_t n, double amp, uint32_t seed) {
  Stereo s(n);
  // The seed alters only the low 32 bits, so the state is never zero, a value the xorshift steps
  // could not leave.
  uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The top 53 bits fit a double exactly; scaling by 2^-53 gives 0 up to but not including 1,
    // then -1 up to 1.
    return static_cast<double>(x >> 11) * (1.0 / 9007199254740992.0) * 2.0 - 1.0;
  };
  for (size_t i = 0; i < n; ++i) {
    s.l[i] = amp * next();
    s.r[i] = amp * next();
  }
  return s;
}

Stereo Impulse(size_t n, size_t at, double vL, double vR) {
  Stereo s(n);
  s.l[at] = vL;
  s.r[at] = vR;
  return s;
}

long FirstAbove(const std::vector<double>& x, double threshold, size_t from) {
  // The negated comparison makes a NaN count as above the threshold.
  for (size_t i = from; i < x.size(); ++i)
    if (!(std::fabs(x[i]) <= threshold)) return static_cast<long>(i);
  return -1;
}

double MaxAbs(const std::vector<double>& x, size_t from, size_t to) {
  double m = 0.0;
  for (size_t i = from; i < x.size() && i < to; ++i) {
    const double a = std::fabs(x[i]);
    // Without this a NaN would be skipped, since a > m is false for it.
    if (std::isnan(a)) return a;
    if (a > m) m = a;
  }
  return m;
}

double MaxAbs(const Stereo& x, size_t from) {
  const double l = MaxAbs(x.l, from), r = MaxAbs(x.r, from);
  // A NaN on the right needs no test of its own: l > r is then false and r is returned.
  return std::isnan(l) || l > r ? l : r;
}

bool FilterTailsStayNormal(const RUZERUvodo& p, double seconds) {
  auto subnormal = [](double v) { return v != 0.0 && std::fabs(v) < DBL_MIN; };
  const int n = static_cast<int>(seconds * p.mCurrentSampleRate.load());
  for (const Filter& configured : p.mFilters) {
    // Working on a copy leaves the plug-in's own filter state untouched; clear() then drops the
    // signal already in the copy.
    Filter f = configured;
    f.clear();
    f.process(1.0);
    for (int i = 0; i < n; ++i) {
      if (subnormal(f.process(0.0))) return false;
      for (double v : {f.mLPState[0], f.mLPState[1], f.mLPState[2], f.mHPState[0], f.mHPState[1], f.mHPState[2],
                       f.mS1[0], f.mS1[1], f.mS2[0], f.mS2[1]})
        if (subnormal(v)) return false;
    }
  }
  return true;
}

bool AllFinite(const std::vector<double>& x) {
  for (double v : x)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace ruztest
