// For the model's training pipeline and tests only (not exported from the
// shared library): the features the decider's speech model computed for the
// latest frame, from inside its frame callback.
#ifndef VELMORA_DECISIONS_MODEL_MODEL_PROBE_H
#define VELMORA_DECISIONS_MODEL_MODEL_PROBE_H

#include <stdint.h>

#include "velmora/decisions.h"

namespace velmora {
namespace speech {

// kFeatures values (speech_features.h), or null for a null decider.
const int32_t *latest_features(const VelmoraVadDecider *d);

}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_MODEL_PROBE_H
