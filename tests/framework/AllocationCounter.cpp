/*
 * Replaces the global operator new and delete with malloc and free, and counts the new calls in
 * per-thread state that a counter zeroes and arms on construction and disarms on destruction.
 */
#include "tests/framework/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool tArmed = false;
thread_local int tCount = 0;
}  // namespace

AllocationCounter::AllocationCounter() {
  tCount = 0;
  tArmed = true;
}
AllocationCounter::~AllocationCounter() { tArmed = false; }
int AllocationCounter::Count() const { return tCount; }

void* operator new(std::size_t n) {
  if (tArmed) ++tCount;
  // malloc(0) may return null, which would read as failure here, so a zero size asks for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
