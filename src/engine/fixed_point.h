// Fixed-point and conversion helpers of the detector's signal path.
//
// Each helper is one idiom of the arithmetic, named by width and Q shift.
// Wrapping arithmetic goes through unsigned types, so it is defined
// behaviour; right shifts of negative values are arithmetic (C++20).
//
// The portable definitions here are the reference. On cores with the ARMv5TE
// DSP multiplies, fixed_point_armv5e.h supplies single-instruction forms of
// the 16-bit-operand products, and the helpers marked (DSP) use them; the
// tests compare both forms.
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

// v itself, with whatever the compiler has inferred about its range
// forgotten (an empty asm statement): keeps a 16-bit operand a 16-bit lane
// in vectorised loops instead of a widened 32-bit one.
inline int16_t opaque16(int16_t v) {
  __asm__("" : "+r"(v));
  return v;
}

// Low 16 bits of a 32-bit value, as a signed sample.
inline int16_t low16(int32_t a) { return static_cast<int16_t>(a); }

// a - b modulo 2^32.
inline int32_t sub32_wrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// (a * b) >> 16 with a 64-bit product: a Q13 coefficient times a state word
// carrying 8x its value gives the value times the coefficient (SMULWB).
inline int32_t mul32x16_shr16_ref(int32_t a, int16_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

// Sign extension of the low 29 bits: (a << 3 mod 2^32) / 8, exact. For a
// filter value w this is the stored state word w x8 brought back to w's
// scale, so that 8 * sext29(w) == shl32_wrap(w, 3).
inline int32_t sext29(int32_t a) { return shl32_wrap(a, 3) >> 3; }

// sext29(a) in a 64-bit value, ready for a 64-bit product without a further
// sign extension.
inline int64_t sext29_wide(int32_t a) {
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(a)) << 35) >> 35;
}

// acc + ((q * b) >> 13) modulo 2^32, q = sext29_wide(.), 64-bit product.
inline int32_t mla29x16_shr13_wide(int32_t acc, int64_t q, int16_t b) {
  return add32_wrap(acc, static_cast<int32_t>((q * b) >> 13));
}

// (q * b) >> 13 with a 64-bit product, for q = sext29(.): equal to
// mul32x16_shr16(8q, b), the Q13 coefficient b applied to the state word 8q
// (the product 8q * b / 2^16 is q * b / 2^13 exactly).
inline int32_t mul29x16_shr13_ref(int32_t q, int16_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(q) * b) >> 13);
}

// Bits 16..31 of the 32-bit product a * b (modulo 2^32), sign-extended: the
// same 16-bit value as mul32x16_wrap_hi16, kept in a 32-bit register.
inline int32_t mul32_wrap_shr16_ref(int32_t a, int32_t b) { return mul32_wrap(a, b) >> 16; }

// a * b for 16-bit a and b, exact in 32 bits (SMULBB).
inline int32_t mul16x16_ref(int16_t a, int16_t b) { return a * b; }

// acc + v * v modulo 2^64: a square (at most 2^30) into a 64-bit energy.
inline uint64_t add_square64_ref(uint64_t acc, int16_t v) {
  return acc + static_cast<uint32_t>(v * v);
}

// Bits 16..31 of the 32-bit product a * b (taken modulo 2^32).
inline int16_t mul32x16_wrap_hi16(int32_t a, int16_t b) {
  return low16(static_cast<int32_t>(static_cast<uint32_t>(mul32_wrap(a, b)) >> 16));
}

// Q15 gain: low 16 bits of ((g * v) mod 2^32) >> 15, no saturation.
inline int16_t gain_q15_wrap(int32_t g, int32_t v) { return low16(mul32_wrap(g, v) >> 15); }

// Q14 gain: low 16 bits of (g * v) >> 14, the product fitting in 32 bits
// for a 16-bit v and g < 2^16.
inline int16_t gain_q14_wrap_ref(int32_t g, int16_t v) { return low16((g * v) >> 14); }

// Saturate a 32-bit value to the 16-bit sample range. (This helper and the
// pre-scales are always inlined: the per-sample loops call no functions.)
[[gnu::always_inline]] inline int32_t sat16(int32_t a) {
  return a > 32767 ? 32767 : (a < -32768 ? -32768 : a);
}

// x * 2.5 truncated toward zero and saturated to 16 bits: for a 16-bit x the
// double product 2.5x is exact, so 5x / 2 (C division truncates) is the same.
[[gnu::always_inline]] inline int32_t prescale_2p5_sat16(int16_t x) { return sat16((5 * x) / 2); }

// x * 2.5 truncated toward zero, for |x| <= 13107, where the saturation of
// prescale_2p5_sat16 cannot trigger (|5x / 2| <= 32767). For negative x,
// (5x + 1) >> 1 = ceil(5x / 2), the truncation; x >> 31 is -1 or 0.
[[gnu::always_inline]] inline int32_t prescale_2p5(int32_t x) { return (5 * x - (x >> 31)) >> 1; }

// prescale_2p5_sat16 for a 16-bit x, with the saturating form on a branch
// taken only for |x| >= 8192 (rare for filtered, attenuated audio; below it
// the saturation cannot trigger, and the bounds are immediate operands).
[[gnu::always_inline]] inline int32_t prescale_2p5_sat16_rare(int32_t x) {
  if (__builtin_expect(static_cast<uint32_t>(x + 8192) < 16384u, 1)) return prescale_2p5(x);
  return prescale_2p5_sat16(low16(x));
}

// Double to signed 32-bit: truncation toward zero, saturating at the range
// bounds, NaN giving 0.
inline int32_t sat_trunc_i32(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

}  // namespace velmora

// The helpers in their target form: the DSP multiplies where the compiler
// targets them, the portable reference elsewhere.
#if defined(__ARM_ARCH_5TE__) || defined(__ARM_FEATURE_DSP)
#include "fixed_point_armv5e.h"
#define VELMORA_HAVE_ARMV5E 1
#endif

namespace velmora {

#if VELMORA_HAVE_ARMV5E
// (DSP) SMULWB.
inline int32_t mul32x16_shr16(int32_t a, int16_t b) { return armv5e::smulwb(a, b); }
// (DSP) acc + mul32x16_shr16_ref(a, b) modulo 2^32: SMLAWB.
inline int32_t mla32x16_shr16(int32_t acc, int32_t a, int16_t b) {
  return armv5e::smlawb(a, b, acc);
}
// (DSP) MUL kept a multiplication (the compiler would expand a constant
// factor into a longer shift-and-add sequence).
inline int32_t mul32_wrap_shr16(int32_t a, int32_t b) { return armv5e::mul(a, b) >> 16; }
// (DSP) acc + mul29x16_shr13_ref(q, b) modulo 2^32: SMLAWB on the state word 8q,
// which fits in 32 bits for q = sext29(.).
inline int32_t mla29x16_shr13(int32_t acc, int32_t q, int16_t b) {
  return armv5e::smlawb(shl32_wrap(q, 3), b, acc);
}
// (DSP) SMULBB.
inline int32_t mul16x16(int16_t a, int16_t b) { return armv5e::smulbb(a, b); }
// (DSP) SMLALBB: the square is not negative, so the signed 64-bit sum is the
// same modulo 2^64.
inline uint64_t add_square64(uint64_t acc, int16_t v) {
  return static_cast<uint64_t>(armv5e::smlalbb(static_cast<int64_t>(acc), v, v));
}
// (DSP) SMULBB for a gain below 2^15 known at compile time.
inline int16_t gain_q14_wrap(int32_t g, int16_t v) {
  if (__builtin_constant_p(g) && g >= 0 && g < 32768) {
    return low16(armv5e::smulbb(static_cast<int16_t>(g), v) >> 14);
  }
  return gain_q14_wrap_ref(g, v);
}
#else
// The reference forms.
inline int32_t mul32x16_shr16(int32_t a, int16_t b) { return mul32x16_shr16_ref(a, b); }
inline int32_t mla32x16_shr16(int32_t acc, int32_t a, int16_t b) {
  return add32_wrap(acc, mul32x16_shr16_ref(a, b));
}
inline int32_t mul32_wrap_shr16(int32_t a, int32_t b) { return mul32_wrap_shr16_ref(a, b); }
inline int32_t mla29x16_shr13(int32_t acc, int32_t q, int16_t b) {
  return add32_wrap(acc, mul29x16_shr13_ref(q, b));
}
// For a Q14 gain g in (24576, 32768] known at compile time, with
// d = 32768 - g:  (g * v) >> 14 = 2v + floor(-4d * v / 2^16)  exactly, so the
// low 16 bits need only 16-bit lanes (PADDW and one PMULHW per 8 samples).
inline int16_t gain_q14_wrap(int32_t g, int16_t v) {
  if (__builtin_constant_p(g) && g > 24576 && g <= 32768) {
    const int16_t c = static_cast<int16_t>(-4 * (32768 - g));  // -4d, Q16, >= -32764
    return low16(2 * v + ((c * v) >> 16));
  }
  return gain_q14_wrap_ref(g, v);
}
inline int32_t mul16x16(int16_t a, int16_t b) { return mul16x16_ref(a, b); }
inline uint64_t add_square64(uint64_t acc, int16_t v) { return add_square64_ref(acc, v); }
#endif

}  // namespace velmora

#endif  // VELMORA_VAD_FIXED_POINT_H
