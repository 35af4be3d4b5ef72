/*
 * Writes results under a temporary name beside the destination and renames them into place once
 * complete. Audio passes through AudioFormatFor, which settles type and sample format, then an
 * AudioWriter, which gathers rendered blocks in a buffer, hands them to libsndfile and owns the
 * TempFile underneath; WriteFileWhole uses a TempFile directly. Without a commit(), destructors
 * discard the partial file. Each TempFile also tries to enter its path in a small global table,
 * the one state shared with the signal handler, so that a second signal can delete it.
 */
#include "host/Output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/HostError.h"

namespace host {
namespace {

// Temporary paths the signal handler may have to remove; plain fixed storage
// because a handler may not allocate.
constexpr int kSlots = 4;
constexpr int kPathMax = 4096;
char gTempPaths[kSlots][kPathMax];
// A slot's path counts only while its flag is set, so freeing a slot just clears the flag and
// leaves the old text.
std::atomic<bool> gSlotUsed[kSlots];
std::atomic<int> gSignals{0};

// Returns the slot taken, or -1 when the path is too long or all slots are in use. With -1 the
// file still works, but only the TempFile destructor removes it.
int RegisterTemp(const std::string& path) {
  // The longest path that fits has 4095 bytes, which leaves room for the terminating zero.
  if (path.size() >= kPathMax) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (gSlotUsed[i].load() || !gSlotUsed[i].compare_exchange_strong(expected, true)) continue;
    std::memcpy(gTempPaths[i], path.c_str(), path.size() + 1);
    return i;
  }
  return -1;
}

void UnregisterTemp(int slot) {
  if (slot >= 0) gSlotUsed[slot].store(false);
}

extern "C" void OnSignal(int) {
  // fetch_add returns the count before this signal, so only the first one sees 0. Later ones go on
  // to unlink and _exit, both of which are allowed in a signal handler.
  if (gSignals.fetch_add(1) == 0) return;  // the render loop stops at its next block
  for (int i = 0; i < kSlots; ++i)
    if (gSlotUsed[i].load()) ::unlink(gTempPaths[i]);
  ::_exit(kExitInterrupted);
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 0x7F may be; hence the cast
  // to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Extension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/take" has no extension, nor has "take.",
  // while "a.b/take.WAV" gives "wav".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return {};
  return Lower(path.substr(dot + 1));
}

int MajorFormatFor(const std::string& ext, std::string* name) {
  struct Known { const char* ext; int format; const char* name; };
  static const Known kKnown[] = {
      {"wav", SF_FORMAT_WAV, "WAV"},   {"wave", SF_FORMAT_WAV, "WAV"},   {"aif", SF_FORMAT_AIFF, "AIFF"},
      {"aiff", SF_FORMAT_AIFF, "AIFF"}, {"flac", SF_FORMAT_FLAC, "FLAC"}, {"caf", SF_FORMAT_CAF, "CAF"},
      {"w64", SF_FORMAT_W64, "W64"},   {"rf64", SF_FORMAT_RF64, "RF64"}, {"au", SF_FORMAT_AU, "AU"},
      {"snd", SF_FORMAT_AU, "AU"},
  };
  for (const Known& k : kKnown)
    if (ext == k.ext) {
      *name = k.name;
      return k.format;
    }
  // Extensions outside the table are looked up among the major formats libsndfile itself reports;
  // 0 means none matched.
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    // The format field carries the list index into the call and the SF_FORMAT_* value out of it.
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension) continue;
    if (ext == Lower(info.extension)) {
      *name = info.name ? info.name : info.extension;
      return info.format;
    }
  }
  return 0;
}

// "take.wav" gives ".", "/take.wav" gives "/", and "/a/take.wav" gives "/a".
std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

namespace {

// "16-bit", "32-bit float", or libsndfile's name of a subtype the host does
// not ask for by --bits but takes over from an input file ("U-Law").
std::string SubtypeText(int sub) {
  switch (sub) {
    case SF_FORMAT_PCM_S8: return "8-bit";
    case SF_FORMAT_PCM_U8: return "8-bit unsigned";
    case SF_FORMAT_PCM_16: return "16-bit";
    case SF_FORMAT_PCM_24: return "24-bit";
    case SF_FORMAT_PCM_32: return "32-bit integer";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    default: break;
  }
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info) == 0 && info.format == sub && info.name)
      return info.name;
  }
  return "subtype " + std::to_string(sub);
}

bool Holds(int format, int channels, int rate) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  return sf_format_check(&info) != 0;
}

}  // namespace

AudioFormat AudioFormatFor(const std::string& path, int bits, int inputFormat, int channels, int rate) {
  std::string ext = Extension(path);
  std::string name;
  int major = ext.empty() ? 0 : MajorFormatFor(ext, &name);
  if (!major)
    throw UsageError("cannot tell the audio file type of '" + path +
                     "' from its extension; valid: .wav, .aiff, .flac, .caf, .w64 or another type libsndfile writes");
  // A sub of 0 after the switch means no --bits request, and the choice is made further down.
  int sub = 0;
  switch (bits) {
    case 0: break;
    case 16: sub = SF_FORMAT_PCM_16; break;
    case 24: sub = SF_FORMAT_PCM_24; break;
    case 32: sub = SF_FORMAT_FLOAT; break;
    case 64: sub = SF_FORMAT_DOUBLE; break;
    default: throw UsageError("--bits must be 16, 24, 32 or 64, not " + std::to_string(bits));
  }
  // An explicit request is never replaced by a near match: --bits 32 with .flac ends here, since
  // FLAC has no float samples.
  if (sub && !Holds(major | sub, channels, rate))
    throw UsageError(name + " files cannot hold " + SubtypeText(sub) +
                     " samples; choose other --bits or another file type");
  if (!sub) {
    const int inputSub = inputFormat & SF_FORMAT_SUBMASK;
    // 8-bit samples are unsigned in some types and signed in others: either is the input's width.
    const int twin = inputSub == SF_FORMAT_PCM_U8   ? SF_FORMAT_PCM_S8
                     : inputSub == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8
                                                    : 0;
    // The input's exact subtype comes first, then its 8-bit twin: an unsigned 8-bit WAV written to
    // FLAC becomes signed 8-bit.
    if (inputSub && Holds(major | inputSub, channels, rate)) {
      sub = inputSub;
    } else if (twin && Holds(major | twin, channels, rate)) {
      sub = twin;
    } else {
      // Widest first; a built-in signal starts at float, as renders always were.
      static const int kWidest[] = {SF_FORMAT_DOUBLE, SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16};
      // Index 1 skips 64-bit float when there is no input file. For FLAC without an input, float
      // is refused and 24-bit is taken.
      for (int i = inputSub ? 0 : 1; !sub && i < 4; ++i)
        if (Holds(major | kWidest[i], channels, rate)) sub = kWidest[i];
      if (!sub)
        throw UsageError(name + " files hold none of 16-bit, 24-bit, 32-bit float and 64-bit float samples" +
                         (inputSub ? " nor the input's " + SubtypeText(inputSub) + " ones" : std::string()) +
                         "; choose another file type");
    }
  }
  const bool clips = sub != SF_FORMAT_FLOAT && sub != SF_FORMAT_DOUBLE && sub != SF_FORMAT_VORBIS &&
                     sub != SF_FORMAT_OPUS && sub != SF_FORMAT_MPEG_LAYER_I && sub != SF_FORMAT_MPEG_LAYER_II &&
                     sub != SF_FORMAT_MPEG_LAYER_III;
  return {major | sub, name + ", " + SubtypeText(sub), clips};
}

TempFile::TempFile(const std::string& path) : mPath(path) {
  // The temporary file shares the destination's folder because rename cannot cross file systems.
  // "/a/b.wav" gives "/a/.b.wav.XXXXXX", whose X's mkstemp overwrites in the buffer.
  std::string templ = DirOf(path) + "/." + BaseOf(path) + ".XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  mFd = ::mkstemp(buf.data());
  if (mFd < 0) throw HostError("cannot write " + path + ": " + std::strerror(errno));
  mTempPath = buf.data();
  mSlot = RegisterTemp(mTempPath);
  // mkstemp makes the file private; give it the mode a newly created file gets.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(mFd, 0666 & ~mask);
}

TempFile::~TempFile() {
  if (mFd >= 0) ::close(mFd);
  // Unlinking comes before the slot is given up, so a second signal in between still finds the
  // path registered.
  if (!mCommitted) ::unlink(mTempPath.c_str());
  UnregisterTemp(mSlot);
}

void TempFile::commit() {
  // After releaseFd() there is no descriptor here to sync or close, and only the rename remains.
  if (mFd >= 0) {
    int rc = ::fsync(mFd);
    int closeRc = ::close(mFd);
    // Cleared before the error check, so the destructor does not close the descriptor again when
    // this throws.
    mFd = -1;
    if (rc != 0 || closeRc != 0) throw HostError("cannot write " + mPath + ": " + std::strerror(errno));
  }
  if (::rename(mTempPath.c_str(), mPath.c_str()) != 0)
    throw HostError("cannot write " + mPath + ": " + std::strerror(errno));
  // Set only after the rename succeeded; an earlier throw leaves it false and the destructor
  // deletes the temporary file.
  mCommitted = true;
}

AudioWriter::AudioWriter(const std::string& path, const AudioFormat& format, int channels, int rate)
    : mPath(path), mTemp(path), mChannels(channels), mFloatFile((format.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format.format;
  // SF_TRUE makes sf_close close the descriptor too, so the TempFile has to let go of it once the
  // open succeeds.
  mFile = sf_open_fd(mTemp.fd(), SFM_WRITE, &info, SF_TRUE);
  if (!mFile) throw HostError("cannot write " + path + ": " + sf_strerror(nullptr));
  mTemp.releaseFd();
  // The peak chunk carries a time stamp; without it the same render gives the same bytes.
  sf_command(mFile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  // Levels past full scale are held at the limit in integer files instead of wrapping round.
  sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const size_t samples = static_cast<size_t>(kBufferFrames) * channels;
  if (mFloatFile)
    mFloats.resize(samples);
  else
    mDoubles.resize(samples);
}

AudioWriter::~AudioWriter() {
  // Runs before mTemp's destructor, so an abandoned file is closed first and then deleted. After
  // commit() mFile is null.
  if (mFile) sf_close(mFile);
}

namespace {

// Interleaves `frames` frames into dst, converting each sample to T.
template <typename T>
void Interleave(const double* const* src, int channels, int from, int frames, T* dst) {
  // One channel is a plain copy; any other count is handled as two, reading src[0] and src[1] into
  // the order L0 R0 L1 R1.
  if (channels == 1) {
    const double* a = src[0] + from;
    for (int i = 0; i < frames; ++i) dst[i] = static_cast<T>(a[i]);
    return;
  }
  const double* l = src[0] + from;
  const double* r = src[1] + from;
  for (int i = 0; i < frames; ++i) {
    dst[2 * i] = static_cast<T>(l[i]);
    dst[2 * i + 1] = static_cast<T>(r[i]);
  }
}

}  // namespace

void AudioWriter::write(const double* const* channels, int frames) {
  // Collected into large writes: renders in tiny blocks would otherwise cost a system call each.
  for (int done = 0; done < frames;) {
    // Takes what still fits. With 20000 frames buffered and 20000 arriving, 12768 fill the buffer
    // and are flushed, and the next pass stores the remaining 7232.
    int n = std::min(frames - done, kBufferFrames - mBuffered);
    // The offset counts samples, not frames: 20000 buffered stereo frames start the next copy at
    // 40000.
    const size_t at = static_cast<size_t>(mBuffered) * mChannels;
    if (mFloatFile)
      Interleave(channels, mChannels, done, n, mFloats.data() + at);
    else
      Interleave(channels, mChannels, done, n, mDoubles.data() + at);
    mBuffered += n;
    done += n;
    if (mBuffered == kBufferFrames) flush();
  }
}

void AudioWriter::flush() {
  if (mBuffered == 0) return;
  sf_count_t written = mFloatFile ? sf_writef_float(mFile, mFloats.data(), mBuffered)
                                  : sf_writef_double(mFile, mDoubles.data(), mBuffered);
  if (written != mBuffered) throw HostError("cannot write " + mPath + ": " + sf_strerror(mFile));
  mBuffered = 0;
}

// The order matters: the last partial buffer goes out, sf_close finishes the file, and only then
// may the rename publish it.
void AudioWriter::commit() {
  flush();
  sf_write_sync(mFile);
  int err = sf_close(mFile);
  // Cleared even when closing failed, because the handle is gone and the destructor must not close
  // it again.
  mFile = nullptr;
  if (err != 0) throw HostError("cannot write " + mPath + ": " + sf_error_number(err));
  mTemp.commit();
}

void CheckOutputPath(const std::string& path) {
  struct stat st;
  // A path that does not exist yet passes this test; only its folder has to be there.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw HostError("cannot write " + path + ": it is a folder");
  std::string dir = DirOf(path);
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw HostError("cannot write " + path + ": the folder " + dir + " does not exist");
}

void WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  TempFile temp(path);
  size_t done = 0;
  // write may accept fewer bytes than asked, so the loop resumes at `done`. An empty vector skips
  // it and commits an empty file.
  while (done < bytes.size()) {
    ssize_t n = ::write(temp.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw HostError("cannot write " + path + ": " + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  temp.commit();
}

std::vector<uint8_t> ReadFileBytes(const std::string& path, const std::string& what) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    throw HostError("cannot read " + what + " " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw HostError("cannot read " + what + " " + path + ": it is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HostError("cannot read " + what + " " + path + ": " + std::strerror(errno));
  // Stream buffer iterators deliver raw bytes without skipping whitespace; the extra parentheses
  // keep the line from being parsed as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw HostError("cannot read " + what + " " + path);
  return bytes;
}

void InstallInterruptHandlers() {
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // Without SA_RESTART a blocking call may return EINTR after a signal, which the write loop in
  // WriteFileWhole retries.
  sa.sa_flags = 0;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
}

bool Interrupted() { return gSignals.load() > 0; }

}  // namespace host
