// The frame energy's sum of squares with WebAssembly SIMD (simd128):
// i32x4.dot_i16x8_s squares eight samples and adds them in pairs (each pair
// sum at most 2^31, exact as an unsigned 32-bit lane, though the signed lane
// wraps), the four lanes widened as unsigned into two 64-bit sums. Equal to
// framing.h's sum_of_squares_ref on every input, which the npm package's
// tests check (the two modules' frame energies on the same audio).
#ifndef VELMORA_VAD_WASM_SUM_OF_SQUARES_SIMD128_H
#define VELMORA_VAD_WASM_SUM_OF_SQUARES_SIMD128_H

#include <stdint.h>
#include <wasm_simd128.h>

namespace velmora {
namespace simd128 {

[[gnu::always_inline]] inline uint64_t sum_of_squares(const int16_t *buf, int n) {
  v128_t acc = wasm_i64x2_splat(0);  // two 64-bit sums
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const v128_t v = wasm_v128_load(buf + i);
    const v128_t pairs = wasm_i32x4_dot_i16x8(v, v);
    acc = wasm_i64x2_add(acc, wasm_u64x2_extend_low_u32x4(pairs));
    acc = wasm_i64x2_add(acc, wasm_u64x2_extend_high_u32x4(pairs));
  }
  uint64_t sum = static_cast<uint64_t>(wasm_i64x2_extract_lane(acc, 0)) +
                 static_cast<uint64_t>(wasm_i64x2_extract_lane(acc, 1));
  for (; i < n; ++i) sum += static_cast<uint32_t>(buf[i] * buf[i]);
  return sum;
}

}  // namespace simd128
}  // namespace velmora

#endif  // VELMORA_VAD_WASM_SUM_OF_SQUARES_SIMD128_H
