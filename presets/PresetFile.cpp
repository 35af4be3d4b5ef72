#include "presets/PresetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "common/FixedText.h"

namespace presetfile {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The next white-space separated word at or after pos; false at the end.
bool NextWord(const char* data, size_t size, size_t& pos, const char*& word, size_t& length) {
  while (pos < size && IsSpace(data[pos])) ++pos;
  if (pos >= size) return false;
  const size_t start = pos;
  while (pos < size && !IsSpace(data[pos])) ++pos;
  word = data + start;
  length = pos - start;
  return true;
}

// A number at the start of the word, read in single precision; false when the
// word begins with none or it is NaN. Out-of-range magnitudes become infinite
// or zero, as the C library's reading does.
bool ReadNumber(const char* word, size_t length, double& value) {
  const char* first = word;
  const char* last = word + length;
  if (first < last && *first == '+' && first + 1 < last && first[1] != '-') ++first;
  float f = 0.0f;
  const std::from_chars_result r = std::from_chars(first, last, f, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for a float: its sign and which way it went.
    double d = 0.0;
    const std::from_chars_result rd = std::from_chars(first, last, d, std::chars_format::general);
    const bool negative = *first == '-';
    bool huge;
    if (rd.ec == std::errc()) {
      huge = std::fabs(d) > 1.0;
    } else {
      const char* e = first;
      while (e < rd.ptr && *e != 'e' && *e != 'E') ++e;
      huge = e < rd.ptr ? !(e + 1 < rd.ptr && e[1] == '-') : true;
    }
    const double inf = std::numeric_limits<double>::infinity();
    value = huge ? (negative ? -inf : inf) : (negative ? -0.0 : 0.0);
    return true;
  }
  if (std::isnan(f)) return false;
  value = static_cast<double>(f);
  return true;
}

}  // namespace

std::string Format(const char* const* keys, const double* values, int count) {
  std::string text = kHeaderLine;
  for (int i = 0; i < count; ++i) {
    char number[340];
    ruz::FormatFixed(number, sizeof number, values[i], 6);
    text += ' ';
    text += keys[i];
    text += ", ";
    text += number;
    text += '\n';
  }
  return text;
}

bool Parse(const char* data, size_t size, Slot* slots, int count) {
  size_t pos = 0;
  const char* word = nullptr;
  size_t length = 0;
  if (!data || !NextWord(data, size, pos, word, length)) return false;
  const size_t magic = std::strlen(kMagicWord);
  if (length != magic || std::memcmp(word, kMagicWord, magic) != 0) return false;
  NextWord(data, size, pos, word, length);  // the version: not used

  for (int i = 0; i < count; ++i) slots[i] = Slot{};
  for (int i = 0; i < count; ++i) {
    if (!NextWord(data, size, pos, word, length)) break;  // the key
    if (!NextWord(data, size, pos, word, length)) break;  // a key without its value
    double v = 0.0;
    if (ReadNumber(word, length, v)) {
      slots[i].kind = Slot::kNumber;
      slots[i].value = v;
    } else {
      slots[i].kind = Slot::kNoNumber;
    }
  }
  return true;
}

namespace {

void Explain(std::string* why, const char* text) {
  if (why) *why = text;
}

// Whether the existing file at path is one this process may not write. Root
// passes every access check, so for it a file that grants nobody write
// access counts as protected; for others the system's own check decides
// (access lists included).
bool IsWriteProtected(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if (::geteuid() == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

}  // namespace

bool ReadFile(const std::string& path, std::string& bytes, std::string* why) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    Explain(why, std::strerror(errno));
    return false;
  }
  bytes.assign(kMaxReadBytes, '\0');
  size_t got = 0;
  while (got < kMaxReadBytes) {
    const size_t n = std::fread(&bytes[got], 1, kMaxReadBytes - got, f);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  const bool ok = !std::ferror(f);
  if (!ok) Explain(why, std::strerror(errno));
  std::fclose(f);
  return ok;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* why) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) {
    Explain(why, std::strerror(EISDIR));
    return false;
  }
  // The rename would replace it whatever its permissions say.
  if (IsWriteProtected(path)) {
    Explain(why, "the file is write-protected");
    return false;
  }
  std::string tmpl = dir + "/." + base + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    Explain(why, std::strerror(errno));
    return false;
  }
  // A replaced file keeps its permissions; a new one is readable by all, as a
  // file made by fopen under the usual mask would be.
  struct stat st;
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  ::fchmod(fd, mode);
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    Explain(why, std::strerror(errno));
    ::close(fd);
    ::unlink(name.data());
    return false;
  }
  // The first step that fails gives the reason.
  bool ok = true;
  int err = 0;
  auto step = [&](bool done) {
    if (!done && ok) {
      ok = false;
      err = errno;
    }
  };
  errno = 0;
  step(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  step(std::fflush(f) == 0);
  step(::fsync(fd) == 0);
  step(std::fclose(f) == 0);
  if (ok) step(::rename(name.data(), path.c_str()) == 0);
  if (!ok) {
    Explain(why, std::strerror(err != 0 ? err : EIO));
    ::unlink(name.data());
  }
  return ok;
}

}  // namespace presetfile
