// The part of a fused loop state form (word32/, word64/fused_forms.h) that
// forms section 2's 16-bit output in the loop itself: F::step's output, no
// deferred pass.
#ifndef VELMORA_VAD_FUSED_FORM_OUTPUT_H
#define VELMORA_VAD_FUSED_FORM_OUTPUT_H

#include <stdint.h>

#include "fixed_point.h"

namespace velmora {
namespace fused {

template <class F>
struct OutputInLoop {
  using Output = int16_t;  // section 2's output
  static constexpr int kDeferredRun = 0;

  template <class X, class W>
  [[gnu::always_inline]] static int16_t step_output(X x, W q1, W &q2, W &d, int16_t a1,
                                                    int16_t a2, int16_t gain) {
    return low16(F::step(x, q1, q2, d, a1, a2, gain));
  }
  static void output_gain(const Output *, int16_t *, int, int16_t) {}
};

}  // namespace fused
}  // namespace velmora

#endif  // VELMORA_VAD_FUSED_FORM_OUTPUT_H
