// The host state chunk: a 32-bit name length and the bytes of the current
// preset name, then the 58 parameter values as doubles in index order, all in
// the machine's byte order. No header, no version: the length field and the
// positions alone decide what is read, so every position is computed in 64
// bits and checked against the chunk before anything is read.
#include <climits>
#include <cstdint>
#include <cstring>

#include "plugin/RUZERUvodo.h"

bool RUZERUvodo::SerializeState(ByteChunk* pChunk) {
  if (!pChunk) return false;
  Lock();
  const char* name = mPresetName.Get();
  const int32_t length = static_cast<int32_t>(std::strlen(name));
  pChunk->Put(&length);
  pChunk->PutBytes(name, length);
  const bool ok = pChunk->Size() > 0 ? SerializeParams(pChunk) : false;
  Unlock();
  return ok;
}

int RUZERUvodo::UnserializeState(ByteChunk* pChunk, int startPos) {
  if (!pChunk) return -1;
  for (int i = 0; i < kNumParams; ++i) GetParam(i)->SetToDefault();
  Lock();
  // The restored state is all that counts: a preset still waiting for the
  // fade's bottom must not put its name on it.
  mPresetPending = false;
  mPendingPresetName[0] = '\0';

  const int64_t size = pChunk->Size();
  const int64_t start = startPos;
  int64_t valuePos = -1;
  if (start >= 0 && start + 4 <= size) {
    int32_t length = 0;
    std::memcpy(&length, pChunk->GetBytes() + start, sizeof length);
    valuePos = start + 4 + static_cast<int64_t>(length);
    if (length > 0 && valuePos <= size) {
      const char* bytes = reinterpret_cast<const char*>(pChunk->GetBytes() + start + 4);
      const void* zero = std::memchr(bytes, 0, static_cast<size_t>(length));
      const int n = zero ? static_cast<int>(static_cast<const char*>(zero) - bytes) : length;
      mPresetName.Set(bytes, n);
    }
  }
  // A position past the end reads nothing; keep it representable.
  if (valuePos > INT_MAX) valuePos = INT_MAX;
  const int result = UnserializeParams(pChunk, static_cast<int>(valuePos));

  EditorShowPresetName(mPresetName.Get());
  // The render thread may be running: it clears the buffers itself before its next sample.
  RequestClearBuffers();
  RedrawParamControls();
  Unlock();
  return result;
}
