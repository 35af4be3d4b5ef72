#pragma once
// The host transport as the plug-in reads it once per block. Positions are
// -1 and the tempo 120 BPM in 4/4 when the host tells nothing.
struct ITimeInfo {
  double mTempo = 120.0;       // beats per minute
  double mSamplePos = -1.0;    // samples since the start of the song
  double mPPQPos = -1.0;       // quarter notes since the start of the song
  double mLastBar = -1.0;      // quarter-note position of the current bar
  double mCycleStart = -1.0;   // loop start, quarter notes
  double mCycleEnd = -1.0;     // loop end, quarter notes
  int mNumerator = 4;
  int mDenominator = 4;
  bool mTransportIsRunning = false;
  bool mTransportLoopEnabled = false;
};
