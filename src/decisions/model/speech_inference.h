// The speech model's inference: the features of one frame
// (speech_features.h) normalised to Q8,
//
//   x[i] = ((feature[i] - kMean[i]) * kScale[i]) >> 12, within +-32767,
//
// through the layers of model_weights.h (dense_layer.h; hidden layers
// rectified) to one logit in Q8, and the probability of speech from the
// logistic table: kSigmoid over logits of -8 to 8 in steps of 1/16, linear
// between entries, in Q15 (0 to 32767). scripts/model/reference.py is the
// same computation in numpy; the tests hold the two equal bit for bit.
#ifndef VELMORA_DECISIONS_MODEL_SPEECH_INFERENCE_H
#define VELMORA_DECISIONS_MODEL_SPEECH_INFERENCE_H

#include <stdint.h>

namespace velmora {
namespace speech {

// The logit of speech, Q8, of the features (model_weights.h's kSizes[0]).
int32_t speech_logit_q8(const int32_t *features);

// The logistic table's probability, Q15, of a Q8 logit.
int32_t probability_q15(int32_t logit_q8);

}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_SPEECH_INFERENCE_H
