// The plug-in's editor: built on the editor surface of the framework layer.
// Until the editor's layout exists the plug-in has no controls: every control
// pointer stays null and the editor steps of the change handler, the display
// line and the indicators have nothing to act on.
#include "plugin/RUZERUvodo.h"

void RUZERUvodo::MakeGUI() {}

void RUZERUvodo::EditorLinePage() {}
void RUZERUvodo::EditorSizeSyncPlace() {}
void RUZERUvodo::EditorGainKnobs() {}
void RUZERUvodo::EditorFilterLabels() {}
void RUZERUvodo::EditorLFOPage() {}
void RUZERUvodo::EditorSizeSyncDisplay(int) {}
void RUZERUvodo::EditorSizeKnobRedraw() {}
void RUZERUvodo::EditorSetIndicator(IBitmapControl*, double) {}
void RUZERUvodo::EditorSizeKnobSteps(double, double) {}
void RUZERUvodo::EditorShowValueText(const char*) {}
void RUZERUvodo::EditorShowPresetName(const char*) {}
void RUZERUvodo::EditorSaveButtonRedrawAgain() {}
