// The module's exported entry points, named by the bundle's registration.
#include "framework/IPlugBase.h"

extern "C" {

__attribute__((visibility("default"))) ComponentResult RUZERUvodo_Entry(ComponentParameters* params, void* storage) {
  return IPlugAU::IPlugAUEntry(params, storage);
}

__attribute__((visibility("default"))) ComponentResult RUZERUvodo_ViewEntry(ComponentParameters* params,
                                                                            void* storage) {
  return IPlugAU::IPlugAUCarbonViewEntry(params, storage);
}

}  // extern "C"
