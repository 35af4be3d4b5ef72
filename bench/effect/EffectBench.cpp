// The whole effect as a host runs it: the bundle opened through its
// registration and entry, stereo blocks rendered with a playing transport,
// on 60 s of noise bursts over a sine sweep. Reports the real-time factor
// (audio seconds per CPU second of the rendering thread) and ns per stereo
// frame at three sample rates and three block sizes, for the default
// settings and a heavy setting, against a plain stereo copy loop measured in
// the same run; the memory of one instance; and many instances side by side
// on their own threads. The reference engine (the sample-by-sample one the
// plug-in's engine is compared with, in a bundle of its own) runs the same
// passes in the same run, for the speed-up. A summary table follows Google
// Benchmark's output; with --benchmark_repetitions=N it shows medians.
//
//   RUZERUVODO_BUNDLE=path/to/RUZERUvodo.component
//   RUZERUVODO_REFERENCE_BUNDLE=path/to/RUZERUvodoReference.component ruz_bench_effect [benchmark flags]
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/Bundle.h"
#include "host/HostError.h"
#include "host/Instance.h"
#include "host/Params.h"

namespace {

// Runs registered Google Benchmark passes over the same synthetic material and prints a closing
// table. Main loads the plug-in bundle and, if it opens, the reference one, then registers every
// combination to run. RunPass makes the material second by second and times a render callback,
// which is either a copy loop or a Renderer feeding a hosted instance. Report turns CPU seconds
// into figures and files them under a text key in gResults; the memory and parallel runs fill
// gMemory and gParallel. PrintSummary looks the figures up by the same keys, so it has to run
// after the benchmarks, and keys must be spelled alike on both sides.
constexpr double kSeconds = 60.0;
constexpr double kTempo = 120.0;
constexpr int kRates[] = {44100, 96000, 192000};
constexpr int kBlocks[] = {32, 512, 4096};
// Delay buffer lengths of the eight lines at 44100 Hz; each scales with the rate.
constexpr double kBufferLengths[] = {588000, 392000, 270000, 296000, 128000, 66000, 45000, 50000};

// Borrowed pointers to bundles owned by main, set before registration and cleared before the
// bundles are destroyed. gReferenceBundle stays null when the reference cannot be opened, so
// reference runs are registered only after checking it.
host::Bundle* gBundle = nullptr;
host::Bundle* gReferenceBundle = nullptr;

// The name doubles as part of the result key, and PrintSummary looks for the literal texts
// "default" and "heavy"; renaming a setting here without changing them there drops its rows from
// the table.
struct Setting {
  const char* name;
  std::vector<std::pair<const char*, const char*>> values;  // parameter name, value
};

// An empty list means that no parameter is touched, so OpenInstance does not even build the
// parameter table. Both settings have static storage because the registered benchmarks keep their
// addresses until they run.
const Setting kDefault = {"default", {}};
// Both lines, filters in the feedback, all four oscillators modulating.
const Setting kHeavy = {"heavy",
                        {{"QV2 Input", "QV1/ST+IN"},
                         {"QV2-Level", "100"},
                         {"Filter1 Route", "FEEDBACK"},
                         {"Filter2 Route", "FEEDBACK"},
                         {"Filter1 Mode", "24db LP"},
                         {"Filter2 Mode", "24db LP"},
                         {"F1 P2", "60"},
                         {"F2 P2", "60"},
                         {"T-LFO Targets", "QV 1+2"},
                         {"P-LFO Targets", "QV 1+2"},
                         {"F-LFO Targets", "QV 1+2"},
                         {"A-LFO Targets", "QV 1+2 OUT"},
                         {"T-Mod Depth", "60"},
                         {"P-Mod Depth", "60"},
                         {"F-Mod Depth", "60"},
                         {"A-Mod Depth", "60"},
                         {"Time Mode", "DELAY I"},
                         {"Size Sync", "1/4"}}};

// Counts CPU time of the calling thread alone: time spent waiting or preempted is left out, and so
// is work done on other threads. Both readings of a difference must therefore come from the same
// thread.
double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// The steady clock's epoch is arbitrary, so only differences mean anything. Unlike the CPU clock
// above, its readings can be compared across threads, which BM_Parallel relies on.
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A stateless mix of the index, using unsigned arithmetic that wraps by definition. The same n
// gives the same bits on each run, so no generator state has to be carried between blocks.
uint64_t Hash(uint64_t n) {
  uint64_t z = n * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The shift keeps 53 bits, which a double holds exactly; scaling by 2/2^53 and subtracting 1 gives
// the range from -1 up to but not including 1. A hash of 0 gives -1.
double Noise(uint64_t n) { return static_cast<double>(Hash(n) >> 11) * (2.0 / 9007199254740992.0) - 1.0; }

// The test material: a logarithmic sine sweep from 20 Hz to 20 kHz (or
// near Nyquist) over the whole length, with a 60 ms noise burst every half
// second, decaying; independent noise on the two sides. `tailOnly` gives
// one second of it, then silence, for the cost of decaying tails.
void MakeMaterial(int rate, int64_t first, int frames, bool tailOnly, double* left, double* right) {
  // The 0.45 factor keeps the sweep's end below Nyquist: at 44100 Hz it stops at 19845 Hz, while
  // at 96000 and 192000 Hz the 20000 Hz limit applies.
  const double f0 = 20.0, f1 = std::min(20000.0, 0.45 * rate);
  const double k = std::log(f1 / f0) / kSeconds;
  for (int i = 0; i < frames; ++i) {
    // Everything below depends on the absolute frame number, not on i, so generating the material
    // in pieces gives the same samples as generating it at once.
    int64_t n = first + i;
    double t = static_cast<double>(n) / rate;
    if (tailOnly && t >= 1.0) {
      left[i] = right[i] = 0.0;
      continue;
    }
    // The phase is the integral of f0 * exp(k * t), so the frequency is f0 at t = 0 and reaches f1
    // at kSeconds. Using the momentary frequency times t instead would sweep far too fast.
    double sweep = 0.25 * std::sin(6.283185307179586 * f0 * (std::exp(k * t) - 1.0) / k);
    double tb = std::fmod(t, 0.5);
    // The envelope falls from 0.5 to about 0.025 (0.5 * e^-3) at 60 ms, where the burst is cut.
    // Together with the sweep's 0.25 the peak stays within 0.75.
    double burst = tb < 0.06 ? 0.5 * std::exp(-tb / 0.02) : 0.0;
    // Even indices feed the left side and odd ones the right, so the two never share a noise
    // value.
    left[i] = sweep + burst * Noise(2 * static_cast<uint64_t>(n));
    right[i] = sweep + burst * Noise(2 * static_cast<uint64_t>(n) + 1);
  }
}

std::unique_ptr<host::Instance> OpenInstance(const Setting& setting, int rate, int block, bool reference = false) {
  // With reference set, gReferenceBundle must not be null; it is dereferenced unchecked. Callers
  // catch host::HostError around this function and turn it into a skipped benchmark.
  auto inst = std::make_unique<host::Instance>(reference ? *gReferenceBundle : *gBundle);
  host::SetUpInstance(*inst, 2, rate, block);
  if (!setting.values.empty()) {
    // The table is read from the live instance, so set-up has to come first. Each pair is joined
    // into one assignment, such as "QV2-Level=100", for the host's own parser.
    host::ParamTable table = host::ParamTable::FromInstance(*inst);
    std::vector<host::ParamSetting> values;
    for (const auto& [name, value] : setting.values)
      values.push_back(host::ParseAssignment(table, std::string(name) + "=" + value));
    host::ApplySettings(*inst, values);
  }
  return inst;
}

// Renders `frames` frames of material starting at `pos`, in blocks; returns false on an error result.
struct Renderer {
  // Not owned: the instance must outlive the renderer. In BM_Effect the renderer is declared after
  // the instance and so is destroyed first.
  host::Instance* inst;
  int rate, block;
  std::vector<double> inL, inR, outL, outR;
  RuzTransport transport{};
  Renderer(host::Instance* i, int r, int b)
      : inst(i), rate(r), block(b), inL(b), inR(b), outL(b), outR(b) {
    transport.tempo = kTempo;
    transport.numerator = transport.denominator = 4;
    transport.playing = 1;
  }
  bool run(const double* srcL, const double* srcR, int64_t pos, int frames) {
    const double* in[2] = {inL.data(), inR.data()};
    double* out[2] = {outL.data(), outR.data()};
    // args holds the address of transport, so the position updates in the loop reach the next
    // render call without rebuilding args. Only the frame count changes besides.
    RuzRenderArgs args{2, 2, in, out, 0, &transport};
    for (int done = 0; done < frames;) {
      // The last block of a call may be short. One second at 44100 Hz in blocks of 512 is 86 full
      // blocks and one of 68 frames, so the buffers sized to block are enough.
      int n = std::min(block, frames - done);
      std::memcpy(inL.data(), srcL + done, sizeof(double) * n);
      std::memcpy(inR.data(), srcR + done, sizeof(double) * n);
      // Positions come from the absolute frame, so rounding does not build up from block to block.
      // At 120 bpm, 5 s gives a ppqPos of 10, and in 4/4 the bar began at 8.
      transport.samplePos = static_cast<double>(pos + done);
      transport.ppqPos = transport.samplePos / rate * kTempo / 60.0;
      transport.lastBarPos = std::floor(transport.ppqPos / 4.0) * 4.0;
      args.frames = n;
      if (inst->tryRender(args) != kCompNoErr) return false;
      benchmark::DoNotOptimize(outL.data());
      done += n;
    }
    return true;
  }
};

// ---- results kept for the summary table ----
struct Result { double nsPerFrame = 0.0, rtf = 0.0; };
// Guards gResults while results are added. Median reads without the lock, which holds because
// PrintSummary runs after all benchmarks have ended.
std::mutex gResultsMutex;
std::map<std::string, std::vector<Result>> gResults;  // key -> one per repetition

void Keep(const std::string& key, Result r) {
  std::lock_guard<std::mutex> lock(gResultsMutex);
  gResults[key].push_back(r);
}

// Sorts a copy by cost and returns a whole entry, so both figures come from the same repetition.
// With an even count it takes the upper middle: the third of four. An unknown key yields zeros,
// which PrintSummary reads as "not run".
Result Median(const std::string& key) {
  auto it = gResults.find(key);
  if (it == gResults.end() || it->second.empty()) return {};
  std::vector<Result> v = it->second;
  std::sort(v.begin(), v.end(), [](const Result& a, const Result& b) { return a.nsPerFrame < b.nsPerFrame; });
  return v[v.size() / 2];
}

// The slash is added only once something has been written, so leading empty parts leave no stray
// separator. Key("copy", 44100, 512) becomes "copy/44100/512".
std::string Name(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) {
    if (!s.empty()) s += '/';
    s += p;
  }
  return s;
}

std::string Key(const std::string& what, int rate, int block) {
  return Name({what, std::to_string(rate), std::to_string(block)});
}

// For 60 s at 44100 Hz (2646000 frames) rendered in 0.6 CPU seconds this gives about 226.8 ns per
// frame and a real-time factor of 100. SetIterationTime needs the benchmark to be registered with
// UseManualTime.
void Report(benchmark::State& state, const std::string& key, int64_t frames, double cpu, int rate) {
  Result r{1e9 * cpu / static_cast<double>(frames), (static_cast<double>(frames) / rate) / cpu};
  state.SetIterationTime(cpu);
  state.counters["ns/frame"] = r.nsPerFrame;
  state.counters["RTF"] = r.rtf;
  Keep(key, r);
}

// One pass over the material per iteration, generated second by second
// outside the timed part; only the render calls are timed.
void RunPass(benchmark::State& state, const std::string& key, int rate, bool tailOnly,
             const std::function<bool(const double*, const double*, int64_t, int)>& render) {
  const int64_t total = static_cast<int64_t>(kSeconds * rate);
  // One second per side, reused for the whole pass, so the memory needed does not grow with
  // kSeconds.
  std::vector<double> l(rate), r(rate);
  for (auto _ : state) {
    double cpu = 0.0;
    for (int64_t pos = 0; pos < total; pos += rate) {
      int n = static_cast<int>(std::min<int64_t>(rate, total - pos));
      MakeMaterial(rate, pos, n, tailOnly, l.data(), r.data());
      // The clock is read around the callback alone, leaving the sine and noise generation out.
      // What the callback does besides rendering, such as Renderer's input copies and transport
      // update, is counted.
      double t0 = ThreadCpuSeconds();
      bool ok = render(l.data(), r.data(), pos, n);
      cpu += ThreadCpuSeconds() - t0;
      if (!ok) {
        state.SkipWithError("the plug-in refused a render call");
        return;
      }
    }
    Report(state, key, total, cpu, rate);
  }
}

void BM_Copy(benchmark::State& state, int rate, int block) {
  std::vector<double> outL(block), outR(block);
  RunPass(state, Key("copy", rate, block), rate, false,
          [&](const double* l, const double* r, int64_t, int frames) {
            for (int done = 0; done < frames; done += block) {
              int n = std::min(block, frames - done);
              for (int i = 0; i < n; ++i) {
                outL[i] = l[done + i];
                outR[i] = r[done + i];
              }
              // Marking the outputs as used and memory as clobbered stops the compiler from
              // dropping a copy whose result nobody reads; without this the baseline could shrink
              // to nothing.
              benchmark::DoNotOptimize(outL.data());
              benchmark::DoNotOptimize(outR.data());
              benchmark::ClobberMemory();
            }
            return true;
          });
}

void BM_Effect(benchmark::State& state, const Setting* setting, int rate, int block, bool tailOnly, bool reference) {
  std::unique_ptr<host::Instance> inst;
  try {
    // Opening happens before RunPass, outside the timed part. An exception must not escape into
    // the benchmark library, so it becomes a skip with the host's message.
    inst = OpenInstance(*setting, rate, block, reference);
  } catch (const host::HostError& e) {
    state.SkipWithError(e.what());
    return;
  }
  Renderer renderer(inst.get(), rate, block);
  // Builds the first part of the key that PrintSummary looks up, for example "ref-default-tail".
  // The order of prefix, name and suffix has to match there.
  const std::string what = std::string(reference ? "ref-" : "") + setting->name + (tailOnly ? "-tail" : "");
  RunPass(state, Key(what, rate, block), rate,
          tailOnly, [&](const double* l, const double* r, int64_t pos, int n) {
            return renderer.run(l, r, pos, n);
          });
}

// ---- memory per instance ----
struct Memory { double rssMB = 0.0, heapMB = 0.0, buffersMB = 0.0; };
// Holds one entry per rate, overwritten by each repetition, so the memory table shows the last run
// and not a median.
std::map<int, Memory> gMemory;

// The second field of statm is the resident size in pages, hence the multiplication by the page
// size. A failed open or parse gives 0.
double ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0.0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Large blocks are served by mmap and counted in hblkhd, not in uordblks, so both are added; long
// delay buffers would otherwise go missing. The figure covers the whole process, which is why
// callers take differences.
double HeapBytes() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

void BM_Memory(benchmark::State& state, int rate) {
  // The heading in PrintSummary says "average of 4" in plain text, so a new count here has to be
  // changed there too.
  constexpr int kInstances = 4;
  Memory mem;
  // The size expected from the line lengths alone, at 8 bytes a sample: 1835000 samples or 14.68
  // MB at 44100 Hz. It is the yardstick for the measured heap in the table.
  for (double len : kBufferLengths) mem.buffersMB += std::floor(len * rate / 44100.0) * 8.0 / 1e6;
  for (auto _ : state) {
    std::vector<std::unique_ptr<host::Instance>> keep;
    std::vector<double> l(512), r(512);
    MakeMaterial(rate, 0, 512, false, l.data(), r.data());
    auto openOne = [&] {
      auto inst = OpenInstance(kDefault, rate, 512);
      Renderer(inst.get(), rate, 512).run(l.data(), r.data(), 0, 512);  // the first block touches what it uses
      // The instances must stay alive until the second reading; freeing one earlier would hide its
      // memory from the difference.
      keep.push_back(std::move(inst));
    };
    try {
      openOne();  // the first instance also pays for what every instance shares
      double rss0 = ResidentBytes(), heap0 = HeapBytes();
      for (int i = 0; i < kInstances; ++i) openOne();
      mem.rssMB = (ResidentBytes() - rss0) / kInstances / 1e6;
      mem.heapMB = (HeapBytes() - heap0) / kInstances / 1e6;
    } catch (const host::HostError& e) {
      state.SkipWithError(e.what());
      return;
    }
    // A fixed placeholder, since manual timing expects a value for each iteration; the time column
    // of the memory runs measures nothing.
    state.SetIterationTime(1e-3);
  }
  state.counters["RSS_MB"] = mem.rssMB;
  state.counters["heap_MB"] = mem.heapMB;
  state.counters["buffers_MB"] = mem.buffersMB;
  gMemory[rate] = mem;
}

// ---- many instances side by side ----
struct Parallel { double nsPerFrame = 0.0, aggregateRtf = 0.0; };
std::map<std::string, std::vector<Parallel>> gParallel;
std::vector<double> gSharedL, gSharedR;  // 60 s at 44100 Hz, read by every thread

void BM_Parallel(benchmark::State& state, const Setting* setting, int threads) {
  constexpr int kRate = 44100, kBlock = 512;
  const int64_t total = static_cast<int64_t>(kSeconds * kRate);
  // Filled once, by the first parallel run, before any worker thread exists. Afterwards it is only
  // read, so the threads share it without a lock.
  if (gSharedL.empty()) {
    gSharedL.resize(total);
    gSharedR.resize(total);
    MakeMaterial(kRate, 0, static_cast<int>(total), false, gSharedL.data(), gSharedR.data());
  }
  for (auto _ : state) {
    std::vector<std::unique_ptr<host::Instance>> insts;
    try {
      // All instances are opened on this thread before the workers start, so opening costs are not
      // part of the wall time.
      for (int i = 0; i < threads; ++i) insts.push_back(OpenInstance(*setting, kRate, kBlock));
    } catch (const host::HostError& e) {
      state.SkipWithError(e.what());
      return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::atomic<bool> failed{false};
    // Each worker writes its own element, and the values are read after the joins, so no lock is
    // needed.
    std::vector<double> finish(threads, 0.0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        Renderer renderer(insts[t].get(), kRate, kBlock);
        {
          std::unique_lock<std::mutex> lock(m);
          // The predicate covers spurious wake-ups as well as a thread that gets here after go was
          // set and would otherwise miss the notification.
          cv.wait(lock, [&] { return go; });
        }
        if (!renderer.run(gSharedL.data(), gSharedR.data(), 0, static_cast<int>(total))) failed = true;
        finish[t] = WallSeconds();
      });
    // Taken before the gate opens, so no worker can finish before the start time; the wake-up
    // delay is counted with the rendering.
    double start = WallSeconds();
    {
      std::lock_guard<std::mutex> lock(m);
      go = true;
    }
    cv.notify_all();
    for (auto& th : pool) th.join();
    if (failed) {
      state.SkipWithError("the plug-in refused a render call");
      return;
    }
    double wall = *std::max_element(finish.begin(), finish.end()) - start;
    state.SetIterationTime(wall);
    // Both figures use the slowest thread's time. Four threads ending after 1 s give about 378 ns
    // per frame for each instance and a total of 240 s of audio per second.
    Parallel p{1e9 * wall / static_cast<double>(total), threads * kSeconds / wall};
    state.counters["ns/frame"] = p.nsPerFrame;
    state.counters["RTF_total"] = p.aggregateRtf;
    gParallel[Name({setting->name, std::to_string(threads)})].push_back(p);
  }
}

void PrintSummary(const std::vector<int>& threadCounts) {
  std::printf("\nWhole effect through the entry: stereo, 60 s of noise bursts and a sweep, tempo %.0f, playing.\n",
              kTempo);
  std::printf("ns per stereo frame and real-time factor (audio s per CPU s, one instance, one core);\n");
  std::printf("'x copy' is the effect's cost over the plain copy loop of the same run, 'ref ns' the reference\n");
  std::printf("engine's cost in the same run and 'speed-up' the reference's cost over the effect's (medians of the\n");
  std::printf("repetitions).\n\n");
  std::printf("%-8s %7s %6s %10s %10s %9s %10s %9s\n", "setting", "rate", "block", "ns/frame", "RTF", "x copy",
              "ref ns", "speed-up");
  for (int rate : kRates)
    for (int block : kBlocks) {
      Result copy = Median(Key("copy", rate, block));
      for (const char* what : {"copy", "default", "heavy"}) {
        Result r = Median(Key(what, rate, block));
        // Zero stands for a combination without results, for instance one left out by a benchmark
        // filter; its row is skipped.
        if (r.nsPerFrame <= 0.0) continue;
        std::printf("%-8s %7d %6d %10.2f %10.1f", what, rate, block, r.nsPerFrame, r.rtf);
        if (copy.nsPerFrame > 0.0 && std::strcmp(what, "copy") != 0)
          std::printf(" %9.1f", r.nsPerFrame / copy.nsPerFrame);
        // No "ref-copy" result is ever stored, so the copy row ends without reference columns. A
        // reference at 400 ns against an effect at 100 ns prints a speed-up of 4.00.
        Result ref = Median(Key(std::string("ref-") + what, rate, block));
        if (ref.nsPerFrame > 0.0) std::printf(" %10.2f %9.2f", ref.nsPerFrame, ref.nsPerFrame / r.nsPerFrame);
        std::printf("\n");
      }
    }
  for (const char* prefix : {"", "ref-"}) {
    Result tail = Median(Key(std::string(prefix) + "default-tail", 44100, 512));
    Result main = Median(Key(std::string(prefix) + "default", 44100, 512));
    if (tail.nsPerFrame > 0.0 && main.nsPerFrame > 0.0)
      std::printf("\n%ssilence after 1 s of material (decaying tails), default, 44100 Hz, block 512: %.2f ns/frame "
                  "(%.2f x the full material)",
                  *prefix ? "reference: " : "", tail.nsPerFrame, tail.nsPerFrame / main.nsPerFrame);
  }
  std::printf("\n");

  if (!gMemory.empty()) {
    std::printf("\nMemory per instance (opened, initialised, one block rendered; average of 4 after a first one)\n");
    std::printf("%7s %10s %10s %12s %8s\n", "rate", "RSS MB", "heap MB", "buffers MB", "heap/buf");
    for (const auto& [rate, m] : gMemory)
      std::printf("%7d %10.2f %10.2f %12.2f %8.3f\n", rate, m.rssMB, m.heapMB, m.buffersMB,
                  m.buffersMB > 0 ? m.heapMB / m.buffersMB : 0.0);
  }

  if (!gParallel.empty()) {
    std::printf("\nInstances side by side, one thread each, 44100 Hz, block 512 (wall time until the last one ends)\n");
    std::printf("%-8s %8s %18s %12s %12s\n", "setting", "threads", "ns/frame/instance", "RTF total", "vs 1 thread");
    for (const char* what : {"default", "heavy"}) {
      double one = 0.0;
      // Counts must come in ascending order starting at 1, because the single-thread cost is
      // remembered from the first row and divides the later ones. A ratio of 1.00 means that
      // adding instances slowed none down.
      for (int t : threadCounts) {
        auto it = gParallel.find(Name({what, std::to_string(t)}));
        if (it == gParallel.end() || it->second.empty()) continue;
        std::vector<Parallel> v = it->second;
        std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.nsPerFrame < b.nsPerFrame; });
        const Parallel& p = v[v.size() / 2];
        if (t == 1) one = p.nsPerFrame;
        std::printf("%-8s %8d %18.2f %12.1f", what, t, p.nsPerFrame, p.aggregateRtf);
        if (one > 0.0) std::printf(" %12.2f", p.nsPerFrame / one);
        std::printf("\n");
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  // Presets are scanned at every open: keep the machine's own folder out of the measurement.
  char appTemplate[] = "/tmp/ruz_bench_effect.XXXXXX";
  // Remembers whether the directory was created here, so that main removes its own directory and
  // not one named by the environment. The variable has to be set before an instance is opened.
  bool madeAppDir = false;
  if (!std::getenv("RUZERUVODO_APP_SUPPORT") && ::mkdtemp(appTemplate)) {
    ::setenv("RUZERUVODO_APP_SUPPORT", appTemplate, 1);
    madeAppDir = true;
  }

  std::string path = std::getenv("RUZERUVODO_BUNDLE") ? std::getenv("RUZERUVODO_BUNDLE") : RUZ_DEFAULT_BUNDLE;
  std::unique_ptr<host::Bundle> bundle;
  try {
    bundle = std::make_unique<host::Bundle>(path);
  } catch (const host::HostError& e) {
    std::fprintf(stderr, "ruz_bench_effect: %s\n", e.what());
    return 1;
  }
  gBundle = bundle.get();
  const char* refEnv = std::getenv("RUZERUVODO_REFERENCE_BUNDLE");
  std::unique_ptr<host::Bundle> referenceBundle;
  // Unlike the plug-in's own bundle, a missing reference is not fatal: the message is printed, the
  // pointer stays null and the reference runs are simply not registered.
  try {
    referenceBundle = std::make_unique<host::Bundle>(refEnv ? refEnv : RUZ_REFERENCE_BUNDLE);
  } catch (const host::HostError& e) {
    std::fprintf(stderr, "ruz_bench_effect: no reference engine (%s)\n", e.what());
  }
  gReferenceBundle = referenceBundle.get();

  // Benchmarks run in the order of registration by default, so memory is measured before the long
  // passes and before the shared parallel material is allocated.
  for (int rate : kRates)
    benchmark::RegisterBenchmark(Name({"Memory", std::to_string(rate)}).c_str(), BM_Memory, rate)
        ->UseManualTime()
        ->Iterations(1);
  for (int rate : kRates)
    for (int block : kBlocks) {
      const std::string r = std::to_string(rate), b = std::to_string(block);
      benchmark::RegisterBenchmark(Name({"Copy", r, b}).c_str(), BM_Copy, rate, block)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
      for (bool reference : {false, true}) {
        if (reference && !gReferenceBundle) continue;
        for (const Setting* s : {&kDefault, &kHeavy})
          benchmark::RegisterBenchmark(Name({reference ? "Reference" : "Effect", s->name, r, b}).c_str(), BM_Effect,
                                       s, rate, block, false, reference)
              ->UseManualTime()
              ->Iterations(1)
              ->Unit(benchmark::kMillisecond);
      }
    }
  for (bool reference : {false, true}) {
    if (reference && !gReferenceBundle) continue;
    benchmark::RegisterBenchmark(reference ? "ReferenceTail/default/44100/512" : "Tail/default/44100/512", BM_Effect,
                                 &kDefault, 44100, 512, true, reference)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }

  std::vector<int> threadCounts;
  // hardware_concurrency may return 0 when the count is unknown; the lower limit of 1 keeps the
  // single-thread run, which the table needs as its base. Six hardware threads give runs with 1, 2
  // and 4.
  int hw = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int t : {1, 2, 4, 8})
    if (t <= hw) threadCounts.push_back(t);
  for (const Setting* s : {&kDefault, &kHeavy})
    for (int t : threadCounts)
      benchmark::RegisterBenchmark(Name({"Parallel", s->name, std::to_string(t) + "threads"}).c_str(), BM_Parallel,
                                   s, t)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary(threadCounts);

  // The benchmark functions have destroyed their instances by now, so the bundles can go; the
  // borrowed pointers are cleared first so that none is left dangling.
  gBundle = nullptr;
  gReferenceBundle = nullptr;
  referenceBundle.reset();
  bundle.reset();
  if (madeAppDir) ::rmdir(appTemplate);
  return 0;
}
