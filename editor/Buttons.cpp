// The member functions that the editor's buttons call at mouse-up, on the
// main thread: the page steppers and the information page (the preset bar's
// are with the presets).
#include "plugin/RUZERUvodo.h"

void RUZERUvodo::StepQVpage() {}
void RUZERUvodo::StepLFOpage() {}
void RUZERUvodo::OpenInfo() {}
