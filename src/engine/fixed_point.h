// Fixed-point and conversion helpers of the detector's signal path.
//
// Each helper is one idiom of the arithmetic, named by width and Q shift.
// Wrapping arithmetic goes through unsigned types, so it is defined
// behaviour; right shifts of negative values are arithmetic (C++20).
#ifndef VELMORA_VAD_FIXED_POINT_H
#define VELMORA_VAD_FIXED_POINT_H

#include <stdint.h>

namespace velmora {

// a + b modulo 2^32.
inline int32_t add32_wrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// a * b modulo 2^32, as a two's-complement value.
inline int32_t mul32_wrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// a << s modulo 2^32.
inline int32_t shl32_wrap(int32_t a, int s) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << s);
}

// Low 16 bits of a 32-bit value, as a signed sample.
inline int16_t low16(int32_t a) { return static_cast<int16_t>(a); }

// (a * b) >> 16 with a 64-bit product: a Q13 coefficient times a state word
// carrying 8x its value gives the value times the coefficient (SMULWB).
inline int32_t mul32x16_shr16(int32_t a, int16_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

// Bits 16..31 of the 32-bit product a * b (taken modulo 2^32).
inline int16_t mul32x16_wrap_hi16(int32_t a, int16_t b) {
  return low16(static_cast<int32_t>(static_cast<uint32_t>(mul32_wrap(a, b)) >> 16));
}

// Q15 gain: low 16 bits of ((g * v) mod 2^32) >> 15, no saturation.
inline int16_t gain_q15_wrap(int32_t g, int32_t v) { return low16(mul32_wrap(g, v) >> 15); }

// Q14 gain: low 16 bits of (g * v) >> 14, the product fitting in 32 bits
// for a 16-bit v and g < 2^16.
inline int16_t gain_q14_wrap(int32_t g, int16_t v) { return low16((g * v) >> 14); }

// Saturate a 32-bit value to the 16-bit sample range.
inline int32_t sat16(int32_t a) { return a > 32767 ? 32767 : (a < -32768 ? -32768 : a); }

// x * 2.5 truncated toward zero and saturated to 16 bits: for a 16-bit x the
// double product 2.5x is exact, so 5x / 2 (C division truncates) is the same.
inline int32_t prescale_2p5_sat16(int16_t x) { return sat16((5 * x) / 2); }

// Double to signed 32-bit: truncation toward zero, saturating at the range
// bounds, NaN giving 0.
inline int32_t sat_trunc_i32(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

}  // namespace velmora

#endif  // VELMORA_VAD_FIXED_POINT_H
