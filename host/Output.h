#pragma once
// Output files that appear whole or not at all: everything is written to a
// temporary file in the destination's folder and renamed over the
// destination only when complete. An interrupted run (SIGINT, SIGTERM,
// SIGHUP) removes the temporary file and leaves an existing file untouched.
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The major format and sample subtype for `path`, checked with libsndfile.
// `bits` 16, 24, 32 (float) or 64 (double) asks for that sample format; 0
// chooses one: an input file's (`inputFormat`, SF_FORMAT_*) where the type
// holds it, else the widest of those four that it holds; for a built-in
// signal (`inputFormat` 0) 32-bit float, else the widest (24-bit for FLAC).
// Throws UsageError when the extension is unknown or nothing fits.
struct AudioFormat {
  int format = 0;  // SF_FORMAT_* major | subtype
  std::string text;  // "WAV, 32-bit float"
  bool clips = false;  // integer samples: levels past full scale are cut
};
AudioFormat AudioFormatFor(const std::string& path, int bits, int inputFormat, int channels, int rate);

// A file written under a temporary name until commit().
class TempFile {
public:
  explicit TempFile(const std::string& path);  // creates the temporary file; throws HostError
  ~TempFile();                                  // removes it unless committed
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return mFd; }
  const std::string& tempPath() const { return mTempPath; }
  void releaseFd() { mFd = -1; }  // the descriptor now belongs to someone else (libsndfile)
  void commit();                  // closes and renames over the destination; throws HostError

private:
  std::string mPath, mTempPath;
  int mFd = -1;
  int mSlot = -1;  // place in the signal handler's list of temporary files
  bool mCommitted = false;
};

// Float and double files get their samples converted here, in the pass that
// interleaves them, and written as they are in large writes; other types go
// through libsndfile's conversion (with its clipping).
class AudioWriter {
public:
  AudioWriter(const std::string& path, const AudioFormat& format, int channels, int rate);
  ~AudioWriter();
  void write(const double* const* channels, int frames);  // throws HostError
  void flush();  // writes what is buffered; throws HostError
  void commit();

private:
  static constexpr int kBufferFrames = 32768;

  std::string mPath;
  TempFile mTemp;
  SNDFILE* mFile = nullptr;
  int mChannels;
  bool mFloatFile;             // 32-bit float samples
  std::vector<float> mFloats;  // kBufferFrames frames for a float file
  std::vector<double> mDoubles;  // kBufferFrames frames for any other
  int mBuffered = 0;
};

// Fails early (HostError) when `path` is a folder or its folder does not exist.
void CheckOutputPath(const std::string& path);

// Writes `bytes` to `path` through a temporary file.
void WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes);
// Reads a whole file; throws HostError.
std::vector<uint8_t> ReadFileBytes(const std::string& path, const std::string& what);

// Interrupt handling for long runs: the first signal raises the flag that
// the render loop polls; a second one removes the registered temporary
// files and ends the process at once.
void InstallInterruptHandlers();
bool Interrupted();

}  // namespace host
