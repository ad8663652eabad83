// Periodicity of the input's 0-500 Hz band (BandEnergies::low, about
// 1 kHz): the largest correlation of the frame's samples with themselves
// delayed by 3 to 16 samples (at 8000 Hz: pitches of 62 to 333 Hz), over
// the geometric mean of the two stretches' energies, as a base-2 logarithm
// in Q8: 0 for a periodic signal, lower the less periodic, kNone when no
// delay correlates positively (or the band is silent). Its scalar reference
// is periodicity_scalar, over the frame and the history it keeps.
#ifndef VELMORA_DECISIONS_MODEL_PERIODICITY_H
#define VELMORA_DECISIONS_MODEL_PERIODICITY_H

#include <stdint.h>

#include "band_energies.h"

namespace velmora {
namespace speech {

inline constexpr int kMinLag = 3;
inline constexpr int kMaxLag = 16;
static_assert(kMaxLag <= kLowSamples, "the history holds one frame's low band");

class Periodicity {
 public:
  static constexpr int32_t kNone = -8 << 8;

  void start();
  // The frame's periodicity (low: its kLowSamples samples), then the
  // frame kept as history.
  int32_t next(const int16_t *low);

 private:
  // The last kMaxLag samples of the previous frames, then the frame's.
  int16_t history_[kMaxLag + kLowSamples];
};

}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_PERIODICITY_H
