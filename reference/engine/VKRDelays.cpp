#include "engine/VKRDelays.h"

#include <climits>
#include <cstdlib>
#include <utility>

VKRDelays::VKRDelays(VKRDelays&& o) noexcept
    : mLength(o.mLength), mWriteIdx(o.mWriteIdx), mLastOut(o.mLastOut),
      mValidGain(o.mValidGain), mBuffer(std::exchange(o.mBuffer, nullptr)), mFresh(o.mFresh) {}

VKRDelays& VKRDelays::operator=(VKRDelays&& o) noexcept {
  if (this != &o) {
    release();
    mLength = o.mLength;
    mWriteIdx = o.mWriteIdx;
    mLastOut = o.mLastOut;
    mValidGain = o.mValidGain;
    mBuffer = std::exchange(o.mBuffer, nullptr);
    mFresh = o.mFresh;
    invalidateCursor();
  }
  return *this;
}

bool VKRDelays::init(double size) {
  release();
  invalidateCursor();
  // Reads clamp their distance to at least 100, so the period must reach 100;
  // the block of n + 1 doubles must be countable in an int.
  if (!(size >= 101.0) || !(size < static_cast<double>(INT_MAX))) return false;
  const int n = static_cast<int>(size);
  // calloc: zero-filled without touching every page of a large block.
  auto* block = static_cast<double*>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(double)));
  if (!block) return false;
  mBuffer = block;
  mLength = n - 1;
  return true;
}

void VKRDelays::release() noexcept {
  std::free(mBuffer);
  mBuffer = nullptr;
}
