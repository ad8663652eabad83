// The engine's configuration: rate profile, attenuation, hangover length,
// threshold and the initialisation of the frame statistics, over a state S
// (engine_state.h).
#ifndef VELMORA_VAD_CONFIGURATION_H
#define VELMORA_VAD_CONFIGURATION_H

#include <math.h>

#include "fixed_point.h"
#include "model.h"

namespace velmora {

// Unity in the Q15 attenuation gain.
inline constexpr double kQ15One = 32768.0;

// Selects the profile of fs: a supported rate sets the frame size, a
// hangover of 45, the rate and the coefficients; any other value only swaps
// in the 44100 Hz coefficients.
template <class S>
void set_rate_profile(S &s, int fs) {
  const int row = rate_index(fs);
  if (row < 0) {
    s.coef() = &kVadCoefTable[kFallbackRow];
    return;
  }
  s.frame_size() = kRateRows[row].frame_samples;
  s.hangover_frames() = kDefaultHangoverFrames;
  s.fs() = fs;
  s.coef() = &kVadCoefTable[row];
}

// Attenuation of mode dB: gain = 32768 * 10^(-mode/20), truncated and
// saturated, the exponent formed in single precision. Mode 0 is the bypass.
inline int32_t attenuation_gain_q15(int mode) {
  const float exponent = -static_cast<float>(mode) / 20.0f;
  return sat_trunc_i32(pow(10.0, static_cast<double>(exponent)) * kQ15One);
}

template <class S>
void set_attenuation(S &s, int mode) {
  s.gain_db() = mode;
  s.gain_reducer() = attenuation_gain_q15(mode);
}

// Hangover length in frames, or a forced-decision code; 0 is ignored.
template <class S>
void set_hangover_time(S &s, int frames) {
  if (frames != 0) s.hangover_frames() = frames;
}

// Threshold in dB; 0.0 and -0.0 are ignored.
template <class S>
void set_threshold(S &s, double thr) {
  if (thr != 0.0) s.threshold() = thr;
}

// The frame statistics' working values, then the current rate re-applied
// (which sets the hangover length back to 45 for a supported rate).
template <class S>
void init_statistics(S &s) {
  s.mean_sd() = 0.0;
  s.mean_e() = 0.001;
  s.mean_szc() = 0.0;
  s.frame_count() = 0;
  s.hangover_count() = 0;
  s.smooth_e() = 0.985;
  s.smooth_zc() = 0.985;
  s.new_e() = 0.015;
  s.new_zc() = 0.015;
  s.weight_e() = 1.0;
  s.weight_le() = 0.0;
  s.weight_sd() = 0.0;
  s.weight_zc() = 0.0;
  s.call_set_rate(s.fs());
}

}  // namespace velmora

#endif  // VELMORA_VAD_CONFIGURATION_H
