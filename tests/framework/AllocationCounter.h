#pragma once
// Counts the calls of the global operator new made by this thread while an
// AllocationCounter lives (the operator is replaced in AllocationCounter.cpp).
class AllocationCounter {
public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;
  int Count() const;
};
