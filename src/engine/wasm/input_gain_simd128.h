// The handle's input gain copy (input_gain.h) with WebAssembly SIMD
// (simd128), eight samples per step. For a gain g in (24576, 32768], with
// d = 32768 - g,
//   (g * v) >> 14 = 2v + floor(-4d * v / 2^16)   exactly,
// so the low 16 bits are 2v in a 16-bit lane plus the upper half of the
// widened product (i32x4.extmul_*_i16x8_s, shifted and narrowed: within
// +-6554 for the handle's gain, so the narrowing never saturates). A vector
// reads its eight samples before it writes any, which equals the in-order
// copy where the output starts at or before its input or lies apart from
// it; an output ahead of its input inside it is copied in order. Equal to
// apply_input_gain_ref on every input and overlap, which the tests check
// (tests/wasm/simd_kernels_test.cpp).
#ifndef VELMORA_VAD_WASM_INPUT_GAIN_SIMD128_H
#define VELMORA_VAD_WASM_INPUT_GAIN_SIMD128_H

#include <stdint.h>
#include <wasm_simd128.h>

#include "fixed_point.h"

namespace velmora {
namespace simd128 {

// out[i] = low 16 bits of (in[i] * kGain) >> 14 for i < n, as the in-order
// loop computes it.
template <int32_t kGain>
[[gnu::always_inline]] inline void gain_q14_copy(const int16_t *in, int16_t *out, int n) {
  static_assert(kGain > 24576 && kGain <= 32768, "the 16-bit form's range");
  constexpr int16_t kC = static_cast<int16_t>(-4 * (32768 - kGain));  // -4d, Q16, >= -32764
  const uintptr_t at = reinterpret_cast<uintptr_t>(in);
  const uintptr_t to = reinterpret_cast<uintptr_t>(out);
  int i = 0;
  if (to <= at || to >= at + 2u * static_cast<uintptr_t>(n)) {
    const v128_t c = wasm_i16x8_splat(kC);
    for (; i + 8 <= n; i += 8) {
      const v128_t v = wasm_v128_load(in + i);
      const v128_t lo = wasm_i32x4_shr(wasm_i32x4_extmul_low_i16x8(v, c), 16);
      const v128_t hi = wasm_i32x4_shr(wasm_i32x4_extmul_high_i16x8(v, c), 16);
      wasm_v128_store(out + i, wasm_i16x8_add(wasm_i16x8_add(v, v), wasm_i16x8_narrow_i32x4(lo, hi)));
    }
  }
  // The rest (or, for an output ahead of its input, all) in order, in the
  // lanes' arithmetic.
  for (; i < n; ++i) out[i] = low16(2 * in[i] + ((kC * in[i]) >> 16));
}

}  // namespace simd128
}  // namespace velmora

#endif  // VELMORA_VAD_WASM_INPUT_GAIN_SIMD128_H
