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

// Coefficients of the high-pass section for each rate profile.
extern const VadCoefRecord kVadCoefTable[kRateCount];

// Hangover length set with every rate profile, in frames.
inline constexpr int32_t kDefaultHangoverFrames = 45;

// Forced-decision codes of m_HangOverCnt_thrs.
inline constexpr int32_t kForceVoice = 999;
inline constexpr int32_t kForceSilence = -999;

// Runs one second-order high-pass section over buf[0..n-1] in place, with the
// section state state[0] (newest delayed value x8) and state[1] (older).
void filter_section(int16_t *buf, int n, int32_t state[2], const VadCoefRecord &coef);

// Adds buf[0..n-1] to the frame energy, deciding every frame that completes.
void accumulate_frames(const int16_t *buf, int n);

}  // namespace velmora

#endif  // VELMORA_VAD_ENGINE_INTERNAL_H
