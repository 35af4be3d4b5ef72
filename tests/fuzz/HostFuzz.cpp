/*
 * Gives the fuzz targets one parameter table, read from a live instance on first use, and aborts
 * the process when a parsed setting or a message breaks its rule, which the fuzzer then reports as
 * a failing input.
 */
#include "tests/fuzz/HostFuzz.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/Bundle.h"
#include "host/Instance.h"
#include "tests/support/AppSupport.h"

namespace ruzfuzz {

const host::ParamTable& HostParamTable() {
  static const host::ParamTable* table = [] {
    ruztest::UsePrivateAppSupport();
    // The instance is closed at once; the bundle stays loaded like a host keeps it.
    static host::Bundle bundle(RUZ_BUNDLE_DIR);
    host::Instance instance(bundle);
    // Never deleted, so the returned reference holds until the process ends.
    return new host::ParamTable(host::ParamTable::FromInstance(instance));
  }();
  return *table;
}

void CheckSetting(const host::ParamTable& table, const host::ParamSetting& s, const char* what) {
  // Checked first, because the index is used to look up the range below.
  if (s.index < 0 || s.index >= table.size()) {
    std::fprintf(stderr, "%s: parameter index %d out of range\n", what, s.index);
    std::abort();
  }
  const RuzParamInfo& info = table[s.index].info;
  // NaN needs isfinite: both range comparisons are false for it.
  if (!std::isfinite(s.value) || s.value < info.minValue || s.value > info.maxValue) {
    std::fprintf(stderr, "%s: value %g outside the range of parameter %d\n", what, s.value, s.index);
    std::abort();
  }
}

void CheckMessage(const std::string& message, const char* what) {
  if (message.empty() || message.find('\n') != std::string::npos) {
    std::fprintf(stderr, "%s: a message must be one line: '%s'\n", what, message.c_str());
    std::abort();
  }
}

}  // namespace ruzfuzz
