#include "VKRDelays.h"

#include <climits>
#include <cstdlib>
#include <utility>

namespace {
// No page is smaller than this, so a write at every multiple of it touches every page.
constexpr std::size_t kTouchStride = 4096;
}  // namespace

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
  const std::size_t bytes = (static_cast<std::size_t>(n) + 1) * sizeof(double);
  auto* block = static_cast<double*>(std::calloc(bytes, 1));
  if (!block) return false;
  // calloc leaves a large block's pages untouched: each would then cost the
  // render thread a page fault (microseconds) on its first write, for the first
  // seconds after every reset. Touch them here instead; they stay zero.
  auto* bytePtr = reinterpret_cast<volatile unsigned char*>(block);
  for (std::size_t at = 0; at < bytes; at += kTouchStride) bytePtr[at] = 0;
  bytePtr[bytes - 1] = 0;
  mBuffer = block;
  mLength = n - 1;
  return true;
}

void VKRDelays::release() noexcept {
  std::free(mBuffer);
  mBuffer = nullptr;
}
