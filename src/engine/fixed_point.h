// Fixed-point and conversion helpers of the detector's signal path.
//
// Each helper is one idiom of the arithmetic, named by width and Q shift.
// Wrapping arithmetic goes through unsigned types, so it is defined
// behaviour; right shifts of negative values are arithmetic (C++20).
//
// The portable definitions (_ref) are the reference. Where the target has
// the ARMv5TE DSP multiplies, arm/fixed_point_armv5e.h gives the helpers
// marked (DSP) single-instruction forms; elsewhere they are the references.
// The tests compare both forms.
#ifndef VELMORA_VAD_FIXED_POINT_H
#define VELMORA_VAD_FIXED_POINT_H

#include <stdint.h>

#include "target.h"

namespace velmora {

// a + b modulo 2^32.
inline int32_t add32_wrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// a - b modulo 2^32.
inline int32_t sub32_wrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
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

// v itself, with whatever the compiler has inferred about its range
// forgotten (an empty asm statement): keeps a 16-bit operand a 16-bit lane
// in vectorised loops instead of a widened 32-bit one.
inline int16_t opaque16(int16_t v) {
  __asm__("" : "+r"(v));
  return v;
}

// Saturate a 32-bit value to the 16-bit sample range. (Always inlined, like
// every helper of the per-sample loops: they call no functions.)
[[gnu::always_inline]] inline int32_t sat16(int32_t a) {
  return a > 32767 ? 32767 : (a < -32768 ? -32768 : a);
}

// (a * b) >> 16 with a 64-bit product (SMULWB).
inline int32_t mul32x16_shr16_ref(int32_t a, int16_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

// acc + mul32x16_shr16_ref(a, b) modulo 2^32 (SMLAWB).
inline int32_t mla32x16_shr16_ref(int32_t acc, int32_t a, int16_t b) {
  return add32_wrap(acc, mul32x16_shr16_ref(a, b));
}

// Bits 16..31 of the 32-bit product a * b (modulo 2^32), sign-extended: the
// same 16-bit value as mul32x16_wrap_hi16, kept in a 32-bit register.
inline int32_t mul32_wrap_shr16_ref(int32_t a, int32_t b) { return mul32_wrap(a, b) >> 16; }

// Bits 16..31 of the 32-bit product a * b (taken modulo 2^32).
inline int16_t mul32x16_wrap_hi16(int32_t a, int16_t b) {
  return low16(static_cast<int32_t>(static_cast<uint32_t>(mul32_wrap(a, b)) >> 16));
}

// a * b for 16-bit a and b, exact in 32 bits (SMULBB).
inline int32_t mul16x16_ref(int16_t a, int16_t b) { return a * b; }

// acc + v * v modulo 2^64: a square (at most 2^30) into a 64-bit energy.
inline uint64_t add_square64_ref(uint64_t acc, int16_t v) {
  return acc + static_cast<uint32_t>(v * v);
}

// a + (b >> 3) and a - (b >> 2), modulo 2^32.
inline int32_t add32_shr3_ref(int32_t a, int32_t b) { return add32_wrap(a, b >> 3); }
inline int32_t sub32_shr2_ref(int32_t a, int32_t b) { return sub32_wrap(a, b >> 2); }

// Q15 gain: low 16 bits of ((g * v) mod 2^32) >> 15, no saturation.
inline int16_t gain_q15_wrap(int32_t g, int32_t v) { return low16(mul32_wrap(g, v) >> 15); }

// Double to signed 32-bit: truncation toward zero, saturating at the range
// bounds, NaN giving 0.
inline int32_t sat_trunc_i32(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

}  // namespace velmora

#if VELMORA_ARMV5E
#include "arm/fixed_point_armv5e.h"
#else
namespace velmora {
// The reference forms.
inline int32_t mul32x16_shr16(int32_t a, int16_t b) { return mul32x16_shr16_ref(a, b); }
inline int32_t mla32x16_shr16(int32_t acc, int32_t a, int16_t b) {
  return mla32x16_shr16_ref(acc, a, b);
}
inline int32_t mul32_wrap_shr16(int32_t a, int32_t b) { return mul32_wrap_shr16_ref(a, b); }
inline int32_t mul16x16(int16_t a, int16_t b) { return mul16x16_ref(a, b); }
inline uint64_t add_square64(uint64_t acc, int16_t v) { return add_square64_ref(acc, v); }
inline int32_t add32_shr3(int32_t a, int32_t b) { return add32_shr3_ref(a, b); }
inline int32_t sub32_shr2(int32_t a, int32_t b) { return sub32_shr2_ref(a, b); }
}  // namespace velmora
#endif

#endif  // VELMORA_VAD_FIXED_POINT_H
