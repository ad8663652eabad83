// Section 2's output gain with WebAssembly SIMD (simd128), for the fused
// loop's bounded form (filter/word64/fused_forms.h): out[i] = bits 16..31 of
// y[i] * gain modulo 2^32, four samples per vector in 32-bit lanes. With
// y = hi * 2^16 + lo (lo unsigned), those bits are
//   hi * gain + floor(lo * gain / 2^16)   modulo 2^16,
// each product exact in a 32-bit lane (gain in (0, 2^15)); the low halves
// of two vectors, sign-extended, narrow into eight outputs (a narrowing, not
// a byte shuffle, which engines without SSSE3 code generation lower slowly). Equal to mul32x16_wrap_hi16 on every
// input, which the npm package's tests check (the two modules' frame
// energies on the same audio).
#ifndef VELMORA_VAD_WASM_OUTPUT_GAIN_SIMD128_H
#define VELMORA_VAD_WASM_OUTPUT_GAIN_SIMD128_H

#include <stdint.h>
#include <wasm_simd128.h>

#include "fixed_point.h"

namespace velmora {
namespace simd128 {

[[gnu::always_inline]] inline v128_t output_gain4(v128_t y, v128_t g) {
  const v128_t lo = wasm_v128_and(y, wasm_i32x4_splat(0xffff));
  const v128_t hi = wasm_i32x4_shr(y, 16);
  const v128_t r = wasm_i32x4_add(wasm_i32x4_mul(hi, g), wasm_u32x4_shr(wasm_i32x4_mul(lo, g), 16));
  // Its low 16 bits sign-extended, so that the narrowing keeps them.
  return wasm_i32x4_shr(wasm_i32x4_shl(r, 16), 16);
}

[[gnu::always_inline]] inline void output_gain(const int32_t *y, int16_t *out, int n,
                                               int16_t gain) {
  const v128_t g = wasm_i32x4_splat(gain);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const v128_t r0 = output_gain4(wasm_v128_load(y + i), g);
    const v128_t r1 = output_gain4(wasm_v128_load(y + i + 4), g);
    wasm_v128_store(out + i, wasm_i16x8_narrow_i32x4(r0, r1));
  }
  for (; i < n; ++i) out[i] = mul32x16_wrap_hi16(y[i], gain);
}

}  // namespace simd128
}  // namespace velmora

#endif  // VELMORA_VAD_WASM_OUTPUT_GAIN_SIMD128_H
