// Band energies of one decimated frame, over its newest kWindow samples
// (16 ms at 8000 Hz; half the frame, for half the cost): a Haar wavelet
// packet, split by halves (each split takes pair means (a + b) / 2 and half
// differences (a - b) / 2, rounded down), whose leaves are the bands, at
// 8000 Hz:
//
//   band 0    0-250 Hz    8 coefficients      band 4  1000-1500 Hz  16
//   band 1  250-500 Hz    8                   band 5  1500-2000 Hz  16
//   band 2  500-750 Hz    8                   band 6  2000-4000 Hz  64
//   band 3  750-1000 Hz   8
//
// (other rates: scaled by the decimated rate over 8000). Each band's energy
// is the sum of its coefficients' squares, so that white noise gives each
// band an energy in proportion to its width. The kernel's scalar reference
// is band_energies_scalar; a target header (model_target.h) may put a
// kernel of its own in its place, tested against it.
#ifndef VELMORA_DECISIONS_MODEL_BAND_ENERGIES_H
#define VELMORA_DECISIONS_MODEL_BAND_ENERGIES_H

#include <stdint.h>

#include "model_limits.h"

namespace velmora {
namespace speech {

inline constexpr int kBands = 7;
inline constexpr int kWindow = kFrame / 2;
static_assert(kWindow % 16 == 0 && kWindow <= kFrame, "four splits of whole pairs");

// Each band's energy.
struct BandEnergies {
  uint64_t energy[kBands];
};

void band_energies_scalar(const int16_t *frame, BandEnergies &out);

}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_BAND_ENERGIES_H
