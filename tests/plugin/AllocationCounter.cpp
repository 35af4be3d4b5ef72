// Replaces the global operator new of the test program to count the calls a
// thread makes while an AllocationCounter is armed.
#include <cstdlib>
#include <new>

#include "tests/plugin/PlugHarness.h"

namespace {
thread_local bool tArmed = false;
thread_local long tCount = 0;
}  // namespace

namespace ruztest {
AllocationCounter::AllocationCounter() {
  tCount = 0;
  tArmed = true;
}
AllocationCounter::~AllocationCounter() { tArmed = false; }
long AllocationCounter::Count() const { return tCount; }
}  // namespace ruztest

void* operator new(std::size_t n) {
  if (tArmed) ++tCount;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (tArmed) ++tCount;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return ::operator new(n, std::nothrow); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
