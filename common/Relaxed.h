#pragma once
// A value shared between the render thread and the threads that change
// parameters. Each load and store is whole (a relaxed atomic): readers see the
// last value written, never a torn one, and nothing orders or waits. On x86-64
// these compile to plain moves, so the audio path pays nothing for them.
#include <atomic>

template <typename T>
class Relaxed {
public:
  constexpr Relaxed() noexcept : mV(T{}) {}
  constexpr Relaxed(T v) noexcept : mV(v) {}
  Relaxed(const Relaxed& o) noexcept : mV(o.load()) {}
  Relaxed& operator=(const Relaxed& o) noexcept { store(o.load()); return *this; }
  Relaxed& operator=(T v) noexcept { store(v); return *this; }

  operator T() const noexcept { return load(); }
  T load() const noexcept { return mV.load(std::memory_order_relaxed); }
  void store(T v) noexcept { mV.store(v, std::memory_order_relaxed); }

  Relaxed& operator+=(T v) noexcept { store(load() + v); return *this; }
  Relaxed& operator-=(T v) noexcept { store(load() - v); return *this; }

private:
  std::atomic<T> mV;
  static_assert(std::atomic<T>::is_always_lock_free, "shared engine values must be lock-free");
};
