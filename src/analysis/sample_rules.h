// Rules of the tool that the Python package applies too, written once:
// float samples to 16-bit PCM, a block length in milliseconds to samples,
// and the limits of both.
#ifndef VELMORA_ANALYSIS_SAMPLE_RULES_H
#define VELMORA_ANALYSIS_SAMPLE_RULES_H

#include <stdint.h>

#include <cmath>

namespace vtool {

// Longest block the detector is handed, in samples: the legacy handle's
// 16-bit length field holds 32766 bytes.
inline constexpr int kMaxBlockBytes = 32766;
inline constexpr int kMaxBlockSamples = kMaxBlockBytes / 2;

// Whether a float sample lies outside full scale (+-1.0), NaN included:
// pcm16_from_unit clips it.
inline bool beyond_full_scale(double x) { return !(x >= -1.0 && x <= 1.0); }

// A float sample in +-1.0 as 16-bit PCM: x * 32768 rounded to nearest (ties
// to even), clipped to the 16-bit range, NaN as 0. The rounding is done in
// exact arithmetic rather than by nearbyint, so that it does not depend on
// the floating-point environment and needs no math library (the JNI binding
// uses it too): within the 16-bit range both the truncated value and the
// fraction beside it are exact.
inline int16_t pcm16_from_unit(double x) {
  if (std::isnan(x)) return 0;
  const double v = x * 32768.0;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  int r = static_cast<int>(v);  // toward zero
  const double fraction = v - r;
  if (fraction > 0.5 || (fraction == 0.5 && (r & 1) != 0)) {
    ++r;
  } else if (fraction < -0.5 || (fraction == -0.5 && (r & 1) != 0)) {
    --r;
  }
  return static_cast<int16_t>(r);
}

// Samples in a block of ms milliseconds at rate_hz, rounded down (a tiny
// allowance keeps exact products such as 20 ms at 11025 Hz from rounding
// below), capped at 10^9; 0 when it is less than one sample.
inline int block_samples_at(double ms, int rate_hz) {
  const double samples = std::floor(ms * rate_hz / 1000.0 + 1e-9);
  if (!(samples >= 0.0)) return 0;
  return samples > 1e9 ? 1000000000 : static_cast<int>(samples);
}

}  // namespace vtool

#endif  // VELMORA_ANALYSIS_SAMPLE_RULES_H
