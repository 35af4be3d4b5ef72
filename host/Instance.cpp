/*
 * Turns host requests into parameter blocks and passes them to the bundle's entry function.
 * Opening yields a storage pointer, which call() hands back with later requests so that the
 * plug-in knows the instance. Answers come back through addresses of local variables, so each one
 * is copied or returned by value before the function ends. The bundle is held by reference and
 * must outlive the instance, because closing still goes through its entry.
 */
#include "host/Instance.h"

#include <cstring>

#include "host/HostError.h"

namespace host {
namespace {

// strnlen stops at the buffer's end, so a text that fills the buffer without a terminating zero is
// still read within bounds.
std::string Fixed(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace

// Arguments land in params in list order, and paramSize is their count, not a size in bytes. The
// list must fit params. Pointers travel as integers, so what they point to must live until the
// entry returns. The result is handed back unchecked.
ComponentResult Instance::call(int32_t what, std::initializer_list<intptr_t> args) const {
  ComponentParameters p{};
  p.what = what;
  p.paramSize = static_cast<int32_t>(args.size());
  int i = 0;
  for (intptr_t a : args) p.params[i++] = a;
  return mBundle.entry()(&p, mStorage);
}

// The step completes the sentence "the plug-in refused ...", so callers pass phrases such as "2-2
// channels" or "to reset".
void Instance::check(ComponentResult r, const std::string& step) const {
  if (r != kCompNoErr) throw HostError("the plug-in refused " + step + ": error " + ResultText(r));
}

// Cannot use call(), since there is no storage yet: the entry gets a null instance and writes the
// new one through the address in params[0]. If this constructor throws, the destructor does not
// run, so no close request is sent.
Instance::Instance(const Bundle& bundle) : mBundle(bundle) {
  void* storage = nullptr;
  ComponentParameters p{};
  p.what = kCompOpenSelect;
  p.paramSize = 1;
  p.params[0] = reinterpret_cast<intptr_t>(&storage);
  ComponentResult r = mBundle.entry()(&p, nullptr);
  if (r != kCompNoErr)
    throw HostError("broken bundle " + bundle.path() + ": opening an instance failed with error " + ResultText(r));
  // A success code with a null pointer is refused too, because later calls would have no instance
  // to name.
  if (!storage)
    throw HostError("broken bundle " + bundle.path() + ": opening an instance returned no instance");
  mStorage = storage;
}

// The result of closing is ignored, as a destructor must not throw.
Instance::~Instance() {
  if (mStorage) call(kCompCloseSelect, {});
}

// The one count serves for both input and output: 2 is sent as {2, 2} and reported as "2-2
// channels".
void Instance::setChannels(int channels) {
  check(call(kCompSetChannelsSelect, {channels, channels}),
        std::to_string(channels) + "-" + std::to_string(channels) + " channels");
}

// The rate goes by address because a double does not fit the integer arguments without losing its
// fraction. The error text drops the fraction: 44100.5 reads as 44100 Hz.
void Instance::setSampleRate(double rate) {
  check(call(kCompSetSampleRateSelect, {reinterpret_cast<intptr_t>(&rate)}),
        "the sample rate " + std::to_string(static_cast<long long>(rate)) + " Hz");
}

void Instance::setMaxFrames(int frames) {
  check(call(kCompSetMaxFramesSelect, {frames}), "a maximum of " + std::to_string(frames) + " frames");
}

void Instance::initialize() { check(call(kCompInitializeSelect, {}), "to initialize"); }
void Instance::uninitialize() { check(call(kCompUninitializeSelect, {}), "to uninitialize"); }
void Instance::reset() { check(call(kCompResetSelect, {}), "to reset"); }

// The last byte of each text field is forced to zero, so readers of the returned copy stop inside
// the field even if the plug-in filled it completely.
RuzPluginInfo Instance::pluginInfo() const {
  RuzPluginInfo info{};
  check(call(kCompGetInfoSelect, {reinterpret_cast<intptr_t>(&info)}), "to describe itself");
  info.effectName[sizeof info.effectName - 1] = '\0';
  info.productName[sizeof info.productName - 1] = '\0';
  info.makerName[sizeof info.makerName - 1] = '\0';
  info.channelIO[sizeof info.channelIO - 1] = '\0';
  return info;
}

// The count comes from the plug-in and sizes a reservation and a loop in allParams(), so a
// negative or absurdly large one is refused here first.
int Instance::numParams() const {
  int n = pluginInfo().numParams;
  if (n < 0 || n > 100000) throw HostError("the plug-in reports " + std::to_string(n) + " parameters");
  return n;
}

// Value texts are fetched one by one in value order, so a text's position in valueTexts is its
// value. With numValueStrings at 0 the loop is skipped and the list stays empty, which marks a
// parameter without value texts.
ParamDescription Instance::paramDescription(int index) const {
  ParamDescription d;
  d.index = index;
  check(call(kCompGetParamInfoSelect, {index, reinterpret_cast<intptr_t>(&d.info)}),
        "to describe parameter " + std::to_string(index));
  d.info.name[sizeof d.info.name - 1] = '\0';
  d.info.label[sizeof d.info.label - 1] = '\0';
  for (int v = 0; v < d.info.numValueStrings; ++v) {
    char buf[256] = {};
    check(call(kCompGetValueStringSelect,
               {index, v, reinterpret_cast<intptr_t>(buf), static_cast<intptr_t>(sizeof buf)}),
          "to give value text " + std::to_string(v) + " of parameter " + std::to_string(index));
    d.valueTexts.push_back(Fixed(buf, sizeof buf));
  }
  return d;
}

std::vector<ParamDescription> Instance::allParams() const {
  std::vector<ParamDescription> all;
  int n = numParams();
  all.reserve(n);
  for (int i = 0; i < n; ++i) all.push_back(paramDescription(i));
  return all;
}

// The value is a double here, while getParameter() and setParameter() exchange floats; the
// pointed-to type must match the request, since the entry sees only an address.
std::string Instance::valueText(int index, double value) const {
  char buf[256] = {};
  check(call(kCompGetValueTextSelect, {index, reinterpret_cast<intptr_t>(&value), reinterpret_cast<intptr_t>(buf),
                                       static_cast<intptr_t>(sizeof buf)}),
        "to give the text of a value of parameter " + std::to_string(index));
  return Fixed(buf, sizeof buf);
}

float Instance::getParameter(int index) const {
  float v = 0.0f;
  check(call(kCompGetParameterSelect, {index, reinterpret_cast<intptr_t>(&v)}),
        "to read parameter " + std::to_string(index));
  return v;
}

void Instance::setParameter(int index, float value) {
  check(call(kCompSetParameterSelect, {index, reinterpret_cast<intptr_t>(&value)}),
        "to set parameter " + std::to_string(index));
}

// Copies the bytes out before returning, so the caller's vector does not depend on the plug-in's
// buffer. A size of 0 with hasData set is a valid empty state, even with a null pointer; a null
// pointer with a positive size is refused.
std::vector<uint8_t> Instance::getState() const {
  RuzClassInfo ci{};
  check(call(kCompGetStateSelect, {reinterpret_cast<intptr_t>(&ci)}), "to save its state");
  if (!ci.hasData || (ci.dataSize > 0 && !ci.data) || ci.dataSize < 0)
    throw HostError("the plug-in saved no state data");
  return std::vector<uint8_t>(ci.data, ci.data + ci.dataSize);
}

// The bare chunk is given the version, type, subtype and manufacturer of the bundle in use.
void Instance::setState(const std::vector<uint8_t>& chunk) {
  const Registration& reg = mBundle.registration();
  RuzClassInfo ci{};
  ci.version = reg.versionNumber;
  ci.type = reg.type;
  ci.subtype = reg.subtype;
  ci.manufacturer = reg.manufacturer;
  ci.name = "";
  ci.hasData = 1;
  static const uint8_t kNoBytes = 0;  // an empty state still passes a valid pointer
  ci.data = chunk.empty() ? &kNoBytes : chunk.data();
  ci.dataSize = static_cast<int32_t>(chunk.size());
  check(call(kCompSetStateSelect, {reinterpret_cast<intptr_t>(&ci)}), "the state");
}

ComponentResult Instance::tryRender(const RuzRenderArgs& args) {
  return call(kCompRenderSelect, {reinterpret_cast<intptr_t>(&args)});
}

// Uses one channel count for inputs and outputs, and treats a nonzero result as fatal, unlike
// tryRender().
void Instance::render(const double* const* inputs, double* const* outputs, int channels, int frames,
                      const RuzTransport* transport) {
  RuzRenderArgs args{};
  args.numInputs = channels;
  args.numOutputs = channels;
  args.inputs = inputs;
  args.outputs = outputs;
  args.frames = frames;
  args.transport = transport;
  ComponentResult r = tryRender(args);
  if (r != kCompNoErr) throw HostError("the plug-in failed to render " + std::to_string(frames) +
                                       " frames: error " + ResultText(r));
}

// Each step throws when refused, so later steps never run on a half-configured instance.
void SetUpInstance(Instance& instance, int channels, double rate, int maxFrames) {
  instance.setChannels(channels);
  instance.setSampleRate(rate);
  instance.setMaxFrames(maxFrames);
  instance.initialize();
}

}  // namespace host
