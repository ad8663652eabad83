// A frame's level as the automatic settings measure it, in integers: the
// level the detector's frame record would give at the reference attenuation
// (VELMORA_VAD_AUTO_REFERENCE_ATTENUATION_DB),
//
//   level = 10 log10(E_ref / 2^30 + 1e-4) - 10 log10(N + 1)   dB re full scale
//   E_ref = E * (g_ref / g)^2
//
// from the energy E of a frame decided through a gain g (the attenuation in
// force, Q15) and the reference attenuation's gain g_ref, as a bin of the
// level tracker (0.1 dB). The logarithms come from the engine's log2 table
// (error below 0.001 dB) and the sum under the logarithm from a table of
// log2(1 + 2^-d), so that no frame needs a floating-point operation.
#ifndef VELMORA_DECISIONS_FRAME_LEVEL_H
#define VELMORA_DECISIONS_FRAME_LEVEL_H

#include <stdint.h>

namespace velmora {

class ReferenceLevel {
 public:
  // For frames of frame_samples decided through a gain of gain_q15, the
  // reference attenuation's gain being reference_q15 (both Q15).
  void configure(int frame_samples, int32_t gain_q15, int32_t reference_q15);
  // Whether the gain passes anything (the levels can be measured).
  bool measurable() const { return measurable_; }
  // The level tracker's bin of a frame of energy E (0 to kBins - 1), when
  // measurable().
  int bin(int64_t energy) const;

 private:
  // log2(g_ref^2 / g^2 / 2^30), Q30, and log2(N + 1), Q30.
  int64_t gain_q30_;
  int64_t frame_q30_;
  bool measurable_;
};

}  // namespace velmora

#endif  // VELMORA_DECISIONS_FRAME_LEVEL_H
