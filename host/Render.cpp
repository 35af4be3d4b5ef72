// The render command: one instance, an input signal or file, settings,
// automation and transport, block by block through the entry, into a file.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "host/App.h"
#include "host/Automation.h"
#include "host/Bundle.h"
#include "host/HostError.h"
#include "host/Instance.h"
#include "host/Output.h"
#include "host/Params.h"
#include "host/Settings.h"
#include "host/Signals.h"

namespace host {
namespace {

// Runs one offline render from parsed options to a finished file. Options that need no file are
// checked first, then the input is opened, the bundle loaded, the instance set up and its settings
// applied. The main loop pulls a block from the source, splits it at automation events, renders
// the pieces, measures the output and hands it to the writer. One frame position drives the
// reading, events, transport and progress, and the end can move earlier if the input runs out. The
// output is committed last, so an error or interrupt on the way never reaches the commit.
constexpr int kMaxBlock = 65536;
constexpr int kRandomBlockMax = 4096;
// At 768000 Hz this is 66,355,200,000 frames, which is why positions and totals are int64_t while
// the frames of one block fit an int.
constexpr double kMaxSeconds = 24.0 * 3600.0;

struct RenderOptions {
  std::string in, signal = "demo", out = "out.wav", block = "512", automation, stateOut;
  double seconds = 0.0, tail = 0.0, rate = 44100.0, tempo = 120.0;
  int channels = 2, bits = 0;
  bool stopped = false;
  SettingsOptions settings;
  // Kept so that count() can tell an option the user typed from its default value; RunRender
  // refuses some combinations only when they were given explicitly.
  CLI::Option *signalOpt = nullptr, *secondsOpt = nullptr, *rateOpt = nullptr, *channelsOpt = nullptr,
              *bitsOpt = nullptr;
};

// Block sizes of a render: fixed, or varied from a fixed seed so that a
// fault at a block edge shows up and can be reproduced.
class BlockSizes {
public:
  // A size of 0 selects the varied sizes; ParseBlock returns it for "random" and refuses a typed
  // 0, so the two cannot collide.
  explicit BlockSizes(int fixed) : mFixed(fixed) {}
  // Upper bound of what next() returns. The instance and the audio buffers are sized from it, so
  // the two methods must stay in step.
  int max() const { return mFixed > 0 ? mFixed : kRandomBlockMax; }
  int next() {
    if (mFixed > 0) return mFixed;
    // The state advances only in varied mode, and the sequence is the same in each run because the
    // seed is a constant.
    mState ^= mState << 13;
    mState ^= mState >> 7;
    mState ^= mState << 17;
    // A quarter of the blocks are tiny, the rest anywhere up to the maximum.
    uint64_t r = mState >> 8;
    // The low two bits pick the case and the bits above them the size, so the two choices share no
    // bits. With r = 400 the low bits are 0 and 100 % 16 + 1 gives 5 frames; with r = 401 they are
    // 1 and 100 % 4096 + 1 gives 101.
    return (r & 3) == 0 ? 1 + static_cast<int>((r >> 2) % 16) : 1 + static_cast<int>((r >> 2) % kRandomBlockMax);
  }

private:
  int mFixed;
  // Must not be zero: shifts and exclusive-ors of zero stay zero, and each block would then be one
  // frame long.
  uint64_t mState = 0x2545F4914F6CDD1Dull;
};

int ParseBlock(const std::string& text) {
  if (text == "random") return 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The end pointer catches trailing text such as "512x". A number too large for long comes back
  // as LONG_MAX or LONG_MIN, so the range test refuses it too.
  if (text.empty() || *end != '\0' || v < 1 || v > kMaxBlock)
    throw UsageError("--block must be a number of frames from 1 to " + std::to_string(kMaxBlock) +
                     " or 'random', not '" + text + "'");
  return static_cast<int>(v);
}

// Progress bar on standard error, redrawn in place on one line.
class Progress {
public:
  // Stays off when standard error is not a terminal, which keeps control codes out of logs, and
  // when there are no frames, which keeps update() from dividing by zero.
  explicit Progress(int64_t total) : mTotal(total), mEnabled(::isatty(STDERR_FILENO) == 1 && total > 0) {}
  void update(int64_t done) {
    if (!mEnabled) return;
    auto now = Clock::now();
    // Renders shorter than half a second show no bar, and later redraws are at least 100 ms apart,
    // so small blocks do not flood the terminal.
    if (now - mStart < std::chrono::milliseconds(500) || now - mLast < std::chrono::milliseconds(100)) return;
    mLast = now;
    mShown = true;
    const int width = 40;
    int filled = static_cast<int>(width * done / mTotal);
    // The precision cuts the row of marks to the filled part and the padded empty string supplies
    // the rest. A quarter done gives 10 marks, 30 blanks and 25%.
    std::fprintf(stderr, "\rrendering [%.*s%*s] %3d%%", filled, "########################################",
                 width - filled, "", static_cast<int>(100 * done / mTotal));
    std::fflush(stderr);
  }
  // Erases the bar if one was drawn. Clearing mShown makes a second call harmless, as the
  // destructor calls this again.
  void finish() {
    if (mShown) std::fprintf(stderr, "\r\033[K");
    mShown = false;
  }
  // Also covers exceptions: unwinding removes the bar before a handler further up can print its
  // message.
  ~Progress() { finish(); }

private:
  using Clock = std::chrono::steady_clock;
  int64_t mTotal;
  bool mEnabled, mShown = false;
  Clock::time_point mStart = Clock::now(), mLast{};
};

// Peak and sum of squares of one channel's finite samples, and the count of
// the others.
struct ChannelStats {
  double peak = 0.0, sumSquares = 0.0;
  int64_t nonFinite = 0;
  void add(const double* x, int n);
};

void ChannelStats::add(const double* x, int n) {
  // Two pairs of lanes without a test per sample (GCC and Clang vectors:
  // the compiler does not pair a reduction of doubles on its own); only a
  // block whose sum is not finite is gone through again sample by sample,
  // to leave its non-finite samples out.
  using Pair = double __attribute__((vector_size(16)));
  Pair peaks[2] = {}, sums[2] = {};
  int i = 0;
  // Takes four samples a turn and leaves up to three for the loop below: with n = 10, samples 0 to
  // 7 go here and 8 and 9 there.
  for (; i + 4 <= n; i += 4)
    for (int k = 0; k < 2; ++k) {
      Pair a = {std::fabs(x[i + 2 * k]), std::fabs(x[i + 2 * k + 1])};
      // A NaN compares false and leaves the old peak, so it would go unnoticed here; it does turn
      // the sum into NaN, which is what the later test relies on.
      peaks[k] = a > peaks[k] ? a : peaks[k];
      sums[k] += a * a;
    }
  double top = std::max(std::max(peaks[0][0], peaks[0][1]), std::max(peaks[1][0], peaks[1][1]));
  double sum = (sums[0][0] + sums[0][1]) + (sums[1][0] + sums[1][1]);
  for (; i < n; ++i) {
    double a = std::fabs(x[i]);
    top = std::max(top, a);
    sum += a * a;
  }
  if (!std::isfinite(sum)) {
    // The first pass is thrown away whole, because its peak may already hold an infinity. The
    // members are still untouched, so nothing is counted twice.
    top = sum = 0.0;
    for (i = 0; i < n; ++i) {
      double a = std::fabs(x[i]);
      if (!std::isfinite(a)) {
        ++nonFinite;
        continue;
      }
      top = std::max(top, a);
      sum += a * a;
    }
  }
  peak = std::max(peak, top);
  sumSquares += sum;
}

// Level relative to 1.0: 0.5 gives "-6.02". Zero has no logarithm and is printed as "-inf".
std::string Decibels(double linear) {
  if (linear <= 0.0) return "-inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", 20.0 * std::log10(linear));
  return buf;
}

void CheckNumber(double v, double lo, double hi, const std::string& option, const std::string& what) {
  // NaN compares false with both bounds, so it needs the separate finiteness test.
  if (!std::isfinite(v) || v < lo || v > hi) throw UsageError(option + " must be " + what + ", not " + FormatNumber(v));
}

int RunRender(const RenderOptions& o, const HostContext& ctx) {
  // Everything the command line alone decides, before any file or the bundle is touched.
  bool fromFile = !o.in.empty();
  if (fromFile && o.signalOpt->count() > 0) throw UsageError("give either --in or --signal, not both");
  const bool rateGiven = o.rateOpt->count() > 0, secondsGiven = o.secondsOpt->count() > 0;
  const bool channelsGiven = o.channelsOpt->count() > 0;
  if (fromFile && rateGiven) throw UsageError("--rate is for built-in signals; an input file keeps its own rate");
  if (fromFile && secondsGiven) throw UsageError("--seconds is for built-in signals; an input file keeps its length");
  if (channelsGiven && o.channels != 1 && o.channels != 2)
    throw UsageError("--channels must be 1 or 2, not " + std::to_string(o.channels));
  if (rateGiven) {
    CheckNumber(o.rate, 8000.0, 768000.0, "--rate", "a sample rate from 8000 to 768000 Hz");
    // The writer and the report take the rate as an int, so a fraction would be lost there.
    if (o.rate != std::floor(o.rate))
      throw UsageError("--rate must be a whole number of Hz from 8000 to 768000, not " + FormatNumber(o.rate));
  }
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if (secondsGiven && !(o.seconds > 0.0 && o.seconds <= kMaxSeconds))
    throw UsageError("--seconds must be above 0 and at most 86400, not " + FormatNumber(o.seconds));
  CheckNumber(o.tail, 0.0, kMaxSeconds, "--tail", "from 0 to 86400 seconds");
  CheckNumber(o.tempo, 1.0, 999.0, "--tempo", "from 1 to 999 beats per minute");
  int fixedBlock = ParseBlock(o.block);
  const int bits = o.bitsOpt->count() > 0 ? o.bits : 0;  // 0: chosen from the input and the output type
  // Tests the count and not just the value, so that a typed --bits 0 is an error instead of
  // meaning automatic.
  if (o.bitsOpt->count() > 0 && bits != 16 && bits != 24 && bits != 32 && bits != 64)
    throw UsageError("--bits must be 16, 24, 32 or 64, not " + std::to_string(o.bits));

  std::unique_ptr<Source> source;
  if (fromFile) {
    // A channel count of 0 keeps the file's own.
    source = OpenAudioFile(o.in, channelsGiven ? o.channels : 0);
  } else {
    double rate = rateGiven ? o.rate : 44100.0;
    double seconds = secondsGiven ? o.seconds : DefaultSignalSeconds(o.signal);
    // The same rounding as in MakeSignal: 0.00001 s at 44100 Hz is 0.441 frames, which rounds to
    // none.
    if (std::llround(seconds * rate) < 1)
      throw UsageError("--seconds " + FormatNumber(seconds) + " rounds to no frame at " + FormatNumber(rate) +
                       " Hz; valid: from one frame (1/" + FormatNumber(rate) + " s) to 86400 seconds");
    source = MakeSignal(o.signal, rate, channelsGiven ? o.channels : 2, seconds);
  }
  const int channels = source->channels();
  const double rate = source->sampleRate();
  const int rateInt = static_cast<int>(rate);
  AudioFormat format = AudioFormatFor(o.out, bits, source->fileFormat(), channels, rateInt);
  CheckOutputPath(o.out);
  if (!o.stateOut.empty()) CheckOutputPath(o.stateOut);

  Bundle bundle(ctx.bundlePath());
  // Optional so that it can be closed by hand before the files are written. It is declared after
  // the bundle, so on an exception it is also destroyed first.
  std::optional<Instance> instance(std::in_place, bundle);
  ParamTable table = ParamTable::FromInstance(*instance);
  // Settings and automation are parsed against the instance's parameter table before anything is
  // applied to it.
  PreparedSettings settings = PrepareSettings(table, o.settings);
  std::vector<AutomationEvent> automation;
  if (!o.automation.empty()) automation = ReadAutomation(o.automation, table, rate);

  BlockSizes blocks(fixedBlock);
  // Announces the largest block that will come; pieces split at automation events are only ever
  // shorter.
  SetUpInstance(*instance, channels, rate, blocks.max());
  ApplySettings(*instance, settings);

  const int64_t tailFrames = static_cast<int64_t>(std::llround(o.tail * rate));
  // A file may end before its header says (or not say): the render then ends with the input and its tail.
  int64_t total = std::max<int64_t>(0, source->frames()) + tailFrames;
  AudioWriter writer(o.out, format, channels, rateInt);

  std::vector<std::vector<double>> in(channels, std::vector<double>(blocks.max())),
      out(channels, std::vector<double>(blocks.max()));
  // The second pointer is null for mono, here and in the pieces passed to the plug-in.
  double* inPtr[2] = {in[0].data(), channels > 1 ? in[1].data() : nullptr};
  double* outPtr[2] = {out[0].data(), channels > 1 ? out[1].data() : nullptr};
  std::vector<ChannelStats> stats(channels);

  RuzTransport transport{};
  transport.tempo = o.tempo;
  transport.numerator = 4;
  transport.denominator = 4;
  transport.playing = o.stopped ? 0 : 1;

  Progress progress(total);
  // The host's own work (reading, converting, writing) is the time between
  // render calls, measured on the same clock as the plug-in's.
  using Clock = std::chrono::steady_clock;
  Clock::duration inPlugin{}, inHost{};
  Clock::time_point hostSince = Clock::now();
  size_t nextEvent = 0;
  bool inputDone = false;
  // The bound is read again on each turn because a short read inside the loop can lower it.
  for (int64_t pos = 0; pos < total;) {
    if (Interrupted()) throw HostError("interrupted; " + o.out + " was not written", kExitInterrupted);
    int n = static_cast<int>(std::min<int64_t>(blocks.next(), total - pos));
    int got = inputDone ? 0 : source->read(inPtr, n);
    if (got < n && !inputDone) {
      inputDone = true;
      // A header promising 1000 frames with 500 of tail gives a total of 1500. If the file stops
      // at 600, the second block of 512 reads 88 and the total becomes 512 + 88 + 500 = 1100.
      total = std::min(total, pos + got + tailFrames);
      n = static_cast<int>(std::min<int64_t>(n, total - pos));
      // Happens when the previous block ended exactly on the last input frame and there is no
      // tail.
      if (n <= 0) break;
    }
    // The buffers still hold the previous block, so whatever the source did not fill must be
    // zeroed, or old input would sound again in the tail.
    for (int c = 0; c < channels; ++c) std::fill(in[c].begin() + std::min(got, n), in[c].begin() + n, 0.0);

    // The block is split at each event's frame, so that automation acts on
    // its own sample whatever the block size.
    for (int done = 0; done < n;) {
      const int64_t at = pos + done;
      // Applies what is due at this frame, several events on one frame in list order. The list has
      // to be sorted by frame, as only its next entry is looked at.
      while (nextEvent < automation.size() && automation[nextEvent].frame <= at) {
        const ParamSetting& s = automation[nextEvent++].setting;
        instance->setParameter(s.index, static_cast<float>(s.value));
      }
      int end = n;
      // The loop above has used up events up to this frame, so the next one lies later and the
      // piece is never empty. In a block from 512 to 1023 with an event at 600, pieces of 88 and
      // 424 frames are rendered.
      if (nextEvent < automation.size() && automation[nextEvent].frame < pos + n)
        end = static_cast<int>(automation[nextEvent].frame - pos);

      // A stopped transport stays at the start, as a host's does.
      transport.samplePos = o.stopped ? 0.0 : static_cast<double>(at);
      // Position in quarter notes: at 120 beats per minute, 2.5 s is 5.0, and with four to the bar
      // the last bar began at 4.0.
      transport.ppqPos = transport.samplePos / rate * o.tempo / 60.0;
      transport.lastBarPos = std::floor(transport.ppqPos / 4.0) * 4.0;

      const double* subIn[2] = {inPtr[0] + done, channels > 1 ? inPtr[1] + done : nullptr};
      double* subOut[2] = {outPtr[0] + done, channels > 1 ? outPtr[1] + done : nullptr};
      const Clock::time_point t0 = Clock::now();
      // Each clock reading ends one span and starts the other, so plug-in and host time neither
      // overlap nor leave a gap.
      inHost += t0 - hostSince;
      instance->render(subIn, subOut, channels, end - done, &transport);
      hostSince = Clock::now();
      inPlugin += hostSince - t0;
      done = end;
    }

    // Measured on the doubles before they go to the writer, so peaks above 1.0 are seen whatever
    // the file's sample format.
    for (int c = 0; c < channels; ++c) stats[c].add(outPtr[c], n);
    writer.write(outPtr, n);
    pos += n;
    progress.update(pos);
  }
  writer.flush();
  inHost += Clock::now() - hostSince;
  progress.finish();
  // Catches an interrupt that arrived during the last block or the flush, after the loop's own
  // test.
  if (Interrupted()) throw HostError("interrupted; " + o.out + " was not written", kExitInterrupted);

  std::vector<uint8_t> state;
  // Has to be read while the instance is still open, and after the render so that it includes the
  // automation.
  if (!o.stateOut.empty()) state = instance->getState();
  instance.reset();  // close before the files appear, as a host closes the slot
  if (!o.stateOut.empty()) WriteFileWhole(o.stateOut, state);
  writer.commit();

  // Frames count from 0, so an event on frame 88200 of an 88200-frame render is already past the
  // end.
  size_t skipped = automation.size() - nextEvent;
  if (skipped > 0)
    std::fprintf(stderr, "warning: %s: %zu automation event%s after the end of the render (%s s) %s not applied\n",
                 o.automation.c_str(), skipped, skipped == 1 ? "" : "s",
                 FormatNumber(static_cast<double>(total) / rate).c_str(), skipped == 1 ? "was" : "were");

  double seconds = static_cast<double>(total) / rate;
  double cpu = std::chrono::duration<double>(inPlugin).count();
  std::printf("%s: %lld frames, %d Hz, %d channel%s, %.3f s, %s\n", o.out.c_str(), static_cast<long long>(total),
              rateInt, channels, channels == 1 ? "" : "s", seconds, format.text.c_str());
  std::printf("input: %s%s\n", source->description().c_str(),
              o.tail > 0.0 ? (", then " + FormatNumber(o.tail) + " s of tail").c_str() : "");
  static const char* kNames[2][2] = {{"mono", ""}, {"left", "right"}};
  for (int c = 0; c < channels; ++c) {
    const ChannelStats& st = stats[c];
    double rms = total > 0 ? std::sqrt(st.sumSquares / static_cast<double>(total)) : 0.0;
    std::printf("channel %d (%s): peak %s dBFS (%.6f), RMS %s dBFS (%.6f)", c + 1, kNames[channels - 1][c],
                Decibels(st.peak).c_str(), st.peak, Decibels(rms).c_str(), rms);
    if (format.clips && st.peak > 1.0) std::printf(", clipped in the file");
    if (st.nonFinite) std::printf(", %lld non-finite samples", static_cast<long long>(st.nonFinite));
    std::printf("\n");
  }
  double hostCpu = std::chrono::duration<double>(inHost).count();
  // No time is measured when nothing was rendered, and the factor would divide by zero. Otherwise
  // 10 s of audio in 0.5 s gives 20.0.
  if (cpu > 0.0)
    std::printf("real-time factor: %.1f (%.3f s in the plug-in, %.3f s in the host's own work, for %.3f s of audio)\n",
                seconds / cpu, cpu, hostCpu, seconds);
  else
    std::printf("real-time factor: n/a (no time measured)\n");
  return kExitOk;
}

}  // namespace

void AddRenderCommand(CLI::App& app, HostContext& ctx) {
  // CLI11 writes parsed values through references to these fields after this function has
  // returned. The callback's copy of the pointer keeps them alive, while ctx is held by reference
  // and must outlive the parse.
  auto o = std::make_shared<RenderOptions>();
  CLI::App* cmd = app.add_subcommand("render", "render audio through one instance of the plug-in into a file");
  cmd->add_option("--in", o->in, "input audio file (mono or stereo, any format libsndfile reads)")->type_name("FILE");
  o->signalOpt = cmd->add_option("--signal", o->signal,
                                 "built-in input: demo (default), impulse (at the first frame), impulse:S (S seconds in), silence, noise, sine:HZ or dc:LEVEL (every sample LEVEL)")
                     ->type_name("NAME");
  o->secondsOpt = cmd->add_option("--seconds", o->seconds, "length of a built-in signal (default 6 for demo, else 2)")
      ->type_name("S");
  cmd->add_option("--tail", o->tail, "seconds of silence rendered after the input (default 0)")->type_name("S");
  o->rateOpt = cmd->add_option("--rate", o->rate, "sample rate of a built-in signal (default 44100)")->type_name("HZ");
  o->channelsOpt = cmd->add_option("--channels", o->channels,
                  "1 or 2: channels of a built-in signal, or mix a file down / duplicate it (1 runs the 1-1 "
                  "configuration)")
      ->type_name("N");
  cmd->add_option("--block", o->block, "frames per render call, 1 to 65536, or random (default 512)")
      ->type_name("N|random");
  cmd->add_option("--out", o->out, "output file; the type follows the extension (default out.wav)")
      ->type_name("FILE");
  o->bitsOpt = cmd->add_option("--bits", o->bits,
                               "16, 24, 32 (float) or 64 (double); default: an input file's sample format where the "
                               "output type holds it, else the widest the type holds (24-bit for FLAC); for a "
                               "built-in signal 32-bit float, else 24-bit")
                   ->type_name("N");
  AddSettingsOptions(*cmd, o->settings);
  cmd->add_option("--automation", o->automation, "automation file: lines 'SECONDS PARAM VALUE', # comments")
      ->type_name("FILE");
  cmd->add_option("--tempo", o->tempo, "host tempo in beats per minute (default 120)")->type_name("BPM");
  cmd->add_flag("--stopped", o->stopped, "the host transport is stopped (default: playing from 0)");
  cmd->add_option("--state-out", o->stateOut, "save the state chunk to FILE after rendering")->type_name("FILE");
  cmd->callback([o, &ctx] {
    // Installed before the render starts, since the loop learns of an interrupt only by polling
    // Interrupted().
    InstallInterruptHandlers();
    int rc = RunRender(*o, ctx);
    if (rc != kExitOk) throw HostError("render failed", rc);
  });
}

}  // namespace host
