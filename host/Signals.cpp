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
    for (int i = 0; i < n; ++i) {
      double l = 0.0, r = 0.0;
      frame(mPos + i, &l, &r);
      if (mChannels == 1) {
        out[0][i] = 0.5 * (l + r);
      } else {
        out[0][i] = l;
        out[1][i] = r;
      }
    }
    mPos += n;
    return n;
  }

protected:
  virtual void frame(int64_t n, double* l, double* r) = 0;
  std::string mName;
  double mRate;
  int mChannels;
  int64_t mFrames, mPos = 0;
};

class Silence : public GeneratedSource {
  using GeneratedSource::GeneratedSource;
  void frame(int64_t, double* l, double* r) override { *l = *r = 0.0; }
};

class Impulse : public GeneratedSource {
public:
  Impulse(std::string name, double rate, int channels, int64_t frames, int64_t at)
      : GeneratedSource(std::move(name), rate, channels, frames), mAt(at) {}

private:
  void frame(int64_t n, double* l, double* r) override { *l = *r = n == mAt ? 1.0 : 0.0; }
  int64_t mAt;
};

class Constant : public GeneratedSource {
public:
  Constant(std::string name, double rate, int channels, int64_t frames, double level)
      : GeneratedSource(std::move(name), rate, channels, frames), mLevel(level) {}

private:
  void frame(int64_t, double* l, double* r) override { *l = *r = mLevel; }
  double mLevel;
};

class Noise : public GeneratedSource {
  using GeneratedSource::GeneratedSource;
  void frame(int64_t n, double* l, double* r) override {
    *l = 0.5 * HashNoise(static_cast<uint64_t>(n), 1);
    *r = 0.5 * HashNoise(static_cast<uint64_t>(n), 2);
    // Mono is the left channel, not the average of two noises.
    if (mChannels == 1) *r = *l;
  }
};

class Sine : public GeneratedSource {
public:
  Sine(std::string name, double rate, int channels, int64_t frames, double hz)
      : GeneratedSource(std::move(name), rate, channels, frames), mHz(hz) {}

private:
  void frame(int64_t n, double* l, double* r) override {
    *l = *r = 0.5 * std::sin(kTwoPi * mHz * static_cast<double>(n) / mRate);
  }
  double mHz;
};

// A six-second phrase, repeated for longer renders: plucked notes panned
// left and right, snare-like noise bursts, a held chord, and silence between
// and after so that echoes and reflections can be heard on their own.
class Demo : public GeneratedSource {
public:
  using GeneratedSource::GeneratedSource;
  static constexpr double kLength = 6.0;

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
    double env = (1.0 - std::exp(-t / 0.002)) * std::exp(-4.0 * t);
    if (t > length - 0.1) env *= (length - t) / 0.1;  // no click at the cut
    double v = 0.0, amp = 1.0;
    for (int k = 1; k <= 6; ++k) {
      v += amp * std::exp(-1.5 * k * t) * std::sin(kTwoPi * hz * k * t);
      amp *= 0.6;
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
    double p = kTwoPi * hz * t;
    return env * (std::sin(p) + 0.4 * std::sin(2.0 * p) + 0.2 * std::sin(3.0 * p));
  }

  void frame(int64_t n, double* l, double* r) override {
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
  }
  ~FileSource() override { sf_close(mFile); }
  int channels() const override { return mChannels; }
  double sampleRate() const override { return mInfo.samplerate; }
  int64_t frames() const override { return mInfo.frames; }
  std::string description() const override { return mPath; }

  int read(double* const* out, int frames) override {
    int done = 0;
    while (done < frames) {
      if (mAvailable == mUsed && !refill()) break;
      int n = std::min(frames - done, mAvailable - mUsed);
      const int fc = mInfo.channels;
      for (int i = 0; i < n; ++i) {
        const double* f = &mInterleaved[static_cast<size_t>(mUsed + i) * fc];
        if (mChannels == fc) {
          for (int c = 0; c < fc; ++c) out[c][done + i] = f[c];
        } else if (mChannels == 1) {
          out[0][done + i] = 0.5 * (f[0] + f[1]);
        } else {
          out[0][done + i] = out[1][done + i] = f[0];
        }
      }
      mUsed += n;
      done += n;
    }
    return done;
  }

private:
  // Reads ahead in large pieces so that small render blocks do not each cost a system call.
  bool refill() {
    constexpr int kFrames = 16384;
    mInterleaved.resize(static_cast<size_t>(kFrames) * mInfo.channels);
    sf_count_t got = sf_readf_double(mFile, mInterleaved.data(), kFrames);
    if (got < kFrames && sf_error(mFile) != SF_ERR_NO_ERROR)
      throw HostError("cannot read " + mPath + ": " + sf_strerror(mFile));
    mAvailable = static_cast<int>(got);
    mUsed = 0;
    return got > 0;
  }

  std::string mPath;
  SF_INFO mInfo{};
  SNDFILE* mFile = nullptr;
  int mChannels = 0;
  std::vector<double> mInterleaved;
  int mAvailable = 0, mUsed = 0;  // frames in mInterleaved, frames handed out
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
    if (atText.empty() || *end != '\0' || !std::isfinite(at) || at < 0.0 || at >= seconds)
      throw UsageError("--signal impulse:S needs a time from 0 to below the length of the signal (" +
                       std::to_string(seconds) + " s), got '" + atText + "'");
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
