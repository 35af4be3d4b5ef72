// The host as a user runs it: the built ruzeruvodo-host against the built
// bundle, each run in a fresh folder with its own Application Support folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/HostProcess.h"

namespace {

namespace fs = std::filesystem;

// ParseState sizes a state by this count, 8 bytes a value: 58 * 8 = 464. The tests below also
// spell the count out in literals such as 475, 464, "0 to 57" and "58=1", so a change in the
// number of parameters has to be carried into those as well.
constexpr int kNumParams = 58;

using hostproc::HostRun;
using hostproc::ReadText;

// A file that cannot be opened comes back from ReadText as an empty string, so the result is an
// empty vector and no failure is raised here. ParseState reports such a state by its length check.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::string s = ReadText(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Replaces what the file held before. The stream closes when the function returns, so a host
// started afterwards finds the whole text on disk.
void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Gives a test its own folder for inputs, outputs and the captured output of the host. render()
// builds on host(), which is spawn() followed by wait(). The captures have fixed names in that
// folder and a new run truncates them, so one run has to be waited for before the next is spawned.
class HostTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char templ[] = "/tmp/ruz_host_test.XXXXXX";
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an empty
    // mDir.
    ASSERT_NE(::mkdtemp(templ), nullptr);
    mDir = templ;
    // Made before the first run because spawn() passes this path to the host as its Application
    // Support folder. Its name has no leading dot, so leftovers() does not count it.
    fs::create_directories(mDir / "appsupport");
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(mDir, ec);
  }

  fs::path path(const std::string& name) const { return mDir / name; }

  // Starts the host with `args`; standard output and error go to files.
  pid_t spawn(const std::vector<std::string>& args, bool withBundle = true,
              const std::vector<std::string>& extraEnv = {}) {
    // RUZ_HOST_EXE has to be a path to the program: it is started with posix_spawn, which does not
    // search PATH.
    std::vector<std::string> argv = {RUZ_HOST_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    // The built bundle is added behind the caller's arguments. Tests that name their own bundle,
    // or want none, pass withBundle = false so that the host does not see two --bundle options.
    if (withBundle) {
      argv.push_back("--bundle");
      argv.push_back(RUZ_BUNDLE_DIR);
    }
    const pid_t pid = hostproc::Spawn(argv, mDir / "appsupport", mDir / "stdout.txt", mDir / "stderr.txt", extraEnv);
    // A non-fatal check, because the ASSERT macros only work in functions that return void. The
    // pid of -1 still goes back to the caller, and wait() turns it into an rc of -1.
    EXPECT_GT(pid, 0) << "cannot start " << argv[0];
    return pid;
  }

  // Blocks until the host has ended and reads the captures only then, so they are complete.
  HostRun wait(pid_t pid) { return hostproc::Wait(pid, mDir / "stdout.txt", mDir / "stderr.txt"); }

  HostRun host(const std::vector<std::string>& args, bool withBundle = true,
               const std::vector<std::string>& extraEnv = {}) {
    return wait(spawn(args, withBundle, extraEnv));
  }

  // Renders and expects success.
  void render(std::vector<std::string> args) {
    // The command has to come first, so callers give only the options.
    args.insert(args.begin(), "render");
    HostRun r = host(args);
    // GoogleTest's ASSERT returns from this helper, not from the test that called it. The host's
    // error text is attached to the failure.
    ASSERT_EQ(r.rc, 0) << r.err;
  }

  // Files in the test folder whose names start with a dot: temporary files left behind.
  std::vector<std::string> leftovers() const {
    // The host writes its temporary file beside the output under a name with a leading dot, which
    // is what this looks for. The iterator does not descend into subfolders and does not report
    // "." or "..", so an empty result means that nothing was left.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(mDir))
      if (e.path().filename().string()[0] == '.') out.push_back(e.path().filename().string());
    return out;
  }

  fs::path mDir;
};

// A saved state taken apart: a 32-bit name length, the preset name without a terminator, then the
// parameter values as doubles in index order. When the bytes are too short `values` stays empty,
// which is why callers assert its size before they index it.
struct StateChunk {
  std::string name;
  std::vector<double> values;
};

// Records a test failure for a wrong size and still returns something, so the caller decides
// whether to go on. The fields are read in the machine's own byte order.
StateChunk ParseState(const std::vector<uint8_t>& b) {
  StateChunk s;
  EXPECT_GE(b.size(), 4u);
  // The check above does not stop the function, so this return keeps memcpy from reading past the
  // end.
  if (b.size() < 4) return s;
  int32_t len = 0;
  std::memcpy(&len, b.data(), 4);
  EXPECT_GE(len, 0);
  // With the name "default" the length is 7, and the state must be exactly 4 + 7 + 464 = 475
  // bytes.
  EXPECT_EQ(b.size(), 4u + static_cast<size_t>(len) + 8u * kNumParams) << "name length " << len;
  // The sign is tested first because a negative length added to an unsigned size would wrap
  // around. A state that is too long has failed the check above but is still parsed, since all its
  // values are there.
  if (len < 0 || b.size() < 4u + len + 8u * kNumParams) return s;
  s.name.assign(reinterpret_cast<const char*>(b.data()) + 4, len);
  s.values.resize(kNumParams);
  // The values start right after the name, at offset 11 for a name of 7 characters, so they need
  // not be aligned for a double. Copying the bytes avoids a misaligned read.
  std::memcpy(s.values.data(), b.data() + 4 + len, 8 * kNumParams);
  return s;
}

// A whole audio file in memory. The samples are interleaved: channel c of frame i is at i *
// channels + c.
struct AudioInfo {
  int channels = 0, rate = 0;
  int64_t frames = 0;
  std::vector<double> samples;
};

// A file that cannot be opened fails the test here and gives zero channels and frames, so loops
// over the result do nothing.
AudioInfo ReadAudio(const fs::path& p) {
  AudioInfo a;
  SF_INFO info{};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  // There is no handle after a failed open. Passing null asks libsndfile for the error of the last
  // open.
  EXPECT_NE(f, nullptr) << p << ": " << sf_strerror(nullptr);
  if (!f) return a;
  a.channels = info.channels;
  a.rate = info.samplerate;
  a.frames = info.frames;
  a.samples.resize(static_cast<size_t>(info.frames) * info.channels);
  // The sf_readf functions count in frames, not samples, so the buffer must hold frames * channels
  // values, as sized above.
  sf_readf_double(f, a.samples.data(), info.frames);
  sf_close(f);
  return a;
}

// Writes a 16-bit file with a click of 0.5 in the first channel at frames 0, 100, 200 and so on;
// further channels stay silent. The mono test uses it with one channel, the error test with four,
// to get a file the host must refuse.
void WriteWav(const fs::path& p, int channels, int frames) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = 44100;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<double> data(static_cast<size_t>(frames) * channels, 0.0);
  for (int i = 0; i < frames; ++i) data[static_cast<size_t>(i) * channels] = (i % 100 == 0) ? 0.5 : 0.0;
  sf_writef_double(f, data.data(), frames);
  sf_close(f);
}

// First frame at or after `from` where channel `c` exceeds `threshold`, or -1.
int64_t FirstAbove(const AudioInfo& a, int c, int64_t from, double threshold) {
  // `from` itself is included and the sign of the sample is ignored. The caller must pass a
  // channel the file has. Since -1 means that nothing was found, callers compare the result with 0
  // or with a frame number.
  for (int64_t i = from; i < a.frames; ++i)
    if (std::fabs(a.samples[static_cast<size_t>(i) * a.channels + c]) > threshold) return i;
  return -1;
}

// First frame at which two renders differ, or -1 when they are the same.
int64_t FirstDifference(const AudioInfo& a, const AudioInfo& b) {
  // Renders of different shape count as different from the first frame on.
  if (a.channels != b.channels || a.samples.size() != b.samples.size()) return 0;
  // Samples are compared exactly, with no tolerance. Dividing the sample index by the channel
  // count gives the frame: in stereo, samples 88200 and 88201 both belong to frame 44100.
  for (size_t i = 0; i < a.samples.size(); ++i)
    if (a.samples[i] != b.samples[i]) return static_cast<int64_t>(i) / a.channels;
  return -1;
}

// Renders the same command twice and compares whole files, so a difference in the header would
// fail as much as one in the samples. The sample checks then make sure that the two equal files
// are not both silent or full of NaN.
TEST_F(HostTest, ImpulseThroughDefaultsIsDeterministic) {
  // At the first frame (inside the fade-in every instance starts with) and half a second in.
  for (const char* signal : {"impulse", "impulse:0.5"}) {
    SCOPED_TRACE(signal);
    render({"--signal", signal, "--seconds", "2", "--out", path("a.wav")});
    render({"--signal", signal, "--seconds", "2", "--out", path("b.wav")});
    EXPECT_EQ(ReadBytes(path("a.wav")), ReadBytes(path("b.wav")));

    AudioInfo a = ReadAudio(path("a.wav"));
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.rate, 44100);
    // 2 s at 44100 Hz.
    EXPECT_EQ(a.frames, 88200);
    double energy = 0.0;
    for (double v : a.samples) {
      ASSERT_TRUE(std::isfinite(v));
      energy += v * v;
    }
    EXPECT_GT(energy, 0.0) << "the impulse produced silence";
  }
  // The later impulse rings: reflections follow it on both sides.
  AudioInfo a = ReadAudio(path("a.wav"));
  // a.wav now comes from the last pass of the loop, with the impulse at 0.5 s, which is frame
  // 22050. The search starts 100 frames later so that the impulse itself cannot satisfy it.
  for (int c = 0; c < 2; ++c) EXPECT_GT(FirstAbove(a, c, 22050 + 100, 0.001), 0) << "channel " << c;
}

// Looks for pieces of the printed summary rather than the whole text, because the timings in it
// change from run to run.
TEST_F(HostTest, SummaryReportsFramesChannelsAndLevels) {
  HostRun r = host({"render", "--signal", "sine:1000", "--seconds", "1", "--out", path("s.wav")});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("44100 frames, 44100 Hz, 2 channels"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("channel 1 (left): peak"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("channel 2 (right): peak"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("RMS"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("real-time factor"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" s in the plug-in, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" s in the host's own work, for 1.000 s of audio"), std::string::npos) << r.out;
  // Standard error goes to a file here, so the host sees no terminal. Any byte in it fails the
  // test.
  EXPECT_EQ(r.err, "") << "no progress bar or warning when stderr is not a terminal";
}

// Each form of PARAM and VALUE reaches its parameter, as the saved state shows.
TEST_F(HostTest, SetReachesTheParameter) {
  // The defaults are taken from a run without --set, so the test does not have to list them.
  render({"--signal", "silence", "--seconds", "0.1", "--out", path("d.wav"), "--state-out", path("defaults.bin")});
  StateChunk defaults = ParseState(ReadBytes(path("defaults.bin")));
  ASSERT_EQ(defaults.values.size(), static_cast<size_t>(kNumParams));

  // `value` is what the saved state must hold after a round trip through float. For 0.1 that is
  // about 0.1000000015, so comparing with the plain double would fail.
  struct Case { const char* set; int index; double value; };
  // For a parameter with named values the expected number is the one stored for that text, for
  // example 6 for "X-DELAY II". The index is given separately, so a name that resolves to the
  // wrong parameter is caught.
  const Case cases[] = {
      {"Gain=-6", 0, -6.0},                    // name
      {"decay=10.5", 5, 10.5},                 // name, any case
      {"kSize2=80", 18, 80.0},                 // identifier
      {"KPANLFOMODEPU=4", 26, 4.0},            // identifier of parameter 26, any case
      {"7=33", 7, 33.0},                       // index
      {"Time Mode=X-DELAY II", 10, 6.0},       // value text
      {"kQV2InputPU=qv1/st+in", 22, 4.0},      // value text, any case
      {"Size Sync=1/4", 28, 0.0},              // value text that looks like a number
      {"Filter2 Mode=24db LP", 38, 3.0},       // value text of a list with LINK first
      {"Mix=50%", 6, 50.0},                    // number with its unit
      {"T-Mod Rate=0.1 Hz", 3, 0.1},           // number with its unit after a blank
      {"Pan 1=-100", 40, -100.0},              // the minimum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    render({"--signal", "silence", "--seconds", "0.1", "--out", path("x.wav"), "--set", c.set, "--state-out",
            path("x.bin")});
    StateChunk s = ParseState(ReadBytes(path("x.bin")));
    ASSERT_EQ(s.values.size(), static_cast<size_t>(kNumParams));
    // The host automation path carries 32-bit floats.
    EXPECT_EQ(s.values[c.index], static_cast<double>(static_cast<float>(c.value)));
    // The other 57 values must equal the defaults exactly, so a setting that spills over into
    // another parameter fails.
    for (int i = 0; i < kNumParams; ++i) {
      if (i == c.index) continue;
      EXPECT_EQ(s.values[i], defaults.values[i]) << "parameter " << i << " changed";
    }
  }
}

TEST_F(HostTest, LaterSetWinsAndStateComesFirst) {
  // Leaves Decay 20 and Gain 3 in a.bin. The second run sets only Gain, so its Decay can come from
  // nowhere but the file.
  render({"--signal", "silence", "--seconds", "0.1", "--out", path("a.wav"), "--set", "Decay=20", "--set",
          "Gain=3", "--state-out", path("a.bin")});
  // The state holds Decay 20; --set is applied after it, and the second --set of a parameter wins.
  render({"--signal", "silence", "--seconds", "0.1", "--out", path("b.wav"), "--state-in", path("a.bin"), "--set",
          "Gain=-3", "--set", "Gain=-4", "--state-out", path("b.bin")});
  StateChunk s = ParseState(ReadBytes(path("b.bin")));
  ASSERT_EQ(s.values.size(), static_cast<size_t>(kNumParams));
  EXPECT_EQ(s.values[5], 20.0);
  // The value tells the order: 3 would mean that the state was applied last, -3 that the first
  // --set won.
  EXPECT_EQ(s.values[0], -4.0);
}

// Three renders of the same signal: one with the settings given as options, one with them restored
// from the saved state, and one with the defaults as a control.
TEST_F(HostTest, SavedStateRestoresTheSameRender) {
  const std::vector<std::string> sets = {"--set", "Time Mode=DELAY II", "--set", "Decay=80", "--set",
                                         "QV2 Input=QV1", "--set", "QV2-Level=70", "--set", "Mix=90",
                                         "--set", "T-LFO Targets=QV 1+2"};
  std::vector<std::string> first = {"--signal", "demo", "--seconds", "1.5", "--out", path("a.wav"), "--state-out",
                                    path("a.bin")};
  first.insert(first.end(), sets.begin(), sets.end());
  render(first);
  // No --set here, so any match with the first render comes through a.bin alone.
  render({"--signal", "demo", "--seconds", "1.5", "--out", path("b.wav"), "--state-in", path("a.bin"),
          "--state-out", path("b.bin")});
  render({"--signal", "demo", "--seconds", "1.5", "--out", path("c.wav")});

  EXPECT_EQ(ReadBytes(path("a.wav")), ReadBytes(path("b.wav")));
  // Saving after a restore must reproduce the state byte for byte, the preset name included.
  EXPECT_EQ(ReadBytes(path("a.bin")), ReadBytes(path("b.bin")));
  // Without this control the comparison above would also pass if the settings were ignored in both
  // runs.
  EXPECT_NE(ReadBytes(path("a.wav")), ReadBytes(path("c.wav"))) << "the settings made no difference";
}

TEST_F(HostTest, AutomationReachesTheParameter) {
  // The three lines cover a bare name and number, quoted name and value, and words with blanks and
  // no quotes, where the host itself has to find the end of the parameter name. A whole-line
  // comment and a trailing one are mixed in.
  WriteText(path("auto.txt"),
            "# time  parameter  value\n"
            "0.05 Decay 12.5\n"
            "0.10 \"Time Mode\" \"DELAY I\"\n"
            "0.15 F-LFO Targets QV 1+2 X   # unquoted words with blanks\n");
  // The render lasts 0.5 s, so all three events, the last at 0.15 s, fall inside it. The state
  // shows the values held after the render.
  render({"--signal", "silence", "--seconds", "0.5", "--out", path("a.wav"), "--automation", path("auto.txt"),
          "--state-out", path("a.bin")});
  StateChunk s = ParseState(ReadBytes(path("a.bin")));
  ASSERT_EQ(s.values.size(), static_cast<size_t>(kNumParams));
  EXPECT_EQ(s.values[5], 12.5);
  EXPECT_EQ(s.values[10], 2.0);
  EXPECT_EQ(s.values[34], 6.0);
}

// Out Swap acts in the sample it is set in, so the output shows where the
// host applied the event: at its own frame, not at the start of its block.
TEST_F(HostTest, AutomationActsAtItsFrameWhateverTheBlockSize) {
  // 1.0 s is frame 44100 at the default rate.
  WriteText(path("swap.txt"), "1.0 \"Out Swap\" 1\n");
  // Swapping the outputs can only be seen if the two sides of the signal differ; with equal sides
  // the first comparison below would find no difference.
  const std::vector<std::string> base = {"--signal", "noise", "--seconds", "1.5"};
  auto run = [&](const std::string& name, const std::string& block, bool automate) {
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--block", block, "--out", path(name)});
    if (automate) args.insert(args.end(), {"--automation", path("swap.txt")});
    render(args);
  };
  run("plain.wav", "512", false);
  // Serves as the reference: with blocks of one frame an event cannot be early or late within its
  // block.
  run("one.wav", "1", true);
  run("512.wav", "512", true);
  run("random.wav", "random", true);

  AudioInfo one = ReadAudio(path("one.wav"));
  // The render without automation must match up to frame 44099 and differ from 44100 on.
  EXPECT_EQ(FirstDifference(ReadAudio(path("plain.wav")), one), 44100) << "the event acted at another frame";
  // 44100 is 86 * 512 + 68, so the event lies 68 frames into a block. Applied at the start of that
  // block, it would show at frame 44032.
  EXPECT_EQ(FirstDifference(ReadAudio(path("512.wav")), one), -1) << "blocks of 512";
  EXPECT_EQ(FirstDifference(ReadAudio(path("random.wav")), one), -1) << "random blocks";
}

// A state file that the plug-in can only partly read, and automation past
// the end, are used as far as they go, and a warning line says so.
TEST_F(HostTest, WarningsSayWhatWasUsed) {
  // Decay is parameter 5 and Size2 parameter 18, so a file cut after ten values keeps the first
  // and loses the second. Both are set away from their defaults to tell the two sources apart.
  render({"--signal", "silence", "--seconds", "0.1", "--out", path("a.wav"), "--set", "Decay=20", "--set", "Size2=80",
          "--state-out", path("full.bin")});
  render({"--signal", "silence", "--seconds", "0.1", "--out", path("d.wav"), "--state-out", path("defaults.bin")});
  const std::vector<uint8_t> full = ReadBytes(path("full.bin"));
  const StateChunk defaults = ParseState(ReadBytes(path("defaults.bin")));
  ASSERT_EQ(full.size(), 475u);  // "default" and 58 values
  // The header takes 4 + 7 = 11 bytes and a value 8, so cut(10) gives 91 bytes, the size its
  // warning has to name. The argument must not exceed 58.
  auto cut = [&](size_t values) { return std::vector<uint8_t>(full.begin(), full.begin() + 11 + 8 * values); };
  // Four zero bytes are a name length of 0. With the 464 bytes of values after it the state is
  // complete, so no warning is expected.
  std::vector<uint8_t> unnamed = {0, 0, 0, 0};
  unnamed.insert(unnamed.end(), full.begin() + 11, full.end());

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string warning;  // "" for none
    int fromFile;         // parameters 0 to fromFile - 1 hold the file's values
  };
  // The rows go from complete states over cut ones to headers that cannot be used: no bytes at
  // all, and a name length of 100 with two bytes behind it. In the last two nothing is taken from
  // the file.
  const Case cases[] = {
      {"full", full, "", 58},
      {"unnamed", unnamed, "", 58},  // a state saved while the name was empty
      {"ten", cut(10), "(91 bytes, name length 7; a complete state has 4 + name length + 464): used its preset "
                       "name and parameters 0 to 9; parameters 10 to 57 took their defaults", 10},
      {"57", cut(57), "used its preset name and parameters 0 to 56; parameter 57 took its default", 57},
      {"empty", {}, "(0 bytes, too short for the name length): used nothing; every parameter took its default; "
                    "the preset name was kept", 0},
      {"longname", {100, 0, 0, 0, 'a', 'b'}, "(6 bytes, name length 100; a complete state has 4 + name length + "
                                             "464): used nothing; every parameter took its default; the preset name "
                                             "was kept", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = path(std::string(c.name) + ".bin");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the host opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
    // Uses host() and not render() because the text on standard error is part of the test: the run
    // succeeds and still warns.
    HostRun r = host({"render", "--signal", "silence", "--seconds", "0.1", "--out", path("x.wav"), "--state-in",
                      file.string(), "--state-out", path("x.bin")});
    ASSERT_EQ(r.rc, 0) << r.err;
    if (c.warning.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      // rfind with position 0 matches only at the start, so the warning must open the output.
      EXPECT_EQ(r.err.rfind("warning: state file " + file.string() + " holds no complete state (", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    }
    StateChunk s = ParseState(ReadBytes(path("x.bin")));
    ASSERT_EQ(s.values.size(), static_cast<size_t>(kNumParams));
    // For the row "ten", fromFile is 10: parameter 5 must be 20 from the file and parameter 18 the
    // default. With 57 or 58 both come from the file.
    EXPECT_EQ(s.values[5], c.fromFile > 5 ? 20.0 : defaults.values[5]);
    EXPECT_EQ(s.values[18], c.fromFile > 18 ? 80.0 : defaults.values[18]);
  }

  // Only the first event lies inside the 0.1 s render. The time 1e300 is a valid double but far
  // beyond any frame count a 64-bit integer holds, and it must count as late like 0.2 does.
  WriteText(path("late.txt"), "0.05 Decay 30\n1e300 Decay 40\n0.2 Decay 50\n");
  HostRun r = host({"render", "--signal", "silence", "--seconds", "0.1", "--out", path("x.wav"), "--automation",
                    path("late.txt"), "--state-out", path("x.bin")});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "warning: " + path("late.txt").string() +
                       ": 2 automation events after the end of the render (0.1 s) were not applied\n");
  // Had a late event been applied at the end after all, this would read 40 or 50.
  EXPECT_EQ(ParseState(ReadBytes(path("x.bin"))).values[5], 30.0);
}

// In a tempo-synced delay mode the echo lasts a share of a beat, so the
// host's tempo shows in the echo time: half the tempo, twice the time.
TEST_F(HostTest, TempoReachesThePlugIn) {
  // An impulse gives the echo a clear starting point. Both runs share these settings and differ
  // only in the tempo and the output file.
  const std::vector<std::string> synced = {"--signal", "impulse:0.5", "--seconds", "2",   "--set", "Time Mode=DELAY I",
                                           "--set",    "Size Sync=1/4", "--set", "Mix=100"};
  std::vector<std::string> fast = synced, slow = synced;
  fast.insert(fast.end(), {"--tempo", "120", "--out", path("fast.wav")});
  slow.insert(slow.end(), {"--tempo", "60", "--out", path("slow.wav")});
  render(fast);
  render(slow);
  AudioInfo f = ReadAudio(path("fast.wav")), s = ReadAudio(path("slow.wav"));
  // 0.5 s at 44100 Hz.
  const int64_t impulse = 22050;
  // The search starts at the impulse itself. The two checks below require a later frame, so they
  // also show that with Mix at 100 the direct impulse does not appear on this channel.
  int64_t echoFast = FirstAbove(f, 1, impulse, 0.01), echoSlow = FirstAbove(s, 1, impulse, 0.01);
  ASSERT_GT(echoFast, impulse);
  ASSERT_GT(echoSlow, impulse);
  // An echo n frames after the impulse at 120 BPM must come 2n frames after it at 60 BPM, give or
  // take 4 frames.
  EXPECT_NEAR(static_cast<double>(echoSlow - impulse), 2.0 * static_cast<double>(echoFast - impulse), 4.0);
}

TEST_F(HostTest, MonoRendersOneChannel) {
  HostRun r = host({"render", "--signal", "impulse", "--channels", "1", "--seconds", "1", "--out", path("m.wav")});
  ASSERT_EQ(r.rc, 0) << r.err;
  // The comma is part of the match, so "1 channels" would fail.
  EXPECT_NE(r.out.find("1 channel,"), std::string::npos) << r.out;
  AudioInfo a = ReadAudio(path("m.wav"));
  EXPECT_EQ(a.channels, 1);
  EXPECT_EQ(a.frames, 44100);
  double energy = 0.0;
  for (double v : a.samples) energy += v * v;
  EXPECT_GT(energy, 0.0);

  // A mono file stays mono.
  WriteWav(path("in.wav"), 1, 20000);
  // No --channels is given, so the channel count has to come from the file.
  render({"--in", path("in.wav"), "--out", path("m2.wav"), "--tail", "0.5"});
  AudioInfo b = ReadAudio(path("m2.wav"));
  EXPECT_EQ(b.channels, 1);
  // The tail adds 0.5 * 44100 = 22050 frames to the input, 42050 in all.
  EXPECT_EQ(b.frames, 20000 + 22050);
}

// Compares the default block size with random blocks and with 129. 88200 frames are 683 blocks of
// 129 and a rest of 93, so a short last block is covered too.
TEST_F(HostTest, BlockSizesGiveTheSameOutput) {
  render({"--signal", "demo", "--seconds", "2", "--out", path("a.wav")});
  render({"--signal", "demo", "--seconds", "2", "--out", path("b.wav"), "--block", "random"});
  render({"--signal", "demo", "--seconds", "2", "--out", path("c.wav"), "--block", "129"});
  EXPECT_EQ(ReadBytes(path("a.wav")), ReadBytes(path("b.wav")));
  EXPECT_EQ(ReadBytes(path("a.wav")), ReadBytes(path("c.wav")));
}

// A file written by the test in doubles: noise bursts, the same on both sides of a stereo file.
void WriteSignal(const fs::path& p, int channels, int frames) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = 44100;
  // Stored as doubles, the samples reach the host exactly as computed here, with no rounding to a
  // smaller format.
  info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<double> data(static_cast<size_t>(frames) * channels);
  // A fixed seed makes the noise the same in each call, so the mono and the stereo file hold the
  // same signal. The unsigned arithmetic below wraps by design of the language.
  uint32_t x = 12345;
  for (int i = 0; i < frames; ++i) {
    x = x * 1664525u + 1013904223u;
    // A burst fills the first 2000 of each 11025 frames, a quarter of a second; the rest is zero.
    // x >> 8 keeps 24 bits, 0 to 16777215, which the division and subtraction map to -1 up to just
    // under 1, and the factor 0.5 halves that.
    double v = (i % 11025) < 2000 ? (static_cast<double>(x >> 8) / 8388608.0 - 1.0) * 0.5 : 0.0;
    for (int c = 0; c < channels; ++c) data[static_cast<size_t>(i) * channels + c] = v;
  }
  sf_writef_double(f, data.data(), frames);
  sf_close(f);
}

// A file is read whole and in order whatever the block size, and a mono
// file rendered as stereo is the stereo file with two equal sides.
TEST_F(HostTest, FileInputAtAnyBlockSize) {
  const int frames = 50000;  // several read-ahead pieces, not a multiple of any block size used
  WriteSignal(path("stereo.wav"), 2, frames);
  WriteSignal(path("mono.wav"), 1, frames);
  // No --bits here: the output takes over the input's sample format, 64-bit float, so even the
  // smallest difference between the runs would show in the bytes.
  render({"--in", path("stereo.wav"), "--out", path("a.wav"), "--tail", "0.25"});
  render({"--in", path("stereo.wav"), "--out", path("b.wav"), "--tail", "0.25", "--block", "7"});
  render({"--in", path("stereo.wav"), "--out", path("c.wav"), "--tail", "0.25", "--block", "random"});
  // Equal bytes are possible only because the mono and the stereo input have the same sample
  // format, which decides that of the output.
  render({"--in", path("mono.wav"), "--channels", "2", "--out", path("d.wav"), "--tail", "0.25"});
  EXPECT_EQ(ReadBytes(path("a.wav")), ReadBytes(path("b.wav")));
  EXPECT_EQ(ReadBytes(path("a.wav")), ReadBytes(path("c.wav")));
  EXPECT_EQ(ReadBytes(path("a.wav")), ReadBytes(path("d.wav")));
  AudioInfo a = ReadAudio(path("a.wav"));
  // 0.25 s of tail is 11025 frames.
  EXPECT_EQ(a.frames, frames + 11025);
  EXPECT_GT(FirstAbove(a, 0, 11025, 0.01), 0) << "the second burst is missing";
}

TEST_F(HostTest, OutputFormats) {
  // One row per pairing of file type and sample size. `format` is the libsndfile code the finished
  // file must report.
  struct Case { const char* file; const char* bits; int format; };
  // 32 and 64 bits mean floating point in these files, 16 and 24 mean integers.
  const Case cases[] = {
      {"a.wav", "16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},  {"a24.wav", "24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {"a32.wav", "32", SF_FORMAT_WAV | SF_FORMAT_FLOAT}, {"a64.wav", "64", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
      {"a.flac", "24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}, {"a.aiff", "16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A rate other than the default shows that --rate reaches the file header: 0.2 s at 48000 Hz
    // is 9600 frames.
    render({"--signal", "sine:440", "--seconds", "0.2", "--rate", "48000", "--bits", c.bits, "--out", path(c.file)});
    SF_INFO info{};
    SNDFILE* f = sf_open(path(c.file).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.frames, 9600);
    sf_close(f);
  }
}

TEST_F(HostTest, ListAndParamsShowWhatTheEntryReports) {
  // Checks that chosen names and codes appear somewhere in the text, so the layout of the listing
  // may change without breaking the test.
  HostRun list = host({"list"});
  ASSERT_EQ(list.rc, 0) << list.err;
  for (const char* s : {"aufx", "ZOru", "RAVu", "vkr-audio: RUZERUvodo", "3.0.1", "RUZERUvodo_Entry",
                        "RUZERUvodo_ViewEntry", "1-1 2-2"})
    EXPECT_NE(list.out.find(s), std::string::npos) << s << " missing in\n" << list.out;

  HostRun params = host({"params"});
  ASSERT_EQ(params.rc, 0) << params.err;
  EXPECT_NE(params.out.find("kPanLFOModePU"), std::string::npos);
  EXPECT_NE(params.out.find("Latency Correction"), std::string::npos);
  EXPECT_NE(params.out.find("QUOVAN I | QUOVAN II"), std::string::npos);

  HostRun json = host({"params", "--json"});
  ASSERT_EQ(json.rc, 0) << json.err;
  size_t count = 0;
  // Counts the objects by their "index" key instead of parsing the JSON. Searching on from p + 1
  // moves past the match just found; from p the loop would never end.
  for (size_t p = json.out.find("\"index\":"); p != std::string::npos; p = json.out.find("\"index\":", p + 1))
    ++count;
  EXPECT_EQ(count, static_cast<size_t>(kNumParams));
  // Ties the exact key order and spacing of the JSON for one parameter, so a change in the
  // formatting shows up here.
  EXPECT_NE(json.out.find("{\"index\": 26, \"identifier\": \"kPanLFOModePU\", \"name\": \"P-LFO Wave\""),
            std::string::npos);
  EXPECT_EQ(json.out.front(), '[');
}

// A bundle made in the test folder from a registration text; `library` may be absolute.
fs::path MakeBundle(const fs::path& dir, const std::string& registration) {
  // An empty registration text leaves a bundle folder without Registration.txt, which is itself
  // one of the error cases. `dir` is returned so that a call can be used as an argument or
  // initializer.
  fs::create_directories(dir / "Contents");
  if (!registration.empty()) WriteText(dir / "Contents" / "Registration.txt", registration);
  return dir;
}

// The text ends with a line break so that callers can append another line. A later line with the
// same key replaces the earlier one, and tests use that to change the type or the version.
std::string RegistrationText(const std::string& library, const std::string& entry) {
  return "type = aufx\nsubtype = ZOru\nmanufacturer = RAVu\nname = vkr-audio: RUZERUvodo\nversion = 3.0.1\n"
         "version_number = 196609\nlibrary = " + library + "\nentry = " + entry + "\n";
}

// Every bad input: a one-line message, its exit code, and an existing output
// file that stays as it was with no temporary file left beside it.
TEST_F(HostTest, ErrorsAreClearAndLeaveTheOutputAlone) {
  // Input files come first, then bundles that each break at a different stage: no registration,
  // library missing, key missing, bad code, entry not exported, instance refused, and a file that
  // is no library.
  WriteText(path("notaudio.wav"), "this is not audio\n");
  WriteWav(path("quad.wav"), 4, 1000);
  WriteText(path("bad_auto.txt"), "0.1 Decay 20\n0.2 Decay loud\n");
  // 1e400 is beyond the largest double, about 1.8e308, so the number cannot be represented at all.
  WriteText(path("huge_time.txt"), "1e400 Decay 20\n");
  MakeBundle(path("empty.component"), "");
  MakeBundle(path("nolib.component"), RegistrationText("Linux/RUZERUvodo.so", "RUZERUvodo_Entry"));
  MakeBundle(path("nokey.component"), "type = aufx\nsubtype = ZOru\nmanufacturer = RAVu\nlibrary = x.so\n");
  MakeBundle(path("badcode.component"), RegistrationText(RUZ_FAILING_MODULE, "Failing_Entry") + "type = fx\n");
  // The library loads but exports only Failing_Entry, so the lookup of the name given here has to
  // fail.
  MakeBundle(path("nosym.component"), RegistrationText(RUZ_FAILING_MODULE, "RUZERUvodo_Entry"));
  // Loading and lookup succeed here. The entry then answers the open call with kCompErrMemFull,
  // the -108 in the expected message.
  MakeBundle(path("fails.component"), RegistrationText(RUZ_FAILING_MODULE, "Failing_Entry"));
  // The file exists but is plain text, which separates "cannot load" from "is missing".
  MakeBundle(path("notlib.component"), RegistrationText((mDir / "notaudio.wav").string(), "RUZERUvodo_Entry"));

  // rc is 2 for a wrong command line or a wrong value, also one in an automation file, and 1 when
  // a file, folder or bundle cannot be used. `message` is a part of the error text, so two rows
  // may run the same command to check two parts.
  struct Case {
    std::vector<std::string> args;
    int rc;
    std::string message;
    bool withBundle = true;
  };
  const std::string d = mDir.string() + "/";
  // Some values sit just past a rounding edge. 0.00001 s is 0.441 frames at 44100 Hz and 0.00005 s
  // is 0.4 frames at 8000 Hz, so both round to zero. An impulse at 0.99999 s is at 44099.56, which
  // rounds to 44100, one past the last frame of a 1 s render.
  const Case cases[] = {
      {{"render", "--no-such-option"}, 2, "unknown option '--no-such-option' for render; valid: --help, --in"},
      {{"rendr"}, 2, "unknown command 'rendr'; valid commands: list, params, render"},
      {{"render", "--set", "Loudness=3"}, 2, "unknown parameter \"Loudness\"; use an index 0 to 57"},
      {{"render", "--set", "Loudness=3"}, 2, "\"Latency Correction\""},  // the valid names are listed
      {{"render", "--set", "58=1"}, 2, "parameter index 58 is out of range"},
      {{"render", "--set", "Time Mode=FAST"}, 2, "unknown value \"FAST\" for \"Time Mode\""},
      {{"render", "--set", "Time Mode=FAST"}, 2, "\"QUOVAN I\", \"QUOVAN II\""},  // the valid texts are listed
      {{"render", "--set", "Gain=13"}, 2, "value 13 is out of range for \"Gain\" (0, kGain): -30 to 12 dB"},
      {{"render", "--set", "T-LFO Wave=PULSE"}, 2, "unknown value \"PULSE\""},
      {{"render", "--set", "Decay=nan"}, 2, "is not a number"},
      {{"render", "--set", "Mix=abc"}, 2, "--set \"Mix=abc\": value \"abc\" for \"Mix\" (6, kMix) is not a number; "
                                          "valid: a number 0 to 100 %"},
      {{"render", "--set", "Gain=1e400"}, 2, "value 1e400 is out of range for \"Gain\" (0, kGain): -30 to 12 dB"},
      {{"render", "--set", "Time Mode=-1e400"}, 2, "value -1e400 is out of range for \"Time Mode\""},
      {{"render", "--seconds", "0.00001"}, 2, "--seconds 1e-05 rounds to no frame at 44100 Hz"},
      {{"render", "--seconds", "0.00005", "--rate", "8000"}, 2, "--seconds 5e-05 rounds to no frame at 8000 Hz"},
      {{"render", "--seconds", "abc"}, 2, "--seconds cannot be 'abc'; valid: S, length of a built-in signal"},
      {{"render", "--tempo", "fast"}, 2, "--tempo cannot be 'fast'; valid: BPM, host tempo"},
      {{"render", "--rate", "44100.5"}, 2, "--rate must be a whole number of Hz from 8000 to 768000, not 44100.5"},
      {{"render", "--signal", "impulse:0.99999", "--seconds", "1"}, 2, "impulse:S"},  // falls on the frame after the end
      {{"render", "--automation", d + "huge_time.txt"}, 2, "huge_time.txt:1: the time '1e400' is out of range"},
      {{"render", "--set", "Decay"}, 2, "--set expects PARAM=VALUE"},
      {{"render", "--channels", "3"}, 2, "--channels must be 1 or 2"},
      {{"render", "--block", "0"}, 2, "--block must be"},
      {{"render", "--block", "70000"}, 2, "--block must be"},
      {{"render", "--bits", "8"}, 2, "--bits must be 16, 24, 32 or 64"},
      {{"render", "--rate", "4000"}, 2, "--rate must be"},
      {{"render", "--signal", "chirp"}, 2, "unknown signal 'chirp'"},
      {{"render", "--signal", "sine:-5"}, 2, "sine:HZ"},
      {{"render", "--signal", "impulse:5", "--seconds", "1"}, 2, "impulse:S"},
      {{"render", "--in", d + "quad.wav", "--signal", "noise"}, 2, "either --in or --signal"},
      {{"render", "--automation", d + "bad_auto.txt"}, 2, "bad_auto.txt:2: value \"loud\""},
      {{"render", "--in", d + "missing.wav"}, 1, "cannot read " + d + "missing.wav: No such file"},
      {{"render", "--in", d + "notaudio.wav"}, 1, "not an audio file"},
      {{"render", "--in", d + "quad.wav"}, 1, "has 4 channels; only mono and stereo"},
      {{"render", "--state-in", d + "missing.bin"}, 1, "cannot read state file"},
      {{"render", "--state-out", d + "no/such/folder/s.bin"}, 1, "does not exist"},
      {{"render", "--state-out", d}, 1, "it is a folder"},
      {{"render", "--automation", d + "missing.txt"}, 1, "cannot read automation file"},
      {{"render", "--bundle", d + "nowhere.component"}, 1, "no plug-in bundle at", false},
      {{"render", "--bundle", d + "empty.component"}, 1, "cannot read Contents/Registration.txt", false},
      {{"render", "--bundle", d + "nolib.component"}, 1, "library Linux/RUZERUvodo.so is missing", false},
      {{"render", "--bundle", d + "nokey.component"}, 1, "missing 'entry'", false},
      {{"render", "--bundle", d + "badcode.component"}, 1, "type must be a four-character code", false},
      {{"render", "--bundle", d + "notlib.component"}, 1, "cannot load", false},
      {{"render", "--bundle", d + "nosym.component"}, 1, "does not export the entry RUZERUvodo_Entry", false},
      {{"render", "--bundle", d + "fails.component"}, 1, "opening an instance failed with error -108", false},
      {{"list", "--bundle", d + "fails.component"}, 1, "opening an instance failed", false},
      {{"params", "--bundle", d + "nosym.component"}, 1, "does not export the entry", false},
  };
  const std::string kept = "an earlier render\n";
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    // Written anew for each row, so that a row which damaged the file cannot affect the next.
    WriteText(path("out.wav"), kept);
    std::vector<std::string> args = c.args;
    // Only render takes an output file. The misspelled command and the rows for list and params
    // run without it.
    if (args[0] == "render") {
      args.push_back("--out");
      args.push_back(path("out.wav"));
    }
    HostRun r = host(args, c.withBundle);
    EXPECT_EQ(r.rc, c.rc) << r.err;
    EXPECT_EQ(r.err.rfind("ruzeruvodo-host: error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Exactly one line break: the message must neither spread over several lines nor lack its end.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    EXPECT_EQ(ReadText(path("out.wav")), kept);
    // GoogleTest evaluates the streamed text only when the check fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
  }
}

TEST_F(HostTest, InterruptedRenderLeavesTheOutputAlone) {
  const std::string kept = "an earlier render\n";
  WriteText(path("out.wav"), kept);
  // 20000 s are 882 million frames, enough that the render should still be running when the signal
  // arrives.
  pid_t pid = spawn({"render", "--signal", "noise", "--seconds", "20000", "--out", path("out.wav")});
  // Must stop the test on failure: the kill below with a pid of -1 would signal all processes the
  // user may signal.
  ASSERT_GT(pid, 0);
  // Wait until the render is under way (its temporary file exists).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Sending the signal earlier could hit the host before it has created anything to clean up. The
  // deadline keeps a host that never gets there from hanging the test.
  while (leftovers().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(leftovers().empty()) << "the render never started";
  ::kill(pid, SIGINT);
  HostRun r = wait(pid);
  // 128 + SIGINT (2). wait() gives 130 both for that exit code and for a death by the signal, so
  // the message checked next is what shows that the host handled the interrupt itself.
  EXPECT_EQ(r.rc, 130) << r.err;
  EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
  EXPECT_EQ(ReadText(path("out.wav")), kept);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(HostTest, DemoRendersTheDefaultCommandLine) {
  // What the README's first command runs (there from the repository root).
  HostRun r = host({"render", "--signal", "demo", "--out", path("out.wav")});
  ASSERT_EQ(r.rc, 0) << r.err;
  // Without --seconds the demo signal runs for its own length: 264600 / 44100 = 6 s.
  EXPECT_NE(r.out.find("264600 frames, 44100 Hz, 2 channels"), std::string::npos) << r.out;
  AudioInfo a = ReadAudio(path("out.wav"));
  EXPECT_EQ(a.frames, 264600);
}

TEST_F(HostTest, HelpExitsCleanly) {
  // No bundle is passed, so the help has to work without a plug-in.
  HostRun r = host({"--help"}, false);
  EXPECT_EQ(r.rc, 0);
  for (const char* s : {"list", "params", "render"}) EXPECT_NE(r.out.find(s), std::string::npos) << r.out;
  HostRun none = host({}, false);
  // A call with no arguments at all counts as a usage error, unlike an explicit --help.
  EXPECT_EQ(none.rc, 2);
}

// A 0.2 s stereo tone in the given libsndfile format.
void WriteTone(const fs::path& p, int format) {
  // `format` must be one that libsndfile can write with two channels; otherwise the open fails and
  // the helper ends there.
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = 44100;
  info.format = format;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << p << ": " << sf_strerror(nullptr);
  std::vector<double> data(2 * 8820);
  // i / 2 is an integer division and gives the frame number, so both sides get the same sample.
  // 0.0626 radians a frame is about 439 Hz at 44100 Hz, and the peak of 0.5 leaves room in the
  // integer formats.
  for (size_t i = 0; i < data.size(); ++i) data[i] = 0.5 * std::sin(0.0626 * static_cast<double>(i / 2));
  sf_writef_double(f, data.data(), 8820);
  sf_close(f);
}

// Without --bits the output keeps an input file's sample format where its
// type holds it, else takes the widest the type holds; a built-in signal is
// float, else 24-bit. A --bits the type cannot hold stays an error.
TEST_F(HostTest, OutputSampleFormatFollowsTheInput) {
  // A row with `in` set renders a file of that format, otherwise a built-in signal. The zero and
  // the empty string mark what is not given.
  struct Case {
    int in;  // 0: a built-in signal
    const char* out;
    const char* bits;  // "" when not given
    int format;        // 0: refused
    const char* text;  // in the summary, or in the error
  };
  // The rows keep the input's format where they can, u-law in WAV included. FLAC holds no floating
  // point, so float and double inputs become 24-bit there, and unsigned 8-bit becomes signed
  // 8-bit.
  const Case cases[] = {
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "o.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "FLAC, 16-bit"},
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "o.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC, 24-bit"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.wav", "", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAV, 16-bit"},
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "o.wav", "", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAV, 16-bit"},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "o.wav", "", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "WAV, 24-bit"},
      {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "o.aiff", "", SF_FORMAT_AIFF | SF_FORMAT_DOUBLE, "AIFF, 64-bit float"},
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC, 24-bit"},
      {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "o.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC, 24-bit"},
      {SF_FORMAT_WAV | SF_FORMAT_ULAW, "o.wav", "", SF_FORMAT_WAV | SF_FORMAT_ULAW, "WAV, U-Law"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "o.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, "FLAC, 8-bit"},
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.wav", "16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAV, 16-bit"},
      {0, "o.wav", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "WAV, 32-bit float"},
      {0, "o.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC, 24-bit"},
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "o.flac", "32", 0, "FLAC files cannot hold 32-bit float samples"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.out) + " from format " + std::to_string(c.in) + " with --bits " + c.bits);
    std::vector<std::string> args = {"render", "--out", path(c.out)};
    if (c.in) {
      // The type bits of the format choose the extension, so the input's name fits its content.
      const std::string in = std::string("in.") + ((c.in & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC   ? "flac"
                                                   : (c.in & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF ? "aiff"
                                                                                                    : "wav");
      WriteTone(path(in), c.in);
      args.insert(args.end(), {"--in", path(in)});
    } else {
      args.insert(args.end(), {"--signal", "sine:440", "--seconds", "0.2"});
    }
    if (*c.bits) args.insert(args.end(), {"--bits", c.bits});
    // Several rows share an output name. Without this the refused row would find the o.flac of an
    // earlier row and its check for a missing file would fail.
    fs::remove(path(c.out));
    const HostRun r = host(args);
    if (!c.format) {
      EXPECT_EQ(r.rc, 2) << r.err;
      EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(path(c.out)));
      continue;
    }
    ASSERT_EQ(r.rc, 0) << r.err;
    // The line break closes the match, so the format must be the last thing on the line. 8820
    // frames are 0.200 s, for the tone file and the built-in signal alike.
    EXPECT_NE(r.out.find(std::string("8820 frames, 44100 Hz, 2 channels, 0.200 s, ") + c.text + "\n"),
              std::string::npos) << r.out;
    SF_INFO info{};
    SNDFILE* f = sf_open(path(c.out).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.frames, 8820);
    sf_close(f);
  }
}

// --version reads the registration of the bundle that --bundle or
// RUZERUVODO_BUNDLE names; without one it still tells the host's version.
TEST_F(HostTest, VersionOfTheHostAndThePlugIn) {
  // The library x.so does not exist in this bundle. The expected success shows that --version
  // reads only the registration and loads nothing.
  const fs::path other = MakeBundle(path("other.component"), RegistrationText("x.so", "X_Entry") + "version = 9.8.7\n");
  const std::string hostLine = std::string("ruzeruvodo-host ") + RUZ_HOST_VERSION + "\n";
  const std::string bundle = RUZ_BUNDLE_DIR;
  struct Case {
    const char* what;
    std::vector<std::string> args, env;
    int rc;
    std::string out, err;  // the whole output; a part of the error
  };
  // The last row still expects the host's own line on standard output although the run fails, so
  // that line may not depend on finding the plug-in.
  const Case cases[] = {
      {"--bundle", {"--version", "--bundle", bundle}, {}, 0,
       hostLine + "plug-in 3.0.1 (vkr-audio: RUZERUvodo, bundle " + bundle + ")\n", ""},
      {"after a command", {"render", "--version", "--bundle", bundle}, {}, 0,
       hostLine + "plug-in 3.0.1 (vkr-audio: RUZERUvodo, bundle " + bundle + ")\n", ""},
      {"environment", {"--version"}, {"RUZERUVODO_BUNDLE=" + bundle}, 0,
       hostLine + "plug-in 3.0.1 (vkr-audio: RUZERUvodo, bundle " + bundle + ")\n", ""},
      {"another registration", {"--version", "--bundle", other.string()}, {}, 0,
       hostLine + "plug-in 9.8.7 (vkr-audio: RUZERUvodo, bundle " + other.string() + ")\n", ""},
      {"no bundle", {"--version", "--bundle", path("nowhere.component")}, {}, 1, hostLine,
       "ruzeruvodo-host: error: plug-in not found: no plug-in bundle at " + path("nowhere.component").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows name the bundle themselves, by option or environment. Spawn drops the caller's
    // RUZERUVODO_ variables, so a RUZERUVODO_BUNDLE set in the developer's shell cannot change the
    // result.
    const HostRun r = host(c.args, false, c.env);
    EXPECT_EQ(r.rc, c.rc) << r.err;
    EXPECT_EQ(r.out, c.out);
    // The error is compared whole, with only the line end added, so nothing else may be printed on
    // standard error.
    if (c.err.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_EQ(r.err, c.err + "\n");
  }
}

}  // namespace
