#pragma once
// Names of preset files: the extension test of the scan and the name a file
// is shown and stored under.
#include <cstddef>
#include <string>

namespace presetnames {

// The up-to-three characters after the last "." are exactly "txt" (a name
// without a dot: its first three).
bool PassesExtensionTest(const std::string& fileName);

// The file name without its last extension (the whole name without a dot).
std::string WithoutExtension(const std::string& fileName);

// Copies name into out (room for maxBytes and the zero), cut to maxBytes
// bytes without splitting a UTF-8 character.
void CutName(const char* name, char* out, size_t maxBytes);

}  // namespace presetnames
