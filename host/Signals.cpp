#include "host/Signals.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/HostError.h"
#include "host/Params.h"

namespace host {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Uniform value in -1..1 from a counter: the noise of the signals depends only
// on the frame number, so every render of a signal is the same.
double HashNoise(uint64_t n, uint64_t seed) {
  uint64_t z = n * 0x9E3779B97F4A7C15ull + seed;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

class GeneratedSource : public Source {
public:
  GeneratedSource(std::string name, double rate, int channels, int64_t frames)
      : mName(std::move(name)), mRate(rate), mChannels(channels), mFrames(frames) {}
  int channels() const override { return mChannels; }
  double sampleRate() const override { return mRate; }
  int64_t frames() const override { return mFrames; }
  std::string description() const override { return mName; }
  int read(double* const* out, int frames) override {
    int n = static_cast<int>(std::min<int64_t>(frames, mFrames - mPos));
    for (int done = 0; done < n;) {
      int m = std::min(n - done, kPiece);
      double* l = out[0] + done;
      double* r = mChannels == 1 ? mRight : out[1] + done;
      fill(mPos + done, m, l, r);
      if (mChannels == 1)
        for (int i = 0; i < m; ++i) l[i] = 0.5 * (l[i] + r[i]);
      done += m;
    }
    mPos += n;
    return n;
  }

protected:
  // Frames `start` to `start + n - 1` into l[0..n-1] and r[0..n-1].
  virtual void fill(int64_t start, int n, double* l, double* r) = 0;
  std::string mName;
  double mRate;
  int mChannels;
  int64_t mFrames, mPos = 0;

private:
  static constexpr int kPiece = 256;
  double mRight[kPiece];  // the right side of a signal mixed down to mono
};

// A signal given frame by frame; the loop over a piece sees the frame
// function itself, so no call is made per frame.
template <typename Signal>
class FrameSource : public GeneratedSource {
public:
  using GeneratedSource::GeneratedSource;

private:
  void fill(int64_t start, int n, double* l, double* r) final {
    Signal& self = static_cast<Signal&>(*this);
    for (int i = 0; i < n; ++i) self.frame(start + i, &l[i], &r[i]);
  }
};

class Silence : public FrameSource<Silence> {
public:
  using FrameSource::FrameSource;
  void frame(int64_t, double* l, double* r) const { *l = *r = 0.0; }
};

class Impulse : public FrameSource<Impulse> {
public:
  Impulse(std::string name, double rate, int channels, int64_t frames, int64_t at)
      : FrameSource(std::move(name), rate, channels, frames), mAt(at) {}
  void frame(int64_t n, double* l, double* r) const { *l = *r = n == mAt ? 1.0 : 0.0; }

private:
  int64_t mAt;
};

class Constant : public FrameSource<Constant> {
public:
  Constant(std::string name, double rate, int channels, int64_t frames, double level)
      : FrameSource(std::move(name), rate, channels, frames), mLevel(level) {}
  void frame(int64_t, double* l, double* r) const { *l = *r = mLevel; }

private:
  double mLevel;
};

class Noise : public FrameSource<Noise> {
public:
  using FrameSource::FrameSource;
  void frame(int64_t n, double* l, double* r) const {
    *l = 0.5 * HashNoise(static_cast<uint64_t>(n), 1);
    *r = 0.5 * HashNoise(static_cast<uint64_t>(n), 2);
    // Mono is the left channel, not the average of two noises.
    if (mChannels == 1) *r = *l;
  }
};

class Sine : public FrameSource<Sine> {
public:
  Sine(std::string name, double rate, int channels, int64_t frames, double hz)
      : FrameSource(std::move(name), rate, channels, frames), mHz(hz) {}
  void frame(int64_t n, double* l, double* r) const {
    *l = *r = 0.5 * std::sin(kTwoPi * mHz * static_cast<double>(n) / mRate);
  }

private:
  double mHz;
};

// A six-second phrase, repeated for longer renders: plucked notes panned
// left and right, snare-like noise bursts, a held chord, and silence between
// and after so that echoes and reflections can be heard on their own.
class Demo : public FrameSource<Demo> {
public:
  using FrameSource::FrameSource;
  static constexpr double kLength = 6.0;

  void frame(int64_t n, double* l, double* r) const {
    *l = *r = 0.0;
    double abs = static_cast<double>(n) / mRate;
    double t = std::fmod(abs, kLength);
    int64_t phraseStart = n - static_cast<int64_t>(std::llround(t * mRate));
    for (const Pluck& p : kPlucks) Pan(PluckAt(p.hz, t - p.start), p.pan, l, r);
    for (double s : kSnares) {
      double v = SnareAt(n - phraseStart, t - s);
      *l += v;
      *r += v;
    }
    // Slightly detuned between the sides so that the chord is wide.
    double dur = kChord.end - kChord.start, tc = t - kChord.start;
    for (double hz : kChord.hz) {
      *l += 0.11 * ChordTone(hz * 0.9991, tc, dur);
      *r += 0.11 * ChordTone(hz * 1.0009, tc, dur);
    }
  }

private:
  struct Pluck { double start, hz, pan; };
  struct Chord { double start, end; double hz[3]; };
  static constexpr Pluck kPlucks[] = {
      {0.00, 220.00, -0.5}, {0.25, 329.63, 0.5}, {0.50, 440.00, -0.2}, {1.50, 523.25, 0.4},
      {1.75, 392.00, -0.4}, {2.00, 261.63, 0.0},
  };
  static constexpr double kSnares[] = {1.00, 2.25, 4.00};
  static constexpr Chord kChord = {2.75, 3.75, {220.00, 261.63, 329.63}};

  static void Pan(double v, double pan, double* l, double* r) {
    *l += v * (1.0 - std::max(0.0, pan));
    *r += v * (1.0 + std::min(0.0, pan));
  }

  static double PluckAt(double hz, double t) {
    const double length = 1.5;
    if (t < 0.0 || t >= length) return 0.0;
    // Past 76 ms the attack's exponential is below half a unit in the last place of 1.
    double env = (t < 0.076 ? 1.0 - std::exp(-t / 0.002) : 1.0) * std::exp(-4.0 * t);
    if (t > length - 0.1) env *= (length - t) / 0.1;  // no click at the cut
    // The six harmonics' decays are powers of the first's and their sines
    // follow from the first's by sin(kx) = 2 cos(x) sin((k-1)x) - sin((k-2)x):
    // one exponential, one sine and one cosine for all six.
    const double decay1 = std::exp(-1.5 * t), phase = kTwoPi * hz * t, twoCos = 2.0 * std::cos(phase);
    double v = 0.0, amp = 1.0, decay = 1.0, sine = std::sin(phase), sineBefore = 0.0;
    for (int k = 1; k <= 6; ++k) {
      decay *= decay1;
      v += amp * decay * sine;
      amp *= 0.6;
      const double next = twoCos * sine - sineBefore;
      sineBefore = sine;
      sine = next;
    }
    return 0.22 * env * v;
  }

  double SnareAt(int64_t n, double t) const {
    const double length = 0.3;
    if (t < 0.0 || t >= length) return 0.0;
    uint64_t i = static_cast<uint64_t>(n);
    double noise = 0.5 * (HashNoise(i, 7) - HashNoise(i - 1, 7));  // brighter than white
    double body = std::sin(kTwoPi * 185.0 * t) * std::exp(-t / 0.03);
    double env = (1.0 - std::exp(-t / 0.0005)) * std::exp(-t / 0.06);
    if (t > length - 0.05) env *= (length - t) / 0.05;
    return 0.5 * env * (0.8 * noise + 0.5 * body);
  }

  static double ChordTone(double hz, double t, double dur) {
    const double release = 0.3;
    if (t < 0.0 || t >= dur + release) return 0.0;
    double env = std::min(1.0, t / 0.03);
    if (t > dur) env *= 1.0 - (t - dur) / release;
    // sin 2p = 2 sin p cos p, sin 3p = sin p (3 - 4 sin^2 p).
    const double p = kTwoPi * hz * t, s = std::sin(p), c = std::cos(p);
    return env * (s + 0.4 * (2.0 * s * c) + 0.2 * (s * (3.0 - 4.0 * s * s)));
  }

};

class FileSource : public Source {
public:
  FileSource(const std::string& path, int channels) : mPath(path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) throw HostError("cannot read " + path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw HostError("cannot read " + path + ": it is a folder");
    mFile = sf_open(path.c_str(), SFM_READ, &mInfo);
    if (!mFile) {
      std::string why = sf_strerror(nullptr);
      while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
      throw HostError("cannot read " + path + ": not an audio file that can be read (" + why + ")");
    }
    if (mInfo.channels < 1 || mInfo.channels > 2) {
      int n = mInfo.channels;
      sf_close(mFile);
      throw HostError(path + " has " + std::to_string(n) + " channels; only mono and stereo files are supported");
    }
    if (mInfo.samplerate < 8000 || mInfo.samplerate > 768000) {
      int rate = mInfo.samplerate;
      sf_close(mFile);
      throw HostError(path + " has a sample rate of " + std::to_string(rate) + " Hz; 8000 to 768000 Hz are supported");
    }
    mChannels = channels == 0 ? mInfo.channels : channels;
    mFloatFile = (mInfo.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
  }
  ~FileSource() override { sf_close(mFile); }
  int channels() const override { return mChannels; }
  double sampleRate() const override { return mInfo.samplerate; }
  int64_t frames() const override { return mInfo.frames; }
  std::string description() const override { return mPath; }
  int fileFormat() const override { return mInfo.format; }

  int read(double* const* out, int frames) override {
    int done = 0;
    while (done < frames) {
      if (mAvailable == mUsed && !refill()) break;
      int n = std::min(frames - done, mAvailable - mUsed);
      if (mFloatFile)
        Deinterleave(mFloats.data(), n, out, done);
      else
        Deinterleave(mDoubles.data(), n, out, done);
      mUsed += n;
      done += n;
    }
    return done;
  }

private:
  static constexpr int kReadFrames = 32768;

  // Frames mUsed.. of the read-ahead buffer into out[..][at..], mixed down
  // or duplicated to the channels asked for.
  template <typename T>
  void Deinterleave(const T* buffer, int n, double* const* out, int at) const {
    const int fc = mInfo.channels;
    const T* f = buffer + static_cast<size_t>(mUsed) * fc;
    double* a = out[0] + at;
    if (fc == 1 && mChannels == 1) {
      for (int i = 0; i < n; ++i) a[i] = f[i];
    } else if (fc == 1) {
      double* b = out[1] + at;
      for (int i = 0; i < n; ++i) a[i] = b[i] = f[i];
    } else if (mChannels == 1) {
      for (int i = 0; i < n; ++i) a[i] = 0.5 * (static_cast<double>(f[2 * i]) + static_cast<double>(f[2 * i + 1]));
    } else {
      double* b = out[1] + at;
      for (int i = 0; i < n; ++i) {
        a[i] = f[2 * i];
        b[i] = f[2 * i + 1];
      }
    }
  }

  // Reads ahead in large pieces so that small render blocks do not each cost
  // a system call. A float file is read as it is stored and widened while it
  // is deinterleaved, which gives the same doubles as libsndfile's conversion.
  bool refill() {
    const size_t samples = static_cast<size_t>(kReadFrames) * mInfo.channels;
    sf_count_t got = 0;
    if (mFloatFile) {
      mFloats.resize(samples);
      got = sf_readf_float(mFile, mFloats.data(), kReadFrames);
    } else {
      mDoubles.resize(samples);
      got = sf_readf_double(mFile, mDoubles.data(), kReadFrames);
    }
    if (got < kReadFrames && sf_error(mFile) != SF_ERR_NO_ERROR)
      throw HostError("cannot read " + mPath + ": " + sf_strerror(mFile));
    mAvailable = static_cast<int>(got);
    mUsed = 0;
    return got > 0;
  }

  std::string mPath;
  SF_INFO mInfo{};
  SNDFILE* mFile = nullptr;
  int mChannels = 0;
  bool mFloatFile = false;       // 32-bit float samples
  std::vector<float> mFloats;    // read-ahead of a float file
  std::vector<double> mDoubles;  // read-ahead of any other
  int mAvailable = 0, mUsed = 0;  // frames read ahead, frames handed out
};

}  // namespace

double DefaultSignalSeconds(const std::string& spec) { return spec == "demo" ? Demo::kLength : 2.0; }

std::unique_ptr<Source> MakeSignal(const std::string& spec, double rate, int channels, double seconds) {
  int64_t frames = static_cast<int64_t>(std::llround(seconds * rate));
  if (spec == "demo") return std::make_unique<Demo>("demo signal", rate, channels, frames);
  if (spec == "impulse") return std::make_unique<Impulse>("impulse", rate, channels, frames, 0);
  // impulse:S puts it S seconds in, after the fade-in with which every instance starts.
  if (spec.rfind("impulse:", 0) == 0) {
    std::string atText = spec.substr(8);
    char* end = nullptr;
    double at = std::strtod(atText.c_str(), &end);
    if (atText.empty() || *end != '\0' || !std::isfinite(at) || at < 0.0 || at >= seconds ||
        std::llround(at * rate) >= frames)
      throw UsageError("--signal impulse:S needs a time from 0 to below the length of the signal (" +
                       FormatNumber(seconds) + " s), got '" + atText + "'");
    return std::make_unique<Impulse>("impulse at " + atText + " s", rate, channels, frames,
                                     static_cast<int64_t>(std::llround(at * rate)));
  }
  if (spec == "silence") return std::make_unique<Silence>("silence", rate, channels, frames);
  if (spec == "noise") return std::make_unique<Noise>("noise", rate, channels, frames);
  if (spec.rfind("dc:", 0) == 0) {
    std::string levelText = spec.substr(3);
    char* end = nullptr;
    double level = std::strtod(levelText.c_str(), &end);
    if (levelText.empty() || *end != '\0' || !std::isfinite(level))
      throw UsageError("--signal dc:LEVEL needs a finite sample value, got '" + levelText + "'");
    return std::make_unique<Constant>("constant " + levelText, rate, channels, frames, level);
  }
  if (spec.rfind("sine:", 0) == 0) {
    std::string hzText = spec.substr(5);
    char* end = nullptr;
    double hz = std::strtod(hzText.c_str(), &end);
    if (hzText.empty() || *end != '\0' || !std::isfinite(hz) || hz <= 0.0 || hz >= rate / 2.0)
      throw UsageError("--signal sine:HZ needs a frequency above 0 and below half the sample rate (" +
                       std::to_string(static_cast<long long>(rate / 2.0)) + " Hz), got '" + hzText + "'");
    return std::make_unique<Sine>("sine " + hzText + " Hz", rate, channels, frames, hz);
  }
  throw UsageError("unknown signal '" + spec + "'; valid: demo, impulse, impulse:SECONDS, silence, noise, sine:HZ, dc:LEVEL");
}

std::unique_ptr<Source> OpenAudioFile(const std::string& path, int channels) {
  return std::make_unique<FileSource>(path, channels);
}

}  // namespace host
