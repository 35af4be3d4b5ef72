#pragma once
// Recursive mutex with an owner thread and a depth count. A thread that holds
// it may enter again; each Enter is matched by one Leave, and the last Leave
// of the owner unlocks. The owner is atomic because threads that do not hold
// the mutex read it to decide whether they already own it.
#include <atomic>
#include <mutex>
#include <thread>

class WDL_Mutex {
public:
  WDL_Mutex() = default;
  WDL_Mutex(const WDL_Mutex&) = delete;
  WDL_Mutex& operator=(const WDL_Mutex&) = delete;

  void Enter();
  void Leave();      // a Leave by a thread that does not hold the mutex does nothing
  bool TryEnter();   // enters without waiting when it can

  bool IsOwnedByCaller() const { return mOwner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  int Depth() const;  // nesting depth of the owner (0 for the first Enter); -1 when the caller does not hold it

private:
  std::mutex mMutex;
  std::atomic<std::thread::id> mOwner{};  // default id: nobody
  int mDepth = 0;                         // touched only by the owner
};

// Holds a WDL_Mutex for a scope. A null mutex is allowed and does nothing.
class WDL_MutexLock {
public:
  explicit WDL_MutexLock(WDL_Mutex* m) : mMutex(m) { if (mMutex) mMutex->Enter(); }
  ~WDL_MutexLock() { if (mMutex) mMutex->Leave(); }
  WDL_MutexLock(const WDL_MutexLock&) = delete;
  WDL_MutexLock& operator=(const WDL_MutexLock&) = delete;

private:
  WDL_Mutex* mMutex;
};
