// ARMv5TE DSP multiplies: the (DSP) helpers of fixed_point.h in their
// single-instruction forms, included by it when the compiler targets them.
// SMLAWB through its ACLE intrinsic, so that the compiler schedules it;
// SMULWB, SMULBB, MUL and SMLALBB, which the compiler's ACLE header does not
// offer or would rewrite, as one-instruction asm statements. Each equals its
// portable reference bit for bit on every input, which the tests check on
// the target:
//   SMULWB Rd, Rm, Rs      Rd = bits 16..47 of the 48-bit product
//                          Rm * Rs[15:0] (they always fit in 32 bits):
//                          mul32x16_shr16_ref.
//   SMLAWB Rd, Rm, Rs, Rn  Rd = that product + Rn modulo 2^32 (an overflow
//                          only sets the sticky Q flag, which nothing reads):
//                          mla32x16_shr16_ref.
//   SMULBB Rd, Rm, Rs      Rd = Rm[15:0] * Rs[15:0], 16 x 16 -> 32, exact.
//   MUL Rd, Rm, Rs         Rd = Rm * Rs modulo 2^32: mul32_wrap.
//   SMLALBB RdLo, RdHi, Rm, Rs   RdHi:RdLo += Rm[15:0] * Rs[15:0] modulo 2^64.
//   ADD Rd, Rn, Rm, ASR #3 / SUB Rd, Rn, Rm, ASR #2   the fused loop's
//                          feed-forward shifts as operands: add32_shr3_ref,
//                          sub32_shr2_ref.
#ifndef VELMORA_VAD_ARM_FIXED_POINT_ARMV5E_H
#define VELMORA_VAD_ARM_FIXED_POINT_ARMV5E_H

#include <arm_acle.h>
#include <stdint.h>

namespace velmora {
namespace armv5e {

// (a * b) >> 16 with the exact 48-bit product.
[[gnu::always_inline]] inline int32_t smulwb(int32_t a, int16_t b) {
  int32_t r;
  __asm__("smulwb %0, %1, %2" : "=r"(r) : "r"(a), "r"(static_cast<int32_t>(b)));
  return r;
}

// acc + ((a * b) >> 16), the sum modulo 2^32.
[[gnu::always_inline]] inline int32_t smlawb(int32_t a, int16_t b, int32_t acc) {
  return __smlawb(a, b, acc);
}

// a * b for 16-bit a and b.
[[gnu::always_inline]] inline int32_t smulbb(int16_t a, int16_t b) {
  int32_t r;
  __asm__("smulbb %0, %1, %2"
          : "=r"(r)
          : "r"(static_cast<int32_t>(a)), "r"(static_cast<int32_t>(b)));
  return r;
}

// a * b modulo 2^32, as a multiply instruction (Rd distinct from Rm, as
// ARMv5 requires).
[[gnu::always_inline]] inline int32_t mul(int32_t a, int32_t b) {
  int32_t r;
  __asm__("mul %0, %1, %2" : "=&r"(r) : "r"(a), "r"(b));
  return r;
}

// acc + a * b modulo 2^64, for 16-bit a and b.
[[gnu::always_inline]] inline int64_t smlalbb(int64_t acc, int16_t a, int16_t b) {
  __asm__("smlalbb %Q0, %R0, %1, %2"
          : "+r"(acc)
          : "r"(static_cast<int32_t>(a)), "r"(static_cast<int32_t>(b)));
  return acc;
}

// (a * bits 16..31 of b) >> 16, the 48-bit product's top 32 bits.
[[gnu::always_inline]] inline int32_t smulwt(int32_t a, int32_t b) {
  int32_t r;
  __asm__("smulwt %0, %1, %2" : "=r"(r) : "r"(a), "r"(b));
  return r;
}

// (a * bits 0..15 of b) >> 16.
[[gnu::always_inline]] inline int32_t smulwb_word(int32_t a, int32_t b) {
  int32_t r;
  __asm__("smulwb %0, %1, %2" : "=r"(r) : "r"(a), "r"(b));
  return r;
}

// a + (b >> 3) and a - (b >> 2) modulo 2^32, each one data-processing
// instruction with a shifted operand (kept so: the compiler would otherwise
// hoist the shifts of loop-carried values out of their use and run out of
// registers).
[[gnu::always_inline]] inline int32_t add_asr3(int32_t a, int32_t b) {
  int32_t r;
  __asm__("add %0, %1, %2, asr #3" : "=r"(r) : "r"(a), "r"(b));
  return r;
}
[[gnu::always_inline]] inline int32_t sub_asr2(int32_t a, int32_t b) {
  int32_t r;
  __asm__("sub %0, %1, %2, asr #2" : "=r"(r) : "r"(a), "r"(b));
  return r;
}

}  // namespace armv5e

// (DSP) SMULWB.
inline int32_t mul32x16_shr16(int32_t a, int16_t b) { return armv5e::smulwb(a, b); }
// (DSP) SMLAWB.
inline int32_t mla32x16_shr16(int32_t acc, int32_t a, int16_t b) {
  return armv5e::smlawb(a, b, acc);
}
// (DSP) MUL kept a multiplication (the compiler would expand a constant
// factor into a longer shift-and-add sequence).
inline int32_t mul32_wrap_shr16(int32_t a, int32_t b) { return armv5e::mul(a, b) >> 16; }
// (DSP) SMULBB.
inline int32_t mul16x16(int16_t a, int16_t b) { return armv5e::smulbb(a, b); }
// (DSP) ADD and SUB with shifted operands.
inline int32_t add32_shr3(int32_t a, int32_t b) { return armv5e::add_asr3(a, b); }
inline int32_t sub32_shr2(int32_t a, int32_t b) { return armv5e::sub_asr2(a, b); }
// (DSP) SMLALBB: the square is not negative, so the signed 64-bit sum is the
// same modulo 2^64.
inline uint64_t add_square64(uint64_t acc, int16_t v) {
  return static_cast<uint64_t>(armv5e::smlalbb(static_cast<int64_t>(acc), v, v));
}

}  // namespace velmora

#endif  // VELMORA_VAD_ARM_FIXED_POINT_ARMV5E_H
