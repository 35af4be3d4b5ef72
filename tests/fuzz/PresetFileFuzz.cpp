// Any bytes as a preset file, through the reader and the plug-in's rules for
// what it read (defaults for what is missing, clamping), then written with
// the writer and read again: the values come back to the writer's precision,
// and a second write and read change nothing. A block rendered afterwards
// activates the preset at the bottom of its fade, finite and inside the clamp.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugin/Params.h"
#include "plugin/RUZERUvodo.h"
#include "presets/PresetFile.h"
#include "tests/fuzz/EntryFuzz.h"
#include "tests/support/EntryInstance.h"

namespace {

constexpr int kFrames = 1024;  // longer than the 20 ms fade-out at 44.1 kHz

void Fail(const char* what, int index = -1) {
  std::fprintf(stderr, "preset fuzz: %s (parameter %d)\n", what, index);
  std::abort();
}

struct Fixture {
  ruztest::EntryInstance entry;
  RUZERUvodo& plug;
  Fixture() : plug(*static_cast<RUZERUvodo*>(static_cast<IPlugAU*>(entry.storage()))) {
    if (entry.call(kCompSetMaxFramesSelect, {kFrames}) != kCompNoErr) Fail("max frames refused");
    if (entry.call(kCompInitializeSelect, {}) != kCompNoErr) Fail("initialize refused");
  }

  std::vector<double> Apply(const presetfile::Slot* slots) {
    plug.ApplyPresetSlots(slots, "fuzz");
    std::vector<double> values(kNumParams);
    for (int i = 0; i < kNumParams; ++i) {
      const IParam* p = plug.GetParam(i);
      values[i] = p->Value();
      if (!std::isfinite(values[i]) || values[i] < p->GetMin() || values[i] > p->GetMax())
        Fail("a value read from a preset is outside its range", i);
    }
    return values;
  }

  std::vector<double> WriteAndRead(const std::vector<double>& values, std::string& bytes) {
    bytes = presetfile::Format(kParamKeys, values.data(), kNumParams);
    presetfile::Slot slots[kNumParams];
    if (!presetfile::Parse(bytes.data(), bytes.size(), slots, kNumParams)) Fail("a written preset is not read");
    for (int i = 0; i < kNumParams; ++i)
      if (slots[i].kind != presetfile::Slot::kNumber) Fail("a written value is not read back", i);
    return Apply(slots);
  }

  void Render() {
    if (const char* error = ruzfuzz::RenderSquare(entry, kFrames, 16, nullptr)) Fail(error);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return -1;
  // Made once, on the first input, and kept for the process.
  static Fixture& f = *new Fixture;
  presetfile::Slot slots[kNumParams];
  if (!presetfile::Parse(reinterpret_cast<const char*>(data), size, slots, kNumParams)) return 0;
  const std::vector<double> first = f.Apply(slots);
  std::string written, rewritten;
  const std::vector<double> second = f.WriteAndRead(first, written);
  // The writer keeps six decimals and the reader single precision.
  for (int i = 0; i < kNumParams; ++i)
    if (std::fabs(second[i] - first[i]) > 5e-7 + 1.2e-7 * std::fabs(first[i]))
      Fail("a value did not survive writing and reading", i);
  const std::vector<double> third = f.WriteAndRead(second, rewritten);
  if (third != second || rewritten != written) Fail("writing and reading again changed the preset");
  f.Render();
  return 0;
}
