#pragma once
// Text built in fixed buffers, for code that runs where nothing may allocate
// (the change handler on the render thread), and numbers printed the same
// whatever locale the host process has set: a point before the decimals, no
// grouping. The preset files use the same printing.
#include <charconv>
#include <cstddef>
#include <cstring>

namespace ruz {

// Writes v with `decimals` digits after a point, as "%.Nf" does in the C
// locale, into out (always terminated, cut to fit). Returns the length written.
inline size_t FormatFixed(char* out, size_t size, double v, int decimals) {
  if (size == 0) return 0;
  // Wide enough for any double with a few decimals (DBL_MAX has 309 digits).
  char text[330];
  const int precision = decimals < 0 ? 0 : (decimals > 12 ? 12 : decimals);
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, precision);
  size_t n = r.ec == std::errc() ? static_cast<size_t>(r.ptr - text) : 0;
  if (n > size - 1) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
  return n;
}

// A zero-terminated text of at most N - 1 characters; appends past that are cut.
template <size_t N>
class FixedText {
public:
  FixedText() { mText[0] = '\0'; }
  explicit FixedText(const char* s) : FixedText() { Append(s); }

  FixedText& Append(const char* s) {
    if (!s) return *this;
    const size_t room = N - 1 - mLength;
    size_t n = std::strlen(s);
    if (n > room) n = room;
    std::memcpy(mText + mLength, s, n);
    mLength += n;
    mText[mLength] = '\0';
    return *this;
  }
  FixedText& AppendFixed(double v, int decimals) {
    mLength += FormatFixed(mText + mLength, N - mLength, v, decimals);
    return *this;
  }

  const char* Get() const { return mText; }
  size_t Length() const { return mLength; }

private:
  char mText[N];
  size_t mLength = 0;
};

}  // namespace ruz
