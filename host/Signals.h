#pragma once
// Sources of input audio for a render: the built-in signals and audio files.
// A source delivers non-interleaved double samples block by block.
#include <cstdint>
#include <memory>
#include <string>

namespace host {

class Source {
public:
  virtual ~Source() = default;
  virtual int channels() const = 0;
  virtual double sampleRate() const = 0;
  virtual int64_t frames() const = 0;
  // Writes up to `frames` frames into out[0..channels-1]; returns the number
  // written, less than asked only at the end.
  virtual int read(double* const* out, int frames) = 0;
  virtual std::string description() const = 0;
  // The file's SF_FORMAT_* major type and sample subtype; 0 for a built-in signal.
  virtual int fileFormat() const { return 0; }
};

// Default length of a built-in signal in seconds when --seconds is not given.
double DefaultSignalSeconds(const std::string& spec);

// "demo", "impulse", "silence", "noise", "sine:HZ" or "dc:LEVEL" (every sample
// LEVEL); throws UsageError.
std::unique_ptr<Source> MakeSignal(const std::string& spec, double rate, int channels, double seconds);

// Any file libsndfile reads, mono or stereo; `channels` 0 keeps the file's
// channel count, 1 or 2 mixes down or duplicates. Throws HostError.
std::unique_ptr<Source> OpenAudioFile(const std::string& path, int channels);

}  // namespace host
