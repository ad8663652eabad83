// The fused loop's state forms on 32-bit targets (fused_cascade.h): the
// stored words s = w << 3 themselves. M(s, a) is one SMLAWB on ARMv5TE,
// M(s1, -2.0) = -(s1 >> 2) and M(s2, 1.0) = s2 >> 3 are shifted operands.
// The wrap is the shift that forms the next stored word, which the
// multiplies need anyway; within the bounds of filter_bound.h the bounded
// form only drops section 2's saturation.
#ifndef VELMORA_VAD_WORD32_FUSED_FORMS_H
#define VELMORA_VAD_WORD32_FUSED_FORMS_H

#include <stdint.h>

#include "filter/filter_arith.h"
#include "filter/fused_form_output.h"
#include "fixed_point.h"

namespace velmora {
namespace fused {

using Word = int32_t;

[[gnu::always_inline]] inline Word from_stored(int32_t s) { return s; }
[[gnu::always_inline]] inline int32_t to_stored(Word s) { return s; }

struct WrappedForm : OutputInLoop<WrappedForm> {
  // Section 2's input from section 1's output: the saturating pre-scale.
  [[gnu::always_inline]] static int32_t section2_input(int32_t out) {
    return prescale_2p5_sat16_split(out);
  }

  // One sample of one section: x the pre-scaled input, s1 the newest state,
  // s2 the older one, which receives the new state (so the caller alternates
  // the roles instead of moving values). Returns the 16-bit output.
  [[gnu::always_inline]] static int32_t step(int32_t x, Word s1, Word &s2, Word & /*d*/,
                                             int16_t a1, int16_t a2, int16_t gain) {
    const int32_t w = mla32x16_shr16(mla32x16_shr16(x, s1, a1), s2, a2);
    const int32_t y = add32_shr3(sub32_shr2(w, s1), s2);  // w - (s1 >> 2) + (s2 >> 3)
    s2 = shl32_wrap(w, 3);                                           // s1 of the next sample
    return mul32_wrap_shr16(y, gain);  // bits 16..31 of y * gain, 16-bit
  }
};

// WrappedForm where section 1's outputs stay within +-13107
// (filter_bound.h): section 2's pre-scale cannot saturate.
struct BoundedForm : WrappedForm {
  [[gnu::always_inline]] static int32_t section2_input(int32_t out) { return prescale_2p5(out); }
};

}  // namespace fused
}  // namespace velmora

#endif  // VELMORA_VAD_WORD32_FUSED_FORMS_H
