// The editor view entry. The view component is provided by the editor layer;
// until then every selector is unknown to it.
#include "framework/IPlugBase.h"

ComponentResult IPlugAU::IPlugAUCarbonViewEntry(ComponentParameters* /*params*/, void* /*storage*/) {
  return kCompErrBadSelector;
}
