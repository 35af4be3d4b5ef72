// The render thread against host threads: automation of every parameter,
// state saves and restores, sample-rate changes and a held plug-in lock,
// all while audio renders through the dispatcher. Meant to run under
// ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "plugin/Params.h"
#include "tests/plugin/PlugHarness.h"

using namespace ruztest;
using namespace std::chrono_literals;

namespace {

// Renders blocks through the dispatcher until stop is set; counts blocks and
// flags any output that is not finite or leaves the clamp.
struct Renderer {
  Plug& plug;
  std::atomic<bool>& stop;
  std::atomic<long> blocks{0};
  std::atomic<bool> bad{false};
  std::atomic<int> errors{0};

  void Run(int frames) {
    const Stereo in = Noise(static_cast<size_t>(frames) * 64, 0.5, 77);
    std::vector<double> outL(frames), outR(frames);
    RuzTransport tr{};
    tr.tempo = 120;
    tr.playing = 1;
    long n = 0;
    while (!stop.load()) {
      const size_t at = static_cast<size_t>(n % 64) * static_cast<size_t>(frames);
      const double* ins[2] = {in.l.data() + at, in.r.data() + at};
      double* outs[2] = {outL.data(), outR.data()};
      tr.ppqPos = n * frames / 22050.0;
      tr.tempo = (n / 200) % 2 ? 97.0 : 120.0;
      RuzRenderArgs args{2, 2, ins, outs, frames, &tr};
      if (plug.Call(kCompRenderSelect, {reinterpret_cast<intptr_t>(&args)}) != kCompNoErr) errors.fetch_add(1);
      for (int i = 0; i < frames; ++i)
        if (!(std::fabs(outL[i]) <= 1.0) || !(std::fabs(outR[i]) <= 1.0)) bad.store(true);
      ++n;
      blocks.store(n);
    }
  }
};

void Initialize(Plug& p) {
  ASSERT_EQ(p.Call(kCompSetMaxFramesSelect, {1024}), kCompNoErr);
  ASSERT_EQ(p.Call(kCompInitializeSelect, {}), kCompNoErr);
}

}  // namespace

// Every parameter automated at random from one thread, state saved and
// restored from another, while audio renders.
TEST(Threads, AutomationAndStateWhileRendering) {
  Plug p;
  Initialize(p);
  std::atomic<bool> stop{false};
  Renderer renderer{p, stop};
  std::thread audio([&] { renderer.Run(256); });

  const auto until = std::chrono::steady_clock::now() + 1500ms;
  std::thread automation([&] {
    std::mt19937 rng(5);
    for (int k = 0; std::chrono::steady_clock::now() < until; ++k) {
      const int idx = static_cast<int>(rng() % kNumParams);
      const IParam* param = p->GetParam(idx);
      std::uniform_real_distribution<double> dist(param->GetMin(), param->GetMax());
      p.Set(idx, dist(rng));
      if (k % 500 == 0) std::this_thread::sleep_for(1ms);
    }
  });
  std::thread state([&] {
    for (int k = 0; std::chrono::steady_clock::now() < until; ++k) {
      const std::vector<uint8_t> saved = p.GetState();
      EXPECT_EQ(p.SetState(saved), kCompNoErr);
      if (k % 10 == 0) p->Kill();
      std::this_thread::sleep_for(2ms);
    }
  });
  automation.join();
  state.join();
  while (renderer.blocks.load() < 200) std::this_thread::sleep_for(1ms);
  stop.store(true);
  audio.join();
  EXPECT_FALSE(renderer.bad.load());
  EXPECT_EQ(renderer.errors.load(), 0);
}

// Sample-rate changes (buffers freed and made again) while audio renders:
// the render call stays off the buffers being replaced.
TEST(Threads, SampleRateChangesWhileRendering) {
  Plug p;
  Initialize(p);
  p.SetAll({{kQV2InputPU, 4}, {kLevel2, 100}, {kTimeModePU, 2}, {kSize, 100}});
  std::atomic<bool> stop{false};
  Renderer renderer{p, stop};
  std::thread audio([&] { renderer.Run(128); });
  const double rates[] = {48000, 96000, 8000, 44100, 192000, 22050};
  for (int k = 0; k < 60; ++k) {
    EXPECT_EQ(p.SetSampleRate(rates[k % 6]), kCompNoErr);
    std::this_thread::sleep_for(3ms);
  }
  const long before = renderer.blocks.load();
  while (renderer.blocks.load() < before + 50) std::this_thread::sleep_for(1ms);
  stop.store(true);
  audio.join();
  EXPECT_FALSE(renderer.bad.load());
  EXPECT_EQ(p->mLastSampleRate, 22050.0);
  EXPECT_TRUE(p->mBuffersAllocated);
}

// The render path never waits for the plug-in lock: with a host thread
// holding it, audio still renders, through a fade bottom; a preset waiting at
// that bottom is activated only once the lock is free.
TEST(Threads, RenderNeverWaitsForTheLock) {
  Plug p;
  Initialize(p);
  p.Silence(8000);
  std::promise<void> locked, release;
  std::shared_future<void> releaseSignal = release.get_future().share();
  std::thread holder([&] {
    p->Lock();
    locked.set_value();
    releaseSignal.wait();
    p->Unlock();
  });
  locked.get_future().wait();

  p->mPresetPending = true;
  p->Kill();
  auto rendered = std::async(std::launch::async, [&] {
    const Stereo out = p.Render(Noise(44100, 0.5, 9), 256);
    return out;
  });
  const bool finished = rendered.wait_for(10s) == std::future_status::ready;
  EXPECT_TRUE(finished) << "the render call waited for the lock";
  if (finished) {
    const Stereo out = rendered.get();
    EXPECT_TRUE(p->mPresetPending.load()) << "activation must wait for the lock";
    // The fade stays at its bottom while the preset waits: silence, but for the ramp's remainder.
    EXPECT_LT(MaxAbs(out.l, 2000), 1e-5);
  }
  release.set_value();
  holder.join();
  if (!finished) rendered.wait();
  const Stereo after = p.Render(Noise(44100, 0.5, 10), 256);
  EXPECT_FALSE(p->mPresetPending.load());
  EXPECT_GT(MaxAbs(after.l, 22050), 0.01) << "the fade-in followed the activation";
}
