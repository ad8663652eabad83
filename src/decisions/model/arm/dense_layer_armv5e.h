// The speech model's layer (dense_layer.h) on ARMv5TE: weights and inputs
// read as 32-bit words of two 16-bit values, each pair taken by SMLABB and
// SMLATT (16 x 16 + 32 multiply-accumulates, exact), two products for two
// loads. Equal to dense_layer_scalar bit for bit (the sums are the same
// products in the same 32-bit arithmetic, which cannot overflow; the tests
// compare them on the target).
#ifndef VELMORA_DECISIONS_MODEL_ARM_DENSE_LAYER_ARMV5E_H
#define VELMORA_DECISIONS_MODEL_ARM_DENSE_LAYER_ARMV5E_H

#include <arm_acle.h>
#include <stdint.h>

namespace velmora {
namespace speech {
namespace armv5e {

// Two 16-bit values as one aligned word (the layer's buffers and weight
// rows start at multiples of 4 bytes).
typedef int32_t __attribute__((may_alias, aligned(4))) Pair;

[[gnu::always_inline]] inline int32_t word_at(const int16_t *p) {
  return *reinterpret_cast<const Pair *>(p);
}

// x: stride values, 32-bit aligned; weight rows of stride (even) values.
[[gnu::always_inline]] inline void dense_layer(const int16_t *weight, const int32_t *bias,
                                               const int16_t *x, int stride, int n_out, int shift,
                                               bool rectified, int16_t *y) {
  const int32_t low = rectified ? 0 : -32767;
  for (int o = 0; o < n_out; ++o) {
    const int16_t *w = weight + o * stride;
    int32_t sum = bias[o];
#pragma GCC unroll 6
    for (int i = 0; i < stride; i += 2) {
      const int32_t xs = word_at(x + i);
      const int32_t ws = word_at(w + i);
      sum = __smlabb(xs, ws, sum);
      sum = __smlatt(xs, ws, sum);
    }
    int32_t v = (sum + (int32_t{1} << (shift - 1))) >> shift;
    v = v < low ? low : (v > 32767 ? 32767 : v);
    y[o] = static_cast<int16_t>(v);
  }
}

}  // namespace armv5e
}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_ARM_DENSE_LAYER_ARMV5E_H
