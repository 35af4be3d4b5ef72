#pragma once
// What the test module reports about itself and the extra controls it
// exports, beside the component entries, for the entry tests.
#include "framework/ITimeInfo.h"

enum { kTPGain = 0, kTPMode, kTPCount, kTPRate, kTPMix, kTPNumParams };

struct TestPlugProbe {
  // process-wide
  int liveInstances;
  int constructions;
  int overlappingConstructions;
  int graphicsDeleted;
  // per instance (zero when no instance is given)
  int resetCount;
  double resetSampleRate;
  int resetBlockSize;
  int changeCount[kTPNumParams];
  int historySize;      // OnParamChange calls since the last clear, at most 256 kept
  int history[256];
  int lockDepthInChange;  // the plug-in lock's depth seen by the last OnParamChange
  int renderCount;
  int secondInputSilent;  // every sample of inputs[1] was 0 in the last render
  double tempo;           // GetTempo() in the last render
  ITimeInfo time;         // GetTime() in the last render
  int guiPushes;
  int lastGuiIdx;
  double lastGuiValue;
  int lastGuiNormalized;
  int guiAttachedTo;      // OnAttached saw this instance
  char presetName[64];
};

enum {
  kTPOpAttachGui = 1,     // attach a recording editor surface
  kTPOpSetFromGui,        // SetParameterFromGUI(idx, value)
  kTPOpSetPresetName,     // text
  kTPOpThrowOnNextOpen,   // the next construction throws
  kTPOpClearHistory,
  kTPOpBeginGesture,      // BeginInformHostOfParamChange(idx)
  kTPOpEndGesture,
  kTPOpSlowConstruction   // value: milliseconds each construction sleeps
};

typedef int (*TestPlugProbeProc)(void* instance, TestPlugProbe* out);
typedef int (*TestPlugControlProc)(void* instance, int op, int idx, double value, const char* text);
