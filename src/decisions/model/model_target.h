// Target choices of the speech model's kernels, made once: a target header
// may define a kernel of its own in place of the scalar reference (the
// pattern of src/engine/target.h). Each kernel here must give exactly the
// reference's result; the model's tests compare them on every build.
//
//   band_energies  BandEnergies of a decimated frame (band_energies.h)
//   dense_layer    one layer of the model (dense_layer.h)
//
// ARMv5TE (VELMORA_ARMV5E, src/engine/target.h) takes the layers' weights
// and inputs two at a time with its 16 x 16 multiply-accumulates
// (arm/dense_layer_armv5e.h); elsewhere the scalar kernels, which the
// compiler vectorises where it can.
#ifndef VELMORA_DECISIONS_MODEL_MODEL_TARGET_H
#define VELMORA_DECISIONS_MODEL_MODEL_TARGET_H

#include "band_energies.h"
#include "dense_layer.h"
#include "target.h"

#if VELMORA_ARMV5E
#include "arm/dense_layer_armv5e.h"
#endif

namespace velmora {
namespace speech {

inline void band_energies(const int16_t *frame, BandEnergies &out) {
  band_energies_scalar(frame, out);
}

// x holds stride values (those past n_in zero) and is aligned for a 32-bit
// word.
[[gnu::always_inline]] inline void dense_layer(const int16_t *weight, const int32_t *bias,
                                               const int16_t *x, int n_in, int stride, int n_out,
                                               int shift, bool rectified, int16_t *y) {
#if VELMORA_ARMV5E
  (void)n_in;
  armv5e::dense_layer(weight, bias, x, stride, n_out, shift, rectified, y);
#else
  dense_layer_scalar(weight, bias, x, n_in, stride, n_out, shift, rectified, y);
#endif
}

}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_MODEL_TARGET_H
