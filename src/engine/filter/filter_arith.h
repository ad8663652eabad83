// Arithmetic private to the high-pass filter: the 2.5 input pre-scales and
// the forms of the 29-bit section state.
//
// A section's state word holds its internal value w times 8 (w << 3 modulo
// 2^32), so only the low 29 bits of w survive. The fused loop on 64-bit
// targets keeps w's 29-bit value itself, sign-extended, instead of the word.
#ifndef VELMORA_VAD_FILTER_ARITH_H
#define VELMORA_VAD_FILTER_ARITH_H

#include <stdint.h>

#include "fixed_point.h"

namespace velmora {

// x * 2.5 truncated toward zero and saturated to 16 bits: for a 16-bit x the
// double product 2.5x is exact, so 5x / 2 (C division truncates) is the same.
[[gnu::always_inline]] inline int32_t prescale_2p5_sat16(int16_t x) { return sat16((5 * x) / 2); }

// x * 2.5 truncated toward zero, for |x| <= 13107, where the saturation of
// prescale_2p5_sat16 cannot trigger (|5x / 2| <= 32767). For negative x,
// (5x + 1) >> 1 = ceil(5x / 2), the truncation; x >> 31 is -1 or 0.
[[gnu::always_inline]] inline int32_t prescale_2p5(int32_t x) { return (5 * x - (x >> 31)) >> 1; }

// prescale_2p5_sat16 of a 16-bit x in two steps: prescale_2p5 for
// |x| < 8192, where the saturation cannot trigger (one compare against
// immediate bounds, the branch filtered audio takes), the saturating form
// otherwise.
[[gnu::always_inline]] inline int32_t prescale_2p5_sat16_split(int32_t x) {
  if (__builtin_expect(static_cast<uint32_t>(x + 8192) < 16384u, 1)) return prescale_2p5(x);
  return prescale_2p5_sat16(low16(x));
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

// (q * b) >> 13 with a 64-bit product, for q = sext29(.): equal to
// mul32x16_shr16_ref(8q, b), the Q13 coefficient b applied to the state word
// 8q (the product 8q * b / 2^16 is q * b / 2^13 exactly).
inline int32_t mul29x16_shr13_ref(int32_t q, int16_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(q) * b) >> 13);
}

// acc + mul29x16_shr13_ref(q, b) modulo 2^32, for q = sext29_wide(.).
inline int32_t mla29x16_shr13_wide(int32_t acc, int64_t q, int16_t b) {
  return add32_wrap(acc, static_cast<int32_t>((q * b) >> 13));
}

}  // namespace velmora

#endif  // VELMORA_VAD_FILTER_ARITH_H
