// The inference of speech_inference.h.
#include "speech_inference.h"

#include "model_target.h"
#include "model_weights.h"
#include "speech_features.h"

namespace velmora {
namespace speech {

static_assert(weights::kSizes[0] == kFeatures, "the model reads every feature");
static_assert(weights::kActivationBits > weights::kSigmoidStepBits, "table steps in Q8 units");

namespace {

// Layer N on and after it, with every size a constant; in holds layer N's
// inputs, out is scratch. The last layer's one output.
template <int N>
int32_t layers_from(int16_t *in, int16_t *out) {
  if constexpr (N == weights::kLayers) {
    (void)out;
    return in[0];
  } else {
    // A padded input of an odd-sized layer reads as zero.
    if constexpr (weights::kStrides[N] > weights::kSizes[N]) in[weights::kSizes[N]] = 0;
    dense_layer(weights::kLayerParams[N].weight, weights::kLayerParams[N].bias, in,
                weights::kSizes[N], weights::kStrides[N], weights::kSizes[N + 1],
                weights::kShifts[N], N + 1 < weights::kLayers, out);
    return layers_from<N + 1>(out, in);
  }
}

}  // namespace

int32_t speech_logit_q8(const int32_t *features) {
  alignas(4) int16_t a[kMaxLayerInputs];
  alignas(4) int16_t b[kMaxLayerInputs];
  for (int i = 0; i < kFeatures; ++i) {
    // Both factors within 16 bits (features and means within +-32767,
    // scales within 0..32767): the product fits 32 bits.
    const int32_t v = ((features[i] - weights::kMean[i]) * weights::kScale[i]) >> 12;
    a[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32767 ? -32767 : v));
  }
  return layers_from<0>(a, b);
}

int32_t probability_q15(int32_t logit_q8) {
  constexpr int32_t kLow = -(weights::kSigmoidRange << weights::kActivationBits);
  constexpr int32_t kHigh = (weights::kSigmoidRange << weights::kActivationBits) - 1;
  constexpr int kShift = weights::kActivationBits - weights::kSigmoidStepBits;
  static_assert(((kHigh - kLow) >> kShift) + 1 < weights::kSigmoidEntries, "within the table");
  const int32_t v = (logit_q8 < kLow ? kLow : (logit_q8 > kHigh ? kHigh : logit_q8)) - kLow;
  const int32_t i = v >> kShift;
  const int32_t frac = v & ((1 << kShift) - 1);
  const int32_t t0 = weights::kSigmoid[i];
  const int32_t t1 = weights::kSigmoid[i + 1];
  return t0 + (((t1 - t0) * frac) >> kShift);
}

}  // namespace speech
}  // namespace velmora
