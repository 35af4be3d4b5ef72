// The member functions that the editor's buttons call at mouse-up, on the
// main thread: the page steppers, the information page and the preset bar.
#include "plugin/RUZERUvodo.h"
#include "presets/IPresetMenu.h"

void RUZERUvodo::StepQVpage() {}
void RUZERUvodo::StepLFOpage() {}
void RUZERUvodo::OpenInfo() {}

// The preset bar.
void RUZERUvodo::SavePreset() {}
void RUZERUvodo::DecPreset() {}
void RUZERUvodo::IncPreset() {}
void RUZERUvodo::DoPresetMenu() { mPresetMenu->doPopupMenu(); }
