#pragma once
// The preset text file, apart from any plug-in object: the bytes the writer
// produces for a set of values, and what the reader takes from a file's bytes.
//
//   "RUZERUvodo_Preset 2.0\n", then per parameter " <key>, <value>\n" with the
//   value as "%.6f" prints it in the C locale.
//
// The reader sees words separated by white space: the magic word, a version,
// then key/value pairs taken by position (the keys are never compared). Each
// value is read in single precision. Neither side depends on the locale.
#include <cstddef>
#include <string>

namespace presetfile {

constexpr const char* kMagicWord = "RUZERUvodo_Preset";
constexpr const char* kHeaderLine = "RUZERUvodo_Preset 2.0\n";

// The whole file for `count` values with their keys.
std::string Format(const char* const* keys, const double* values, int count);

// What one pair of the file holds for its parameter.
struct Slot {
  enum Kind { kMissing, kNoNumber, kNumber };
  Kind kind = kMissing;  // no pair / a value word without a usable number (or NaN) / a number
  double value = 0.0;    // kNumber: the single-precision reading, widened (may be infinite)
};

// Parses a file's bytes into slots[0 .. count - 1]. False when the first word
// is not the magic word (the slots are then left as they were).
bool Parse(const char* data, size_t size, Slot* slots, int count);

// The most of a file the reader looks at. A written preset is under 3 KB and
// the reader stops after its last pair; a longer file is read as if it ended
// here, so that memory and time do not grow with what follows.
constexpr size_t kMaxReadBytes = 64 * 1024;

// Reads the first kMaxReadBytes of a file into bytes; false when it cannot be
// opened or read, with the system's reason in *why.
bool ReadFile(const std::string& path, std::string& bytes, std::string* why = nullptr);

// Writes bytes to path through a temporary file in the same folder that is
// checked and then renamed over it: a failure leaves any old file as it was
// and no partial file behind. A write-protected file is not replaced. On
// failure *why holds the reason (the system's text of the step that failed).
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* why = nullptr);

}  // namespace presetfile
