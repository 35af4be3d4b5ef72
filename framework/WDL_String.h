#pragma once
// A small owned text. Get() never returns null. The formatted setters take
// their format from the code only (checked by the compiler); text from
// outside goes through Set or Append, never as a format.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

class WDL_String {
public:
  WDL_String() = default;
  explicit WDL_String(const char* text, int maxlen = 0) { Set(text, maxlen); }

  // Copies text; with maxlen > 0 at most maxlen bytes (stops at its end or a zero byte).
  void Set(const char* text, int maxlen = 0) {
    mText.clear();
    Append(text, maxlen);
  }
  void Append(const char* text, int maxlen = 0) {
    if (!text) return;
    size_t n = maxlen > 0 ? strnlen(text, static_cast<size_t>(maxlen)) : std::strlen(text);
    mText.append(text, n);
  }

  void SetFormatted(int maxlen, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
    mText.clear();
    va_list ap;
    va_start(ap, fmt);
    AppendV(maxlen, fmt, ap);
    va_end(ap);
  }
  void AppendFormatted(int maxlen, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
    va_list ap;
    va_start(ap, fmt);
    AppendV(maxlen, fmt, ap);
    va_end(ap);
  }

  const char* Get() const { return mText.c_str(); }
  int GetLength() const { return static_cast<int>(mText.size()); }
  void SetLength(int length) { mText.resize(length > 0 ? static_cast<size_t>(length) : 0, ' '); }

  bool operator==(const WDL_String& o) const { return mText == o.mText; }

private:
  // Formats at most maxlen bytes (maxlen <= 0: 1024).
  void AppendV(int maxlen, const char* fmt, va_list ap) {
    const int cap = maxlen > 0 ? maxlen : 1024;
    std::string buf(static_cast<size_t>(cap) + 1, '\0');
    int n = std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    if (n < 0) return;
    buf.resize(static_cast<size_t>(n < cap ? n : cap));
    mText += buf;
  }

  std::string mText;
};
