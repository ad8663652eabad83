// Internal interfaces between the parts of the detector engine.
#ifndef VELMORA_VAD_ENGINE_INTERNAL_H
#define VELMORA_VAD_ENGINE_INTERNAL_H

#include <stdint.h>

#include "velmora_vad.h"

namespace velmora {

// Capacity of the work buffer m_left_tmp, in samples: the longest block the
// signal path handles in one pass.
inline constexpr int kWorkBufferSamples = 4096;

// Number of rate profiles (rows of kVadCoefTable).
inline constexpr int kRateCount = 9;

// One rate profile: sampling rate (Hz) and frame size N (samples).
struct RateProfile {
  int32_t rate_hz;
  int32_t frame_samples;
};

// The profiles, in ascending order of rate; row i goes with kVadCoefTable[i].
extern const RateProfile kRateProfiles[kRateCount];

// Second-order high-pass sections with a double zero at 0 Hz (b1 = -2.0,
// b2 = 1.0 in Q13) and poles giving a corner near 100 Hz at each rate; gain
// (1/65536 units) brings the section's gain at half the rate to 0.25. Row i
// goes with kRateProfiles[i]; visible here so that the filter can be compiled
// for each row's constants.
//                                           gain    b1      b2    a1     a2
inline constexpr VadCoefRecord kVadCoefTable[kRateCount] = {
    /*  8000 Hz */ {15499, -16384, 8192, 15475, -7331},
    /* 11025 Hz */ {15735, -16384, 8192, 15723, -7556},
    /* 12000 Hz */ {15788, -16384, 8192, 15778, -7607},
    /* 16000 Hz */ {15935, -16384, 8192, 15929, -7749},
    /* 22050 Hz */ {16064, -16384, 8192, 16061, -7875},
    /* 24000 Hz */ {16083, -16384, 8192, 16081, -7894},
    /* 32000 Hz */ {16158, -16384, 8192, 16157, -7968},
    /* 44100 Hz */ {16220, -16384, 8192, 16219, -8029},
    /* 48000 Hz */ {16233, -16384, 8192, 16232, -8042},
};

// Hangover length set with every rate profile, in frames.
inline constexpr int32_t kDefaultHangoverFrames = 45;

// Forced-decision codes of m_HangOverCnt_thrs.
inline constexpr int32_t kForceVoice = 999;
inline constexpr int32_t kForceSilence = -999;

// Runs one second-order high-pass section over buf[0..n-1] in place, with the
// section state state[0] (newest delayed value x8) and state[1] (older).
// The general form, for any coefficients, gain and state.
void filter_section(int16_t *buf, int n, int32_t state[2], const VadCoefRecord &coef);

// Largest attenuation gain (Q15) at which a conditioned sample pre-scales by
// 2.5 without saturating: |(g * v) >> 15| <= 13107 for every 16-bit v.
inline constexpr int32_t kFusedMaxGain = 13107;

// Adds buf[0..n-1] to the frame energy, deciding every frame that completes.
void accumulate_frames(const int16_t *buf, int n);

}  // namespace velmora

#endif  // VELMORA_VAD_ENGINE_INTERNAL_H
