#pragma once
// Value numbers of the enumerated parameters. The engine, the change handler,
// the preset files and the editor's pop-up lists all count the same way: a
// value's number is its position in the parameter's list of display texts.

enum ETimeMode { kTimeQuovan1 = 0, kTimeQuovan2, kTimeDelay1, kTimeDelay2, kTimeDelay3, kTimeXDelay1, kTimeXDelay2, kNumTimeModes };

enum EFilterRoute { kRouteInFb = 0, kRouteFeedback, kRouteOutput, kRouteInput, kRouteOutputToQV2, kNumFilterRoutes };

// Values 1 to 3 are the EFilterRoute values of the same number.
enum EFilter2Route { kRouteLink = 0, kNumFilter2Routes = 4 };

enum EFilterMode { kMode6dbHpLp = 0, kMode18dbHpLp, kMode24dbLp, kMode24dbHp, kMode24dbBp, kMode24dbNotch, kMode24dbPeak, kNumFilterModes };

// Value v (1..7) stands for EFilterMode value v - 1.
enum EFilter2Mode { kModeLink = 0, kNumFilter2Modes = 8 };

enum ELFOWave { kWaveAlternate = 0, kWaveSinus, kWaveRampUp, kWaveRampDown, kWavePulse, kNumLFOWaves };

enum ELFOTarget { kTargetOff = 0, kTargetQV1, kTargetQV2, kTargetQV12, kTargetQV12X, kNumLFOTargets };

enum EFilterLFOTarget { kFTargetOff = 0, kFTargetQV1, kFTargetQV2, kFTargetQV12, kFTargetQV1X, kFTargetQV2X, kFTargetQV12X, kNumFilterLFOTargets };

enum EAmpLFOTarget {
  kATargetOff = 0, kATargetQV1Out, kATargetQV2Out, kATargetQV12Out, kATargetQV12XOut,
  kATargetQV1In, kATargetQV2In, kATargetQV12In, kATargetQV12XIn, kNumAmpLFOTargets
};

enum ELFOPolarity { kPolNormal = 0, kPolInvert, kPolPositive, kPolNegative, kNumLFOPolarities };

enum EAmpLFOPolarity { kAmpPolPositive = 0, kAmpPolNegative, kNumAmpLFOPolarities };

enum ELFOSyncMode { kSyncHz = 0, kSyncStraight, kSyncDotted, kSyncTriplet, kNumLFOSyncModes };

enum ESizeSync { kSizeSync1_4 = 0, kSizeSync2_4, kSizeSync4_4, kSizeSyncStraight, kSizeSyncDotted, kSizeSyncTriplet, kSizeSyncMs, kNumSizeSyncs };

enum EQVPage { kQVPage1 = 0, kQVPage2, kNumQVPages };

enum ELFOPage { kLFOPageTime = 0, kLFOPagePan, kLFOPageFilter, kLFOPageLevel, kNumLFOPages };

enum EQV2Input { kQV2InOff = 0, kQV2InInput, kQV2InQV1, kQV2InQV1MonoIn, kQV2InQV1StereoIn, kNumQV2Inputs };
