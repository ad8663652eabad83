// Conditioning for the fused cascade with WebAssembly SIMD (simd128), eight
// samples per step: block.h's condition_prescale_one on each sample (of the
// floor of the two channels' mean for stereo), the product g * v taken
// exactly in 32-bit lanes, (g * v) >> 15 within +-13107 so that the narrowing
// never saturates. Equal to the scalar loop on every input, which the npm
// package's tests check (the two modules' frame energies on the same audio).
#ifndef VELMORA_VAD_WASM_CONDITION_SIMD128_H
#define VELMORA_VAD_WASM_CONDITION_SIMD128_H

#include <stdint.h>
#include <wasm_simd128.h>

namespace velmora {
namespace simd128 {

// trunc(2.5 * ((g * v) >> 15)) of eight samples.
[[gnu::always_inline]] inline v128_t condition_prescale8(v128_t v, v128_t g) {
  const v128_t lo = wasm_i32x4_shr(wasm_i32x4_extmul_low_i16x8(v, g), 15);
  const v128_t hi = wasm_i32x4_shr(wasm_i32x4_extmul_high_i16x8(v, g), 15);
  const v128_t c = wasm_i16x8_narrow_i32x4(lo, hi);  // |c| <= 13107
  const v128_t half = wasm_i16x8_shr(wasm_i16x8_add(c, wasm_u16x8_shr(c, 15)), 1);  // trunc(c / 2)
  return wasm_i16x8_add(wasm_i16x8_add(c, c), half);
}

// work[i] for i < n, as block_detail::condition_prescaled (work may be left
// or right itself); returns how many samples it did (a multiple of eight),
// the rest being the caller's.
[[gnu::always_inline]] inline int condition_prescaled(const int16_t *left, const int16_t *right,
                                                      int16_t *work, int n, int16_t g16) {
  const v128_t g = wasm_i16x8_splat(g16);
  int i = 0;
  if (left == right) {
    for (; i + 8 <= n; i += 8) {
      wasm_v128_store(work + i, condition_prescale8(wasm_v128_load(left + i), g));
    }
  } else {
    for (; i + 8 <= n; i += 8) {
      const v128_t l = wasm_v128_load(left + i), r = wasm_v128_load(right + i);
      // floor((l + r) / 2) = (l & r) + ((l ^ r) >> 1), within 16 bits.
      const v128_t mean = wasm_i16x8_add(wasm_v128_and(l, r), wasm_i16x8_shr(wasm_v128_xor(l, r), 1));
      wasm_v128_store(work + i, condition_prescale8(mean, g));
    }
  }
  return i;
}

}  // namespace simd128
}  // namespace velmora

#endif  // VELMORA_VAD_WASM_CONDITION_SIMD128_H
