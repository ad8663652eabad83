// The fixed sizes of the speech model's per-frame work, checked against the
// detector's rate table: every rate's frame decimates by a whole factor to
// the same number of samples, so that one set of kernels serves every rate.
#ifndef VELMORA_DECISIONS_MODEL_LIMITS_H
#define VELMORA_DECISIONS_MODEL_LIMITS_H

#include "model.h"

namespace velmora {
namespace speech {

// Samples of one detector frame after decimation (8000 Hz: 32 ms).
inline constexpr int kFrame = 256;
// The largest decimation factor (48000 Hz).
inline constexpr int kMaxFactor = 6;

// The decimation factor of a detector frame of frame_samples.
constexpr int decimation_factor(int frame_samples) { return frame_samples / kFrame; }

constexpr bool every_rate_decimates_whole() {
  for (int i = 0; i < kRateCount; ++i) {
    const int n = kRateRows[i].frame_samples;
    if (n % kFrame != 0 || n / kFrame < 1 || n / kFrame > kMaxFactor) return false;
  }
  return true;
}
static_assert(every_rate_decimates_whole(),
              "each rate's frame is a whole multiple (1 to kMaxFactor) of kFrame samples");

}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_LIMITS_H
