/*
 * Stateless string helpers that filter file names by extension and turn them into bounded display
 * names.
 */
#include "presets/PresetNames.h"

#include <cstring>

namespace presetnames {

bool PassesExtensionTest(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  const size_t from = dot == std::string::npos ? 0 : dot + 1;
  // A trailing dot makes from equal the size, which compare accepts; "a.txt2" passes too.
  return fileName.compare(from, 3, "txt") == 0;
}

std::string WithoutExtension(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

void CutName(const char* name, char* out, size_t maxBytes) {
  size_t n = std::strlen(name);
  if (n > maxBytes) {
    // With maxBytes 38 and a two-byte character at 37-38, name[38] is a continuation byte, so n
    // drops to 37.
    n = maxBytes;
    // Back to the first byte of the character the cut would split.
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, name, n);
  out[n] = '\0';
}

}  // namespace presetnames
