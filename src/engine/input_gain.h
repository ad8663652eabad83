// The handle family's input gain of 1.8 (model.h's kInputGainQ14): each
// sample becomes the low 16 bits of (v * 29491) >> 14, wrapping above 18204
// in magnitude. Used by VoiceActivityDetectionExe and by the instance
// library's handle gain.
#ifndef VELMORA_VAD_INPUT_GAIN_H
#define VELMORA_VAD_INPUT_GAIN_H

#include <stdint.h>

#include "fixed_point.h"
#include "model.h"
#include "target.h"

#if VELMORA_ARMV5E
#include "arm/input_gain_armv5e.h"
#elif VELMORA_SIMD128_INPUT_GAIN
#include "wasm/input_gain_simd128.h"
#endif

namespace velmora {

// Q14 gain: low 16 bits of (g * v) >> 14, the product fitting in 32 bits for
// a 16-bit v and g < 2^16.
inline int16_t gain_q14_wrap_ref(int32_t g, int16_t v) { return low16((g * v) >> 14); }

// gain_q14_wrap_ref in the target's cheapest form for a gain known at
// compile time.
inline int16_t gain_q14_wrap(int32_t g, int16_t v) {
#if VELMORA_ARMV5E
  // SMULBB for a gain below 2^15.
  if (__builtin_constant_p(g) && g >= 0 && g < 32768) {
    return low16(mul16x16(static_cast<int16_t>(g), v) >> 14);
  }
#elif VELMORA_VECTOR_GAIN_COPY
  // For g in (24576, 32768], with d = 32768 - g:
  //   (g * v) >> 14 = 2v + floor(-4d * v / 2^16)   exactly,
  // so the low 16 bits need only 16-bit lanes (PADDW and one PMULHW per 8
  // samples).
  if (__builtin_constant_p(g) && g > 24576 && g <= 32768) {
    const int16_t c = static_cast<int16_t>(-4 * (32768 - g));  // -4d, Q16, >= -32764
    return low16(2 * v + ((c * v) >> 16));
  }
#endif
  return gain_q14_wrap_ref(g, v);
}

// out[i] = the input gain applied to in[i], for i < n, in order (out may
// overlap in).
inline void apply_input_gain_ref(const int16_t *in, int16_t *out, int n) {
  for (int i = 0; i < n; ++i) out[i] = gain_q14_wrap_ref(kInputGainQ14, in[i]);
}

// apply_input_gain_ref in the target's form.
[[gnu::always_inline]] inline void apply_input_gain(const int16_t *in, int16_t *out, int n) {
#if VELMORA_ARMV5E
  // Two samples per word (arm/input_gain_armv5e.h).
  armv5e::gain_q14_copy(in, out, n, kInputGainQ14);
#elif VELMORA_SIMD128_INPUT_GAIN
  // Eight samples per vector (wasm/input_gain_simd128.h).
  simd128::gain_q14_copy<kInputGainQ14>(in, out, n);
#else
  // On vector targets two vectors per iteration where the input lies apart
  // from the output (the compiler keeps the in-order loop for an overlapping
  // one).
#if VELMORA_VECTOR_GAIN_COPY
#pragma GCC unroll 2
#endif
  for (int i = 0; i < n; ++i) out[i] = gain_q14_wrap(kInputGainQ14, in[i]);
#endif
}

}  // namespace velmora

#endif  // VELMORA_VAD_INPUT_GAIN_H
