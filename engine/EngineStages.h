#pragma once
// The block frame's stages and the sub-block they pass between them.
//
// A host block is cut into sub-blocks of at most kMaxSubBlock frames, each
// ending before the next control tick and before a fade reaches its bottom,
// so that within one the parameters, filter coefficients, routes and modes
// stay put. Every read of a delay line lies at least 100 samples behind its
// write, so a stage can run over the whole sub-block before the next one
// starts: modulation (fade, oscillators, gains, pans, read distances), line 1,
// line 2 (whose input takes line 1's send of the frame before), the output
// mix. Each stage does the sample-by-sample engine's double operations for
// each frame, in the same order; only the order of independent work changes.
#include "engine/QuovanEngine.h"

constexpr int kMaxSubBlock = 99;

struct SubBlock {
  int count = 0;                                  // frames in this sub-block
  double inL[kMaxSubBlock], inR[kMaxSubBlock];    // the host's input
  double wetL[kMaxSubBlock], wetR[kMaxSubBlock];  // the input with non-finite samples zeroed
  double fade[kMaxSubBlock];                      // fade factor
  double in1L[kMaxSubBlock], in1R[kMaxSubBlock];  // line 1's input
  double g2[kMaxSubBlock];                        // line 2's input gain
  double ampOut1[kMaxSubBlock];                   // level oscillator factor of line 1's output
  double outGain1[kMaxSubBlock], outGain2[kMaxSubBlock];
  double pan[4][kMaxSubBlock];                    // balance gains
  double times[8][kMaxSubBlock];                  // read distances before the time smoothers
  double out1L[kMaxSubBlock], out1R[kMaxSubBlock];      // line 1 before its gains
  double send1L[kMaxSubBlock], send1R[kMaxSubBlock];    // line 1's send to line 2
  double send1BeforeL = 0.0, send1BeforeR = 0.0;        // its send of the frame before the sub-block
  double out2L[kMaxSubBlock], out2R[kMaxSubBlock];      // line 2 with its gains
};

struct EngineStages {
  // Fills the modulation part of b for up to `count` frames from in + start;
  // returns how many it did (fewer when a fade reaches its bottom on the way).
  // `firstFade` >= 0 is the first frame's fade factor, already taken.
  static int Modulate(QuovanEngine& q, SubBlock& b, const double* inL, const double* inR, int count,
                      int blockTimeMode, double firstFade);
  static void Line1(QuovanEngine& q, SubBlock& b, int blockTimeMode);
  static void Line2(QuovanEngine& q, SubBlock& b);
  static void Mix(QuovanEngine& q, const SubBlock& b, double* outL, double* outR);
  static void ControlTick(QuovanEngine& q);

  // The tempo lock's phases (negative: none) and rates (0: unchanged) for the
  // oscillators' next step; the engine's resync state moves on.
  struct LFOSync {
    double phase[4] = {-1.0, -1.0, -1.0, -1.0};
    double rate[4] = {0.0, 0.0, 0.0, 0.0};
    bool resync = false, setRates[4] = {false, false, false, false};
  };
  static LFOSync LFORates(QuovanEngine& q);
  // What the read distances take from the parameters, read once.
  struct TimeParams {
    double dep1, dep2, echo;  // time oscillator depths of line 1, line 2 and the echo lines
    bool quovan;              // a reflection mode (else a delay mode)
    double base[4];           // line 1's base lengths
    explicit TimeParams(QuovanEngine& q);
  };
  template <class L>
  static void Times(const TimeParams& p, L& lfo, double size1, double size2, double t[8]);
};
