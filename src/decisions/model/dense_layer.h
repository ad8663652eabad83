// The speech model's layers in integers: weights within the int8 range
// (stored as 16-bit words, rows of `stride`, the inputs rounded up to even
// and padded with zeros, so that a kernel may take them in pairs), 16-bit
// activations, 32-bit sums. A layer of n_out units over n_in inputs x
// computes, for each unit o,
//
//   sum = bias[o] + sum_i weight[o * stride + i] * x[i]
//
// and gives (sum + 2^(shift-1)) >> shift, held within 0..32767 (rectified)
// for a hidden layer and within +-32767 for the output. The weights are the
// real ones times 2^shift over the inputs' scale, so that activations keep
// the inputs' Q8 scale. The sums cannot overflow: n_in * 127 * 32767 and the
// biases stay far within 32 bits for the model's sizes (model_weights.h
// asserts them). dense_layer_scalar is the reference kernel; a target header
// (model_target.h) may put its own in its place.
#ifndef VELMORA_DECISIONS_MODEL_DENSE_LAYER_H
#define VELMORA_DECISIONS_MODEL_DENSE_LAYER_H

#include <stdint.h>

namespace velmora {
namespace speech {

// Holds a layer's sums and bounds its size.
inline constexpr int kMaxLayerInputs = 64;
inline constexpr int64_t kMaxLayerBias = int64_t{1} << 29;
static_assert(int64_t{kMaxLayerInputs} * 128 * 32768 + kMaxLayerBias < (int64_t{1} << 31),
              "a layer's sum fits 32 bits");

// Inlined where it is called with the model's constant sizes, so that the
// compiler can unroll and vectorise the sums.
[[gnu::always_inline]] inline void dense_layer_scalar(const int16_t *weight, const int32_t *bias,
                                                      const int16_t *x, int n_in, int stride,
                                                      int n_out, int shift, bool rectified,
                                                      int16_t *y) {
  const int32_t low = rectified ? 0 : -32767;
  for (int o = 0; o < n_out; ++o) {
    const int16_t *w = weight + o * stride;
    int32_t sum = bias[o];
#pragma GCC unroll 8
    for (int i = 0; i < n_in; ++i) sum += w[i] * x[i];
    int32_t v = (sum + (int32_t{1} << (shift - 1))) >> shift;
    v = v < low ? low : (v > 32767 ? 32767 : v);
    y[o] = static_cast<int16_t>(v);
  }
}

}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_DENSE_LAYER_H
