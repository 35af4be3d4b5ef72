// A module whose entry refuses to open an instance, for the host's test of a
// bundle that loads but does not work.
#include "framework/ComponentEntry.h"

extern "C" __attribute__((visibility("default"))) ComponentResult Failing_Entry(ComponentParameters* params,
                                                                               void* /*storage*/) {
  if (!params) return kCompErrParam;
  return params->what == kCompOpenSelect ? kCompErrMemFull : kCompErrBadSelector;
}
