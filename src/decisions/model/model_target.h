// Target choices of the speech model's kernels, made once: a target header
// may define a kernel of its own in place of the scalar reference (the
// pattern of src/engine/target.h). Each kernel here must give exactly the
// reference's result; the model's tests compare them on every build.
//
//   band_energies  BandEnergies of a decimated frame (band_energies.h)
//   dense_layer    one layer of the model (dense_layer.h)
//
// No target overrides them yet: the scalar kernels vectorise where the
// compiler can, and are the only ones on ARM and WebAssembly.
#ifndef VELMORA_DECISIONS_MODEL_MODEL_TARGET_H
#define VELMORA_DECISIONS_MODEL_MODEL_TARGET_H

#include "band_energies.h"
#include "dense_layer.h"

namespace velmora {
namespace speech {

inline void band_energies(const int16_t *frame, BandEnergies &out) {
  band_energies_scalar(frame, out);
}

[[gnu::always_inline]] inline void dense_layer(const int8_t *weight, const int32_t *bias, const int16_t *x, int n_in,
                        int n_out, int shift, bool rectified, int16_t *y) {
  dense_layer_scalar(weight, bias, x, n_in, n_out, shift, rectified, y);
}

}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_MODEL_TARGET_H
