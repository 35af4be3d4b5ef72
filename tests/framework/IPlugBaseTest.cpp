// The plug-in base and the dispatcher inside one process, with a plug-in
// defined here: the parameter chunk, transport, editor pushes, host
// notifications and the render path's allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "framework/IPlugBase.h"

#include "tests/framework/AllocationCounter.h"

namespace {

// Besides serving as bad input, NaN marks table entries whose value is not to be checked.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A small plug-in that records what the base does to it. OnParamChange logs the index of each call
// in order, and UnserializeState can be made to return a chosen number in place of the real
// result.
class LocalPlug : public IPlugAU {
public:
  explicit LocalPlug(const char* io = "1-1 2-2", int nParams = 3)
      : IPlugAU(IPlugInstanceInfo{}, nParams, io, 1, "Local", "", "maker", 0x30001, RUZ_FOURCC('L', 'o', 'c', 'l'),
                RUZ_FOURCC('M', 'k', 'r', 's'), 0, false, true, false, 0) {
    // The guards matter because GetParam returns null for an index past the count. The defaults
    // are 0, 1 and 3, and the upper limits 12, 6 and 10; the chunk tests rely on these numbers.
    if (nParams > 0) GetParam(0)->InitDouble("Gain", 0.0, -30.0, 12.0, 0.1, "dB");
    if (nParams > 1) GetParam(1)->InitEnum("Mode", 1, 7);
    if (nParams > 2) GetParam(2)->InitInt("Count", 3, 0, 10);
  }
  void OnParamChange(int idx) override { changes.push_back(idx); }
  int UnserializeState(ByteChunk* chunk, int startPos) override {
    return unserializeResult ? *unserializeResult : IPlugBase::UnserializeState(chunk, startPos);
  }
  std::vector<int> changes;
  // A pointer rather than an int: null means the real code runs, so 0 and -1 remain available as
  // forced results.
  const int* unserializeResult = nullptr;
};

// Builds a chunk of raw 8-byte doubles. The leading filler bytes push them to an offset, for tests
// that start reading somewhere other than 0.
ByteChunk Doubles(std::initializer_list<double> values, int leading = 0) {
  ByteChunk c;
  for (int i = 0; i < leading; ++i) c.PutBytes("x", 1);
  for (double v : values) c.Put(&v);
  return c;
}

// The string lists in-out pairs separated by spaces. A malformed pair is skipped without spoiling
// its neighbours: in "-1 1-x 4-4" the last pair still counts. A string with no usable pair allows
// nothing.
TEST(IPlugBase, ChannelConfigurations) {
  struct Case { const char* io; int in, out; bool legal; };
  const Case cases[] = {
      {"1-1 2-2", 1, 1, true}, {"1-1 2-2", 2, 2, true},  {"1-1 2-2", 1, 2, false}, {"1-1 2-2", 3, 3, false},
      {"  2-2  ", 2, 2, true}, {"x-1 2-", 2, 2, false}, {"-1 1-x 4-4", 4, 4, true}, {"", 2, 2, false},
  };
  for (const Case& c : cases) {
    LocalPlug p(c.io);
    EXPECT_EQ(p.LegalIO(c.in, c.out), c.legal) << "'" << c.io << "' " << c.in << "-" << c.out;
  }
  LocalPlug p;
  EXPECT_EQ(p.NChannelIO(), 2);
  EXPECT_EQ(p.GetSampleRate(), 44100.0);
  EXPECT_EQ(p.NParams(), 3);
  EXPECT_EQ(p.GetParam(3), nullptr);
  EXPECT_EQ(p.GetParam(-1), nullptr);
}

TEST(IPlugBase, SerializeParamsWritesEachValueAsADouble) {
  LocalPlug p;
  p.GetParam(0)->Set(-3.5);
  p.GetParam(1)->Set(2.7);
  ByteChunk c;
  ASSERT_TRUE(p.SerializeParams(&c));
  // Three parameters of 8 bytes. The 2.7 in the enum is written as it stands, not rounded to its
  // step.
  ASSERT_EQ(c.Size(), 24);
  double v[3];
  // Copied out rather than read through a cast pointer, which would assume that the chunk's bytes
  // are aligned for doubles.
  std::memcpy(v, c.GetBytes(), sizeof v);
  EXPECT_EQ(v[0], -3.5);
  EXPECT_EQ(v[1], 2.7);
  EXPECT_EQ(v[2], 3.0);
  EXPECT_FALSE(p.SerializeParams(nullptr));
}

TEST(IPlugBase, UnserializeParamsTable) {
  // The result is the position just after the last double read, so 3 + 24 = 27 for the offset
  // case. Data that runs out gives -1, and a negative start is handed back unchanged.
  struct Case {
    const char* what;
    ByteChunk chunk;
    int startPos;
    int result;
    double values[3];  // after the call, starting from -1, -1, -1
  };
  // Values read before the data runs out stay applied, as the short case shows. Starting one byte
  // into 24 leaves 23, enough for two doubles; those straddle the original ones, so their values
  // mean nothing and are skipped. Near INT_MAX, adding 8 to the start would overflow an int, and
  // the answer must still be -1.
  const Case cases[] = {
      {"full", Doubles({5.0, 2.0, 7.0}), 0, 24, {5.0, 2.0, 7.0}},
      {"offset", Doubles({5.0, 2.0, 7.0}, 3), 3, 27, {5.0, 2.0, 7.0}},
      {"extra bytes ignored", Doubles({5.0, 2.0, 7.0, 9.0}), 0, 24, {5.0, 2.0, 7.0}},
      {"short", Doubles({5.0, 2.0}), 0, -1, {5.0, 2.0, -1}},
      {"short by a byte", Doubles({5.0, 2.0, 7.0}, 0), 1, -1, {kNaN, kNaN, -1}},  // NaN: not checked
      {"empty", ByteChunk(), 0, -1, {-1, -1, -1}},
      {"past the end", Doubles({5.0}), 100, -1, {-1, -1, -1}},
      {"negative", Doubles({5.0, 2.0, 7.0}), -4, -4, {-1, -1, -1}},
      {"clamped not rounded", Doubles({100.0, 2.7, -3.0}), 0, 24, {12.0, 2.7, 0.0}},
      {"non-finite gives the default", Doubles({kNaN, kInf, -kInf}), 0, 24, {0.0, 1.0, 3.0}},
      {"near INT_MAX", Doubles({5.0}), std::numeric_limits<int>::max() - 4, -1, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LocalPlug p;
    // Set neither clamps nor runs the handler. So -1 can mark a parameter as untouched even where
    // it lies below the minimum, and the changes checked at the end come from UnserializeParams
    // alone.
    for (int i = 0; i < 3; ++i)
      if (IParam* q = p.GetParam(i)) q->Set(-1);
    // The table is const while the call takes a pointer to a modifiable chunk, hence the copy.
    ByteChunk chunk = c.chunk;
    EXPECT_EQ(p.UnserializeParams(&chunk, c.startPos), c.result);
    for (int i = 0; i < 3; ++i) {
      if (!std::isnan(c.values[i])) {
        EXPECT_EQ(p.GetParam(i)->Value(), c.values[i]) << i;
      }
    }
    EXPECT_EQ(p.changes, (std::vector<int>{0, 1, 2}));  // the handler runs for all, whatever happened
  }
}

TEST(IPlugBase, CompareStateMatchesTheValues) {
  LocalPlug p;
  ByteChunk c;
  p.SerializeParams(&c);
  ByteChunk shifted = Doubles({}, 2);
  // Appends the saved parameters after two filler bytes, so the comparison has to honour the start
  // position of 2.
  shifted.PutChunk(&c);
  EXPECT_TRUE(p.CompareState(shifted.GetBytes(), 2));
  // Count goes from 3 to 4, and one differing value is enough to make the states unequal.
  p.GetParam(2)->Set(4.0);
  EXPECT_FALSE(p.CompareState(shifted.GetBytes(), 2));
  EXPECT_FALSE(p.CompareState(nullptr, 0));
  EXPECT_FALSE(p.CompareState(shifted.GetBytes(), -1));
}

TEST(IPlugBase, TempoAndTransport) {
  LocalPlug p;
  ITimeInfo t;
  // Before a host has supplied any transport, the tempo is 120 and the positions read -1, meaning
  // unknown.
  EXPECT_EQ(p.GetTempo(), 120.0);
  p.GetTime(&t);
  EXPECT_EQ(t.mTempo, 120.0);
  EXPECT_EQ(t.mPPQPos, -1.0);
  EXPECT_EQ(t.mNumerator, 4);

  RuzTransport tr{97.5, 4410.0, 2.5, 2.0, 0.0, 8.0, 3, 8, 1, 1};
  p.SetHostTransport(&tr);
  EXPECT_EQ(p.GetTempo(), 97.5);
  p.GetTime(&t);
  EXPECT_EQ(t.mTempo, 97.5);
  EXPECT_EQ(t.mSamplePos, 4410.0);
  EXPECT_EQ(t.mPPQPos, 2.5);
  EXPECT_EQ(t.mLastBar, 2.0);
  EXPECT_EQ(t.mCycleStart, 0.0);
  EXPECT_EQ(t.mCycleEnd, 8.0);
  EXPECT_EQ(t.mNumerator, 3);
  EXPECT_EQ(t.mDenominator, 8);
  EXPECT_TRUE(t.mTransportIsRunning);
  EXPECT_TRUE(t.mTransportLoopEnabled);

  // No tempo, or a broken one: the last good tempo stays; broken fields take the defaults.
  for (double bad : {0.0, -60.0, kNaN, kInf}) {
    RuzTransport b{bad, kNaN, kInf, 1.0, 0.0, 0.0, 0, -2, 0, 0};
    p.SetHostTransport(&b);
    EXPECT_EQ(p.GetTempo(), 97.5);
    p.GetTime(&t);
    EXPECT_EQ(t.mTempo, 120.0);
    EXPECT_EQ(t.mSamplePos, -1.0);
    EXPECT_EQ(t.mPPQPos, -1.0);
    EXPECT_EQ(t.mLastBar, 1.0);
    EXPECT_EQ(t.mNumerator, 4);
    EXPECT_EQ(t.mDenominator, 4);
  }
  // A null transport resets the time info, which is why the last bar goes from 1.0 back to -1. The
  // remembered tempo is not touched.
  p.SetHostTransport(nullptr);  // a render call without transport
  p.GetTime(&t);
  EXPECT_EQ(t.mLastBar, -1.0);
  EXPECT_FALSE(t.mTransportIsRunning);
  EXPECT_EQ(p.GetTempo(), 97.5);
}

struct Push { int idx; double value; bool normalized; };

// An editor surface that only records. The log and the deletion counter live in the test, because
// the plug-in deletes this object and they must still be readable afterwards.
class FakeGraphics : public IGraphicsBase {
public:
  FakeGraphics(std::vector<Push>* log, int* deleted) : mLog(log), mDeleted(deleted) {}
  ~FakeGraphics() override { ++*mDeleted; }
  void OnAttached(IPlugBase* plug) override {
    attachedTo = plug;
    // Notes how many values had arrived before the attach call. The initial -1 would remain if
    // OnAttached never ran.
    pushesBeforeAttach = static_cast<int>(mLog->size());
  }
  void SetParameterFromPlug(int idx, double value, bool normalized) override { mLog->push_back({idx, value, normalized}); }
  IPlugBase* attachedTo = nullptr;
  int pushesBeforeAttach = -1;

private:
  std::vector<Push>* mLog;
  int* mDeleted;
};

TEST(IPlugBase, EditorAttachRedrawAndOwnership) {
  std::vector<Push> log;
  int deleted = 0;
  {
    LocalPlug p;
    p.GetParam(0)->Set(-9.0);
    auto* g = new FakeGraphics(&log, &deleted);
    // Attaching hands over ownership and has a fixed order: first OnAttached, then one push per
    // parameter, sent as a position from 0 to 1.
    p.AttachGraphics(g);
    EXPECT_EQ(g->attachedTo, &p);
    EXPECT_EQ(g->pushesBeforeAttach, 0);
    ASSERT_EQ(log.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(log[i].idx, i);
      EXPECT_TRUE(log[i].normalized);
      EXPECT_DOUBLE_EQ(log[i].value, p.GetParam(i)->GetNormalized());
    }
    EXPECT_EQ(p.GetGraphicsBase(), g);
    EXPECT_EQ(p.GetGUI<FakeGraphics>(), g);

    log.clear();
    // Unlike the attach, a redraw sends plain values, so the gain arrives as -9.0 and not as a
    // position.
    p.RedrawParamControls();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_FALSE(log[0].normalized);
    EXPECT_EQ(log[0].value, -9.0);

    p.AttachGraphics(new FakeGraphics(&log, &deleted));  // a second surface replaces the first
    EXPECT_EQ(deleted, 1);
  }
  EXPECT_EQ(deleted, 2);  // the plug-in base deletes its surface

  LocalPlug none;
  none.RedrawParamControls();  // no editor: nothing happens
}

struct Event { int event, param; double value; };
// The context pointer is the one given to SetHostListener, here the test's own vector of events.
void Listen(void* ctx, int32_t event, int32_t param, double value) {
  static_cast<std::vector<Event>*>(ctx)->push_back({event, param, value});
}

TEST(IPlugBase, GuiPathInformsTheHostThenRunsTheHandler) {
  LocalPlug p;
  std::vector<Event> events;
  // Mode runs from 0 to 6, so 0.49 gives 2.94, which rounds to 3.
  p.SetParameterFromGUI(1, 0.49);  // no listener yet: only the value and the handler
  EXPECT_EQ(p.GetParam(1)->Value(), 3.0);
  p.SetHostListener(&Listen, &events);
  // The call without a listener has already run the handler for index 1; clearing leaves just the
  // gesture below to be checked.
  p.changes.clear();
  p.BeginInformHostOfParamChange(0);
  p.SetParameterFromGUI(0, 1.0);
  p.EndInformHostOfParamChange(0);
  EXPECT_EQ(p.GetParam(0)->Value(), 12.0);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].event, kRuzEventGestureBegin);
  // The host receives the position 1.0, while the parameter itself now holds 12.0.
  EXPECT_EQ(events[1].event, kRuzEventParamChanged);
  EXPECT_EQ(events[1].param, 0);
  EXPECT_EQ(events[1].value, 1.0);
  EXPECT_EQ(events[2].event, kRuzEventGestureEnd);
  EXPECT_EQ(p.changes, std::vector<int>{0});

  p.SetParameterFromGUI(7, 0.5);   // bad index
  p.SetParameterFromGUI(0, kNaN);  // bad position
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(p.changes, std::vector<int>{0});
  // A null function removes the listener even though a context is still passed.
  p.SetHostListener(nullptr, &events);
  p.InformHostOfParamChange(0, 0.5);
  EXPECT_EQ(events.size(), 3u);
}

TEST(IPlugBase, ParamResetRunsTheHandlerInIndexOrder) {
  LocalPlug p;
  p.OnParamReset();
  EXPECT_EQ(p.changes, (std::vector<int>{0, 1, 2}));
}

// ---- the dispatcher in this process ----

int gMakeMode = 0;  // 0: a LocalPlug; 1: "2-2" only; 2: nullptr
// Read by MakePlug at creation, so it must be set before Open and cleared again before the int it
// points to goes away.
const int* gUnserializeResult = nullptr;

}  // namespace

// Placed outside the unnamed namespace so that it has external linkage and the dispatcher can
// reach it when an instance is opened.
IPlugAU* MakePlug() {
  if (gMakeMode == 2) return nullptr;
  auto* p = new LocalPlug(gMakeMode == 1 ? "2-2" : "1-1 2-2");
  p->unserializeResult = gUnserializeResult;
  return p;
}

namespace {

// Packs the arguments in order, pointers cast to intptr_t, and goes through the same entry point
// as a host. paramSize holds the number of arguments, not bytes.
ComponentResult Call(void* storage, int32_t what, std::initializer_list<intptr_t> args = {}) {
  ComponentParameters p{};
  p.what = what;
  p.paramSize = static_cast<int32_t>(args.size());
  int i = 0;
  for (intptr_t a : args) p.params[i++] = a;
  return IPlugAU::IPlugAUEntry(&p, storage);
}

// There is no instance yet, so the storage is null and the new handle comes back through the
// pointer argument.
void* Open() {
  void* h = nullptr;
  EXPECT_EQ(Call(nullptr, kCompOpenSelect, {reinterpret_cast<intptr_t>(&h)}), kCompNoErr);
  return h;
}

TEST(Dispatcher, RenderAllocatesNothing) {
  void* h = Open();
  ASSERT_TRUE(h);
  ASSERT_EQ(Call(h, kCompInitializeSelect), kCompNoErr);
  std::vector<double> inL(512, 0.25), inR(512, -0.25), outL(512), outR(512);
  RuzTransport tr{};
  tr.tempo = 100;
  for (int mono = 0; mono < 2; ++mono) {
    const int n = mono ? 1 : 2;
    ASSERT_EQ(Call(h, kCompSetChannelsSelect, {n, n}), kCompNoErr);
    const double* ins[2] = {inL.data(), inR.data()};
    double* outs[2] = {outL.data(), outR.data()};
    RuzRenderArgs args{n, n, ins, outs, 512, &tr};
    // Created after the buffers and arguments are ready, so what it counts is the eight render
    // calls and nothing from the setup.
    AllocationCounter counter;
    for (int b = 0; b < 8; ++b) Call(h, kCompRenderSelect, {reinterpret_cast<intptr_t>(&args)});
    EXPECT_EQ(counter.Count(), 0) << (mono ? "mono" : "stereo");
    EXPECT_EQ(outL[511], 0.25);  // the base copies input to output
  }
  EXPECT_EQ(Call(h, kCompCloseSelect), kCompNoErr);
}

TEST(Dispatcher, OpenFailuresAndTheFirstConfiguration) {
  // A marker that is never dereferenced: after a failed open it must still be there, which shows
  // that the handle was not written.
  void* h = reinterpret_cast<void*>(0x1);
  gMakeMode = 2;
  EXPECT_EQ(Call(nullptr, kCompOpenSelect, {reinterpret_cast<intptr_t>(&h)}), kCompErrMemFull);
  EXPECT_EQ(h, reinterpret_cast<void*>(0x1));
  gMakeMode = 1;  // "2-2" only
  h = Open();
  // A new instance starts in the first configuration it declares, here 2-2, without a call to set
  // the channels.
  EXPECT_EQ(static_cast<IPlugAU*>(h)->NumInputs(), 2);
  EXPECT_EQ(Call(h, kCompSetChannelsSelect, {1, 1}), kCompErrFormatNotSupported);
  Call(h, kCompCloseSelect);
  // The mode is global, so it is put back for whichever test runs next.
  gMakeMode = 0;
}

// Of the forced results, 0 alone makes the host's call fail. Negative ones pass, including the -1
// that UnserializeParams gives for short data, and so does a positive number unrelated to the
// chunk's size.
TEST(Dispatcher, StateResultZeroIsRefused) {
  for (int result : {0, -1, -7, 51}) {
    gUnserializeResult = &result;
    void* h = Open();
    RuzClassInfo info{};
    ASSERT_EQ(Call(h, kCompGetStateSelect, {reinterpret_cast<intptr_t>(&info)}), kCompNoErr);
    RuzClassInfo copy = info;
    EXPECT_EQ(Call(h, kCompSetStateSelect, {reinterpret_cast<intptr_t>(&copy)}),
              result == 0 ? kCompErrInvalidPropertyValue : kCompNoErr)
        << result;
    Call(h, kCompCloseSelect);
    gUnserializeResult = nullptr;
  }
}

TEST(Dispatcher, MaxFramesCannotGrowWhileInitialized) {
  void* h = Open();
  EXPECT_EQ(Call(h, kCompSetMaxFramesSelect, {4096}), kCompNoErr);
  EXPECT_EQ(Call(h, kCompInitializeSelect), kCompNoErr);
  EXPECT_EQ(Call(h, kCompSetMaxFramesSelect, {2048}), kCompNoErr);  // within what exists
  EXPECT_EQ(Call(h, kCompSetMaxFramesSelect, {4096}), kCompNoErr);
  // The 4096 set before initialization is the ceiling until Uninitialize. Smaller or equal sizes
  // are accepted, 8192 is refused, and the refusal leaves the block size at 4096.
  EXPECT_EQ(Call(h, kCompSetMaxFramesSelect, {8192}), kCompErrInitialized);
  EXPECT_EQ(static_cast<IPlugAU*>(h)->GetBlockSize(), 4096);
  EXPECT_EQ(Call(h, kCompUninitializeSelect), kCompNoErr);
  EXPECT_EQ(Call(h, kCompSetMaxFramesSelect, {8192}), kCompNoErr);
  Call(h, kCompCloseSelect);
}

}  // namespace
