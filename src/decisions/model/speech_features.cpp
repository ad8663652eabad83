// The features of speech_features.h.
#include "speech_features.h"

#include "log2_table.h"

namespace velmora {
namespace speech {
namespace {

inline int32_t magnitude(int32_t x) { return x < 0 ? -x : x; }

inline int32_t held(int32_t x) {
  return x > kFeatureMax ? kFeatureMax : (x < -kFeatureMax ? -kFeatureMax : x);
}

}  // namespace

void SpeechFeatures::start() { started_ = false; }

void SpeechFeatures::next(const BandEnergies &bands, int32_t decision, int32_t *out) {
  int32_t level[kBands + 1];
  uint64_t total = 0;
  for (int b = 0; b < kBands; ++b) {
    level[b] = log2_q8(bands.energy[b] + 1);
    total += bands.energy[b];
  }
  level[kBands] = log2_q8(total + 1);
  // Seeding from the first frame makes its deltas and floor-relative levels zero, and its shape
  // means equal to its shapes, instead of reading unset members.
  if (!started_) {
    for (int b = 0; b <= kBands; ++b) floor_[b] = previous_[b] = level[b];
    modulation_ = flux_ = 0;
    relative_mean_ = 0;
    for (int b = 0; b < kBands; ++b) shape_mean_[b] = level[b] - level[kBands];
    started_ = true;
  }
  int32_t change = 0;
  for (int b = 0; b <= kBands; ++b) {
    const int32_t risen = floor_[b] + kFloorRise;
    // Floors move before the relative levels are taken, so those are never negative. From a floor
    // of 1000, a level of 1500 gives 1002, and a level of 900 gives 900.
    floor_[b] = level[b] < risen ? level[b] : risen;
  }
  for (int b = 0; b < kBands; ++b) {
    const int32_t shape = level[b] - level[kBands];
    out[b] = shape;
    // The shift rounds down, so a mean climbing to a steady value stops up to 15 units short,
    // while a falling one reaches it.
    shape_mean_[b] += (shape - shape_mean_[b]) >> 4;
    out[3 * kBands + 7 + b] = shape_mean_[b];
    out[kBands + b] = level[b] - floor_[b];
    const int32_t delta = level[b] - previous_[b];
    out[2 * kBands + b] = delta;
    change += magnitude(delta);
  }
  const int32_t relative = level[kBands] - floor_[kBands];
  const int32_t delta = level[kBands] - previous_[kBands];
  modulation_ += (magnitude(delta) - modulation_) >> 3;
  flux_ += (change - flux_) >> 3;
  relative_mean_ += (relative - relative_mean_) >> 4;
  out[21] = level[kBands];
  out[22] = relative;
  out[23] = delta;
  out[24] = modulation_;
  out[25] = flux_;
  out[26] = decision != 0 ? 256 : 0;
  out[27] = relative_mean_;
  // speech_logit_q8 relies on this bound to keep its products within 32 bits.
  for (int i = 0; i < kFeatures; ++i) out[i] = held(out[i]);
  // Saved last, since the deltas above still need the previous frame's levels.
  for (int b = 0; b <= kBands; ++b) previous_[b] = level[b];
}

}  // namespace speech
}  // namespace velmora
