// The speech model's kernels in the target's form (model_target.h: on
// ARMv5TE its paired multiply-accumulates) against their scalar references,
// on random layers of every size the model can have, odd input counts
// (padded) included, and on extreme values.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model_target.h"

namespace {

using velmora::speech::dense_layer;
using velmora::speech::dense_layer_scalar;
using velmora::speech::kMaxLayerInputs;

TEST(ModelKernels, LayerEqualsTheScalarReference) {
  // One generator with a fixed seed feeds every case in turn, so a failure repeats exactly, but
  // changing a loop bound or adding a draw alters the data of all later cases.
  std::mt19937 rng(17);
  for (int n_in = 1; n_in <= kMaxLayerInputs; ++n_in) {
    for (const int n_out : {1, 7, 16}) {
      for (const int extreme : {0, 1}) {
        SCOPED_TRACE(std::to_string(n_in) + " x " + std::to_string(n_out) +
                     (extreme ? " extreme" : ""));
        // Rounds an odd count up to whole pairs: 5 inputs give rows of 6 weights, 4 stay 4. The
        // extra weight is never written below and keeps its initial 0, so it adds nothing to the
        // sum.
        const int stride = n_in + n_in % 2;
        std::vector<int16_t> w(static_cast<size_t>(stride * n_out), 0);
        std::vector<int32_t> bias(static_cast<size_t>(n_out));
        alignas(4) int16_t x[kMaxLayerInputs] = {};
        for (int o = 0; o < n_out; ++o) {
          for (int i = 0; i < n_in; ++i) {
            w[static_cast<size_t>(o * stride + i)] =
                static_cast<int16_t>(extreme ? (rng() % 2 ? 127 : -127)
                                             : static_cast<int>(rng() % 255) - 127);
          }
          // Spans -2^23 to 2^23 - 1, in extreme cases too.
          bias[static_cast<size_t>(o)] = static_cast<int32_t>(rng() % (1 << 24)) - (1 << 23);
        }
        for (int i = 0; i < n_in; ++i) {
          // Both forms stay within +-32767, so -32768 is never tried. An extreme product is +-127
          // * 32767 = +-4161409.
          x[i] = static_cast<int16_t>(extreme ? (rng() % 2 ? 32767 : -32767)
                                              : static_cast<int>(rng() % 65535) - 32767);
        }
        for (const bool rectified : {false, true}) {
          for (const int shift : {1, 6, 14}) {
            // 16 entries match the largest n_out above; a wider layer needs larger arrays.
            int16_t want[16], got[16];
            dense_layer_scalar(w.data(), bias.data(), x, n_in, stride, n_out, shift, rectified,
                               want);
            dense_layer(w.data(), bias.data(), x, n_in, stride, n_out, shift, rectified, got);
            for (int o = 0; o < n_out; ++o) ASSERT_EQ(got[o], want[o]) << "unit " << o;
          }
        }
      }
    }
  }
}

}  // namespace
