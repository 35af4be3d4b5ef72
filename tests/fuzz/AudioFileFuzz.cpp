// Any bytes as the host's input file, read through libsndfile the way a
// render reads it, in blocks of changing size. A file that cannot be read
// ends in the host's error (exit 1) with a one-line message; nothing else
// may escape and nothing may crash.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/HostError.h"
#include "host/Signals.h"
#include "tests/fuzz/HostFuzz.h"

namespace {

const std::string& InputPath() {
  static const std::string path = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ruz-fuzz-audio-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const char* dir = ::mkdtemp(buf.data());
    if (!dir) std::abort();
    return std::string(dir) + "/in.wav";
  }();
  return path;
}

void WriteInput(const uint8_t* data, size_t size) {
  const int fd = ::open(InputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size))) std::abort();
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return -1;
  WriteInput(data, size);
  // The channel count a render asks for: the file's own, mono or stereo.
  const int channels = static_cast<int>(size % 3);
  constexpr int kMaxBlock = 4096;
  static std::vector<double> l(kMaxBlock), r(kMaxBlock);
  double* out[2] = {l.data(), r.data()};
  try {
    std::unique_ptr<host::Source> src = host::OpenAudioFile(InputPath(), channels);
    if (src->channels() < 1 || src->channels() > 2 || !(src->sampleRate() >= 8000.0)) std::abort();
    // Bounded: a header may claim far more frames than the bytes hold.
    int64_t total = 0;
    for (int block = 1; total < (1 << 20); block = block * 3 % kMaxBlock + 1) {
      const int got = src->read(out, block);
      if (got < 0 || got > block) std::abort();
      total += got;
      if (got < block) break;
    }
  } catch (const host::HostError& e) {
    ruzfuzz::CheckMessage(e.what(), "audio input");
    if (e.exitCode() != host::kExitFailure) {
      std::fprintf(stderr, "audio input: exit code %d for a file that cannot be read\n", e.exitCode());
      std::abort();
    }
  }
  return 0;
}
