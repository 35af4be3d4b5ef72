/*
 * Builds a recursive lock on std::mutex: mOwner tells a holder from a waiter, and mDepth counts
 * the entries beyond the first. mDepth changes only while the caller owns mMutex.
 */
#include "framework/WDL_Mutex.h"

void WDL_Mutex::Enter() {
  const std::thread::id self = std::this_thread::get_id();
  if (mOwner.load(std::memory_order_relaxed) != self) {
    mMutex.lock();
    mOwner.store(self, std::memory_order_relaxed);
    mDepth = 0;
  } else {
    ++mDepth;
  }
}

void WDL_Mutex::Leave() {
  if (mOwner.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
  if (mDepth-- == 0) {
    // Cleared while mMutex is still held; after the unlock it could erase the next owner's id.
    mOwner.store(std::thread::id(), std::memory_order_relaxed);
    mMutex.unlock();
  }
}

bool WDL_Mutex::TryEnter() {
  const std::thread::id self = std::this_thread::get_id();
  if (mOwner.load(std::memory_order_relaxed) == self) {
    ++mDepth;
    return true;
  }
  if (!mMutex.try_lock()) return false;
  mOwner.store(self, std::memory_order_relaxed);
  mDepth = 0;
  return true;
}

int WDL_Mutex::Depth() const { return IsOwnedByCaller() ? mDepth : -1; }
