#pragma once
// A growable byte buffer for state chunks. Values are appended in the
// machine's byte order and read back from a position. Every read is checked
// against the size in 64-bit arithmetic and copied with memcpy, so a chunk
// from outside can be short, damaged or hostile: a read that would pass the
// end, or starts at a negative position, fails and touches nothing.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

class ByteChunk {
public:
  ByteChunk() = default;

  // Appends the bytes of *pVal. Returns the new size, 0 when the chunk could not grow.
  template <class T>
  int Put(const T* pVal) {
    static_assert(std::is_trivially_copyable_v<T>, "Put copies plain values only");
    return PutBytes(pVal, static_cast<int>(sizeof(T)));
  }

  // Reads a T at startPos. Returns the position after it, or -1 when the read
  // would pass the end or startPos is negative (*pVal is then left alone).
  template <class T>
  int Get(T* pVal, int startPos) const {
    static_assert(std::is_trivially_copyable_v<T>, "Get copies plain values only");
    return GetBytes(pVal, static_cast<int>(sizeof(T)), startPos);
  }

  // Appends size bytes. Returns the new size, 0 when the chunk could not grow
  // (or pBuf is null with a positive size, or size is negative).
  int PutBytes(const void* pBuf, int size);
  // Copies size bytes from startPos; same result as Get.
  int GetBytes(void* pBuf, int size, int startPos) const;

  // A 32-bit length followed by the bytes of a terminated text.
  int PutStr(const char* str);
  // Appends the whole of another chunk.
  int PutChunk(const ByteChunk* pRhs);

  uint8_t* GetBytes() { return mBytes.empty() ? nullptr : mBytes.data(); }
  const uint8_t* GetBytes() const { return mBytes.empty() ? nullptr : mBytes.data(); }
  int Size() const { return static_cast<int>(mBytes.size()); }
  void Resize(int newSize);  // new bytes are zero; a negative size empties the chunk; may allocate
  void Clear() { mBytes.clear(); }

private:
  std::vector<uint8_t> mBytes;
};
