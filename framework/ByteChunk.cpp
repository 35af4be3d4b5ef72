/*
 * Backs the append and read calls of a byte vector whose size must fit an int. Appends run through
 * PutBytes, where overflow and allocation failure become a 0 result with the old bytes intact.
 * Reads return the next position, so calls chain by feeding each result into the next.
 */
#include "framework/ByteChunk.h"

#include <climits>
#include <new>
#include <stdexcept>

int ByteChunk::PutBytes(const void* pBuf, int size) {
  if (size < 0 || (size > 0 && !pBuf)) return 0;
  const int64_t newSize = static_cast<int64_t>(mBytes.size()) + size;
  if (newSize > INT_MAX) return 0;  // Size() must stay an int
  if (size == 0) return Size();
  try {
    const uint8_t* p = static_cast<const uint8_t*>(pBuf);
    mBytes.insert(mBytes.end(), p, p + size);
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const std::length_error&) {
    return 0;
  }
  return Size();
}

int ByteChunk::GetBytes(void* pBuf, int size, int startPos) const {
  if (startPos < 0 || size < 0 || (size > 0 && !pBuf)) return -1;
  // With 8 bytes held, a read of 4 at position 6 gives 10 and fails; at position 4 it gives 8 and
  // succeeds.
  const int64_t endPos = static_cast<int64_t>(startPos) + size;
  if (endPos > static_cast<int64_t>(mBytes.size())) return -1;
  if (size > 0) std::memcpy(pBuf, mBytes.data() + startPos, static_cast<size_t>(size));
  return static_cast<int>(endPos);
}

int ByteChunk::PutStr(const char* str) {
  if (!str) str = "";
  const size_t len = std::strlen(str);
  if (len > static_cast<size_t>(INT_MAX)) return 0;
  const int32_t n = static_cast<int32_t>(len);
  const int before = Size();
  if (Put(&n) == 0) return 0;
  if (n > 0 && PutBytes(str, n) == 0) {
    mBytes.resize(static_cast<size_t>(before));  // no half-written text
    return 0;
  }
  return Size();
}

int ByteChunk::PutChunk(const ByteChunk* pRhs) {
  if (!pRhs) return 0;
  // Inserting a vector's own range into itself is invalid, as growth may move the source bytes, so
  // a copy is appended.
  if (pRhs == this) {
    const std::vector<uint8_t> copy(mBytes);
    return PutBytes(copy.data(), static_cast<int>(copy.size()));
  }
  return PutBytes(pRhs->mBytes.data(), pRhs->Size());
}

void ByteChunk::Resize(int newSize) {
  if (newSize <= 0) {
    mBytes.clear();
    return;
  }
  try {
    mBytes.resize(static_cast<size_t>(newSize), 0);
  } catch (const std::bad_alloc&) {
    // keeps the old size: callers check Size()
  }
}
