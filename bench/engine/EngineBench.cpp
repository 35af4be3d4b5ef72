// Cost per sample of each engine building block at 44100 and 192000 Hz.
// Compare against the plain copy loop of the same run: these machines are noisy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/CParamSmooth.h"
#include "engine/Filter.h"
#include "engine/MultiLFO.h"
#include "engine/VKRDelays.h"

namespace {

// Times single engine parts by pushing one fixed block of noise through them over and over. Each
// benchmark takes its sample rate, and where needed a mode or wave, from the registered arguments,
// prepares the part outside the timed loop, and accumulates or feeds back the output so that the
// work cannot be optimised away. After the loop perSample turns the total into time per sample.
// The sample rate of filters and oscillators and the smoother's scale are static members, so each
// benchmark sets them again before building its objects.
constexpr int kBlock = 4096;

// Built on first use from a fixed seed and then shared read-only, so each benchmark sees the same
// input on every run.
const std::vector<double>& noiseBlock() {
  static const std::vector<double> v = [] {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(-0.3, 0.3);
    std::vector<double> out(kBlock);
    for (double& x : out) x = u(rng);
    return out;
  }();
  return v;
}

// Time per sample of one component, shown in seconds with an SI prefix (n = ns).
void perSample(benchmark::State& state, int componentsPerSample = 1) {
  const double samples = static_cast<double>(kBlock) * componentsPerSample;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samples));
  state.counters["per_sample"] = benchmark::Counter(
      samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CopyReference(benchmark::State& state) {
  const std::vector<double>& in = noiseBlock();
  std::vector<double> out(kBlock);
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) out[n] = in[n];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  perSample(state);
}

// Line 1's longest line at the given rate, read near its far end at a
// slowly moving fractional distance, as the smoothed read distances move.
void BM_DelayWriteFracRead(benchmark::State& state) {
  const double sr = static_cast<double>(state.range(0));
  VKRDelays d;
  // Lengths scale with the rate to keep the same duration: 588000 samples at 44100 Hz become
  // 2560000 at 192000 Hz. A refused buffer skips the run.
  if (!d.init(588000.0 * sr / 44100.0)) { state.SkipWithError("no buffer"); return; }
  d.clear();
  const std::vector<double>& in = noiseBlock();
  std::vector<double> dist(kBlock);
  // Distances are computed ahead so that the sine's cost stays out of the timing. The 0.37 keeps
  // them off whole samples in general, giving the interpolator a real fraction.
  for (int n = 0; n < kBlock; ++n) dist[n] = 0.9 * d.mLength + 300.0 * std::sin(n * 0.001) + 0.37;
  // Writes mLength + 1 zeros, so the whole line has been passed through once, with reads
  // alongside, before timing starts.
  for (int n = 0; n <= d.mLength; ++n) { d.WriteBuf(0.0); d.ReadFracDelay(dist[0]); }
  double acc = 0.0;
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) {
      // Feeding back half of the last read makes each write depend on the read before it, as in a
      // delay with feedback; a gain below 1 keeps the signal from growing.
      d.WriteBuf(in[n] + 0.5 * acc);
      acc = d.ReadFracDelay(dist[n]);
    }
    benchmark::DoNotOptimize(acc);
  }
  perSample(state);
}

// Line 1's four lines written and read in one sample: independent
// interpolators overlap, so this is the cost per line inside the engine.
void BM_DelayFourLinesPerLine(benchmark::State& state) {
  const double sr = static_cast<double>(state.range(0));
  const double lengths[4] = {588000.0, 392000.0, 270000.0, 296000.0};
  VKRDelays d[4];
  for (int k = 0; k < 4; ++k) {
    if (!d[k].init(lengths[k] * sr / 44100.0)) { state.SkipWithError("no buffer"); return; }
    d[k].clear();
  }
  const std::vector<double>& in = noiseBlock();
  std::vector<double> dist(kBlock);
  // Taken from d[2], the shortest of the four, so the same distances, shrunk further by 0.9 to 0.7
  // below, also fit the longer lines.
  for (int n = 0; n < kBlock; ++n) dist[n] = 0.4 * d[2].mLength + 300.0 * std::sin(n * 0.001) + 0.37;
  double r[4] = {};
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) {
      const double x = in[n];
      // The four writes use the previous sample's reads and form one ring: 0 feeds 2, 2 feeds 1, 1
      // feeds 3 and 3 feeds 0. One trip round scales by 0.5^4, or 0.0625.
      d[0].WriteBuf(x + 0.5 * r[3]);
      d[1].WriteBuf(x + 0.5 * r[2]);
      d[2].WriteBuf(0.5 * r[0]);
      d[3].WriteBuf(0.5 * r[1]);
      r[0] = d[0].ReadFracDelay(dist[n]);
      r[1] = d[1].ReadFracDelay(dist[n] * 0.9);
      r[2] = d[2].ReadFracDelay(dist[n] * 0.8);
      r[3] = d[3].ReadFracDelay(dist[n] * 0.7);
    }
    benchmark::DoNotOptimize(r);
  }
  perSample(state, 4);
}

void BM_DelayWriteIntRead(benchmark::State& state) {
  const double sr = static_cast<double>(state.range(0));
  VKRDelays d;
  if (!d.init(588000.0 * sr / 44100.0)) { state.SkipWithError("no buffer"); return; }
  d.clear();
  d.mValidGain = 1.0;
  const std::vector<double>& in = noiseBlock();
  const double dist = 0.5 * d.mLength + 0.5;
  double acc = 0.0;
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) {
      d.WriteBuf(in[n]);
      acc += d.ReadIntDelay(dist);
    }
    benchmark::DoNotOptimize(acc);
  }
  perSample(state);
}

void BM_SmootherStep(benchmark::State& state) {
  // A static shared by all smoothers, hence set before this one is built and configured. It is 1
  // at 44100 Hz and about 0.23 at 192000 Hz.
  CParamSmooth::ParamSmoothSRscale = 44100.0 / static_cast<double>(state.range(0));
  CParamSmooth s;
  s.setTime(4410.0);
  const std::vector<double>& in = noiseBlock();
  double acc = 0.0;
  for (auto _ : state) {
    // The target changes with every sample, between 999.7 and 1000.3, so the smoother keeps moving
    // and is not timed at rest.
    for (int n = 0; n < kBlock; ++n) acc += s.step(in[n] + 1000.0);
    benchmark::DoNotOptimize(acc);
  }
  perSample(state);
}

// Resonant setting inside a feedback loop, cutoff moved at every control tick.
void BM_FilterProcess(benchmark::State& state) {
  Filter::mSampleRate = static_cast<double>(state.range(0));
  Filter f;
  f.mMode = static_cast<int>(state.range(1));
  f.clear();
  if (f.mMode >= 2) f.setRes(0.6, 0.7);
  f.mCFHP = f.CalcCF(0.05);
  // Both coefficients are worked out beforehand, so the loop pays for switching the cutoff but not
  // for CalcCF.
  const double cf[2] = {f.CalcCF(0.45), f.CalcCF(0.55)};
  const std::vector<double>& in = noiseBlock();
  double acc = 0.0;
  int tick = 0;
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) {
      // True at n = 0 too, so mCF is set before the first sample is processed. A block of 4096
      // holds 32 such ticks.
      if (n % 129 == 0) f.mCF = cf[++tick & 1];
      acc += f.process(in[n]);
    }
    benchmark::DoNotOptimize(acc);
  }
  perSample(state);
}

// Left and right filters of one position, as the engine runs them: the two
// channels overlap, so this is the cost per filter inside the engine.
void BM_FilterStereoPerFilter(benchmark::State& state) {
  Filter::mSampleRate = static_cast<double>(state.range(0));
  Filter f[2];
  for (Filter& x : f) {
    x.mMode = static_cast<int>(state.range(1));
    x.clear();
    if (x.mMode >= 2) x.setRes(0.6, 0.7);
    x.mCFHP = x.CalcCF(0.05);
  }
  const double cf[2] = {f[0].CalcCF(0.45), f[0].CalcCF(0.55)};
  const std::vector<double>& in = noiseBlock();
  double accL = 0.0, accR = 0.0;
  int tick = 0;
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) {
      if (n % 129 == 0) {
        ++tick;
        // The sides get opposite cutoffs, and the right one reads the block backwards, so the two
        // filters never do identical work.
        f[0].mCF = cf[tick & 1];
        f[1].mCF = cf[(tick + 1) & 1];
      }
      accL += f[0].process(in[n]);
      accR += f[1].process(in[kBlock - 1 - n]);
    }
    benchmark::DoNotOptimize(accL);
    benchmark::DoNotOptimize(accR);
  }
  perSample(state, 2);
}

// A decayed tail: silence long after an impulse (denormal traps show here).
void BM_FilterSilentTail(benchmark::State& state) {
  Filter::mSampleRate = static_cast<double>(state.range(0));
  Filter f;
  f.mMode = static_cast<int>(state.range(1));
  f.clear();
  f.mOutsideLoop = true;
  if (f.mMode >= 2) f.setRes(1.0, 0.0);
  f.mCF = f.CalcCF(0.3);
  f.mCFHP = f.CalcCF(0.5);
  f.process(1.0);
  // Two million zeros are about 45 s at 44100 Hz and 10 s at 192000 Hz; they run untimed, so the
  // loop below sees only the far end of the decay.
  for (int n = 0; n < 2000000; ++n) f.process(0.0);
  double acc = 0.0;
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) acc += f.process(0.0);
    benchmark::DoNotOptimize(acc);
  }
  perSample(state);
}

void BM_LFONextSample(benchmark::State& state) {
  MultiLFO::mSampleRate = static_cast<double>(state.range(0));
  MultiLFO l;
  l.mShape = static_cast<int>(state.range(1));
  l.setPol(0);
  l.setRate(2.5);
  double acc = 0.0;
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) {
      l.nextSample();
      acc += l.mOutA;
    }
    benchmark::DoNotOptimize(acc);
  }
  perSample(state);
}

void rates(benchmark::internal::Benchmark* b) {
  b->ArgName("sr")->Arg(44100)->Arg(192000);
}
// Registers each mode from 0 to count - 1 at both rates, so a count of 7 gives 14 runs. The order
// within Args must match range(0) and range(1) in the benchmarks.
void ratesAndModes(benchmark::internal::Benchmark* b, int count) {
  b->ArgNames({"sr", "mode"});
  for (int sr : {44100, 192000})
    for (int m = 0; m < count; ++m) b->Args({sr, m});
}

}  // namespace

BENCHMARK(BM_CopyReference);
BENCHMARK(BM_DelayWriteFracRead)->Apply(rates);
BENCHMARK(BM_DelayFourLinesPerLine)->Apply(rates);
BENCHMARK(BM_DelayWriteIntRead)->Apply(rates);
BENCHMARK(BM_SmootherStep)->Apply(rates);
BENCHMARK(BM_FilterProcess)->Apply([](auto* b) { ratesAndModes(b, 7); });
BENCHMARK(BM_FilterStereoPerFilter)->Apply([](auto* b) { ratesAndModes(b, 7); });
BENCHMARK(BM_FilterSilentTail)->Apply([](auto* b) { ratesAndModes(b, 7); });
// Apply passes nothing but the benchmark, so a lambda supplies the count. The second ArgNames call
// replaces the names set inside ratesAndModes, and must therefore come after it.
BENCHMARK(BM_LFONextSample)->Apply([](auto* b) {
  ratesAndModes(b, 5);
  b->ArgNames({"sr", "wave"});
});

BENCHMARK_MAIN();
