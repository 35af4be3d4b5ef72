// Any bytes as the host state, through the component entry: restore them,
// save, restore the saved bytes and save again. The two saves agree byte for
// byte, every parameter holds a finite value inside its range, and a block
// rendered after the restore is finite and inside the output clamp.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/EntryFuzz.h"
#include "tests/support/EntryInstance.h"
#include "tests/support/StateCheck.h"

namespace {

constexpr int kFrames = 64;

void Fail(const char* what, int index = -1) {
  std::fprintf(stderr, "state fuzz: %s (parameter %d)\n", what, index);
  std::abort();
}

struct Fixture {
  ruztest::EntryInstance plug;
  std::vector<RuzParamInfo> params;

  Fixture() {
    if (plug.call(kCompSetMaxFramesSelect, {kFrames}) != kCompNoErr) Fail("max frames refused");
    if (plug.call(kCompInitializeSelect, {}) != kCompNoErr) Fail("initialize refused");
    params = plug.allParamInfo();
    if (params.size() != 58) Fail("the entry reports another number of parameters");
  }

  void CheckValues(const std::vector<uint8_t>& saved) const {
    const std::string error = ruztest::CheckSavedState(saved, params);
    if (!error.empty()) Fail(("saved state: " + error).c_str());
    for (int i = 0; i < static_cast<int>(params.size()); ++i)
      if (!std::isfinite(plug.getParameter(i))) Fail("value through the entry not finite", i);
  }

  void CheckRender() const {
    RuzTransport tr{};
    tr.tempo = 120.0;
    tr.playing = 1;
    if (const char* error = ruzfuzz::RenderSquare(plug, kFrames, 8, &tr)) Fail(error);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return -1;
  // Made once, on the first input, and kept for the process.
  static const Fixture& f = *new Fixture;
  const ComponentResult r = f.plug.setState(data, size);
  // Any chunk is taken as far as it is sound; only a zero result is refused.
  if (r != kCompNoErr && r != kCompErrInvalidPropertyValue) Fail("restore gave an unexpected result");
  f.CheckRender();
  const std::vector<uint8_t> first = f.plug.getState();
  f.CheckValues(first);
  if (f.plug.setState(first) != kCompNoErr) Fail("restoring a saved state was refused");
  const std::vector<uint8_t> second = f.plug.getState();
  if (second != first) Fail("a saved state does not restore to itself");
  return 0;
}
