// The reference bundle must be built on the reference engine, not on the one it is compared with.
#include "plugin/RUZERUvodo.h"

#ifndef RUZ_REFERENCE_ENGINE
#error "the reference plug-in was compiled against the block-wise engine's headers"
#endif
