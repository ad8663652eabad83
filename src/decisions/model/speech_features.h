// The speech model's features of one frame, from its band energies and the
// level detector's decision, as integers (base-2 logarithms in Q8: 256 an
// octave of power, about 3.01 dB):
//
//    0..6   shape     each band's level over the frame's level (<= 0)
//    7..13  relative  each band's level over its minimum tracker
//   14..20  delta     each band's change from the previous frame
//   21      level     the frame's level (re one squared unit of the input)
//   22      relative  the frame's level over its minimum tracker
//   23      delta     the frame's change of level from the previous frame
//   24      modulation the mean size of the level's changes (1/8 a frame)
//   25      flux      the mean of the bands' summed change sizes (1/8)
//   26      the level detector's decision (0 or 256)
//   27      the relative level's slow mean (1/16 a frame)
//   28..34  each band's shape, its slow mean (1/16 a frame)
//
// "Mean (1/n)" is an exponential mean that moves by 1/n of the difference
// each frame, so that a frame's features also tell what came before it.
// A minimum tracker falls to the level at once and rises by kFloorRise a
// frame (about 1.6 dB a second at 32 ms frames). The first frame of a stream
// starts the trackers and the means at its own values.
#ifndef VELMORA_DECISIONS_MODEL_SPEECH_FEATURES_H
#define VELMORA_DECISIONS_MODEL_SPEECH_FEATURES_H

#include <stdint.h>

#include "band_energies.h"

namespace velmora {
namespace speech {

inline constexpr int kFeatures = 4 * kBands + 7;
static_assert(kFeatures == 35, "the list above");
inline constexpr int32_t kFloorRise = 2;
inline constexpr int32_t kFeatureMax = 32767;

class SpeechFeatures {
 public:
  void start();
  // The features of the next frame into out[kFeatures] (each within
  // +-kFeatureMax).
  void next(const BandEnergies &bands, int32_t decision, int32_t *out);

 private:
  bool started_ = false;
  int32_t floor_[kBands + 1];
  int32_t previous_[kBands + 1];
  int32_t shape_mean_[kBands];
  int32_t modulation_, flux_, relative_mean_;
};

}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_SPEECH_FEATURES_H
