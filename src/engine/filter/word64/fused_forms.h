// The fused loop's state forms on 64-bit targets (fused_cascade.h): the
// state kept at the filter value's scale in 64-bit registers.
//   WrappedForm  q = sext29(w) = s / 8; M(s, a) = (q * a) >> 13 with no sign
//                extension before the 64-bit product, M(s1, -2.0) = -2 q1,
//                M(s2, 1.0) = q2; each new w is sign-extended from 29 bits.
//   BoundedForm  the same while every |w| < 2^28 and section 1's outputs
//                stay within +-13107 (filter_bound.h): the wrap never takes
//                effect, so w is formed and kept in 64 bits with no wrap and
//                no sign extension (the feedback chain of a sample is one
//                multiply, one shift and one add), and section 2's input
//                needs no saturation.
// Both take and leave the stored words s = w << 3.
#ifndef VELMORA_VAD_WORD64_FUSED_FORMS_H
#define VELMORA_VAD_WORD64_FUSED_FORMS_H

#include <stdint.h>

#include "filter/filter_arith.h"
#include "filter/fused_form_output.h"
#include "fixed_point.h"
#include "target.h"

#if VELMORA_SSE2_OUTPUT_GAIN
#include "x86/output_gain_sse2.h"
#elif VELMORA_SIMD128_OUTPUT_GAIN
#include "wasm/output_gain_simd128.h"
#endif

namespace velmora {
namespace fused {

using Word = int64_t;

[[gnu::always_inline]] inline Word from_stored(int32_t s) { return s >> 3; }
[[gnu::always_inline]] inline int32_t to_stored(Word q) {
  return shl32_wrap(static_cast<int32_t>(q), 3);
}

struct WrappedForm : OutputInLoop<WrappedForm> {
  // Section 2's input from section 1's output: the saturating pre-scale.
  [[gnu::always_inline]] static int32_t section2_input(int32_t out) {
    return prescale_2p5_sat16_split(out);
  }

  // One sample of one section: x the pre-scaled input, q1 the newest state,
  // q2 the older one, which receives the new state (so the caller alternates
  // the roles instead of moving values). Returns the 16-bit output.
  [[gnu::always_inline]] static int32_t step(int32_t x, Word q1, Word &q2, Word & /*d*/,
                                             int16_t a1, int16_t a2, int16_t gain) {
    const int32_t w = mla29x16_shr13_wide(mla29x16_shr13_wide(x, q1, a1), q2, a2);
    // w - 2 q1 + q2, mod 2^32
    const int32_t y = sub32_wrap(add32_wrap(w, static_cast<int32_t>(q2)),
                                 shl32_wrap(static_cast<int32_t>(q1), 1));
    q2 = sext29_wide(w);                   // s1 of the next sample
    return mul32_wrap_shr16(y, gain);  // bits 16..31 of y * gain, 16-bit
  }
};

struct BoundedForm {
#if VELMORA_DEFERRED_OUTPUT_GAIN
  // Section 2's feed-forward values (low 32 bits), their output gain
  // applied 64 at a time by SSE2 (x86/output_gain_sse2.h) or WebAssembly
  // SIMD (wasm/output_gain_simd128.h): two multiplies fewer per pair in the
  // loop.
  using Output = int32_t;
  static constexpr int kDeferredRun = 64;
#else
  using Output = int16_t;
  static constexpr int kDeferredRun = 0;
#endif

  // |out| <= 13107: the pre-scale cannot saturate (prescale_2p5 in 64 bits).
  [[gnu::always_inline]] static Word section2_input(Word out) {
    return (5 * out - (out >> 63)) >> 1;
  }

  // WrappedForm::step when |w| < 2^28, the feed-forward value y: every sum
  // is exact in 64 bits and equal to the wrapped one, and sext29(w) = w.
  // y = w - 2 q1 + q2 is the difference of the last two steps, d = q1 - q2
  // carried from the previous sample.
  [[gnu::always_inline]] static Word feed_forward(Word x, Word q1, Word &q2, Word &d, int16_t a1,
                                                  int16_t a2) {
    const Word rest = x + ((q2 * a2) >> 13);  // off the chain: q2 is a sample older
    const Word w = ((q1 * a1) >> 13) + rest;
    const Word step_now = w - q1;
    const Word y = step_now - d;
    d = step_now;
    q2 = w;
    return y;
  }

  // Section 1: floor(y * gain / 2^16) from the 64-bit product. Its bits
  // 0..15 are those of the wrapped form's output always, and all of it where
  // y * gain fits in 32 bits (section 1 within the bounds), so that section
  // 2's input needs no sign extension.
  [[gnu::always_inline]] static Word step(Word x, Word q1, Word &q2, Word &d, int16_t a1,
                                          int16_t a2, int16_t gain) {
    return (feed_forward(x, q1, q2, d, a1, a2) * gain) >> 16;
  }

  // Section 2: the output, or the feed-forward value for output_gain.
  [[gnu::always_inline]] static Output step_output(Word x, Word q1, Word &q2, Word &d,
                                                   int16_t a1, int16_t a2, int16_t gain) {
    const Word y = feed_forward(x, q1, q2, d, a1, a2);
#if VELMORA_DEFERRED_OUTPUT_GAIN
    static_cast<void>(gain);
    return static_cast<int32_t>(y);
#else
    return static_cast<int16_t>((y * gain) >> 16);
#endif
  }

  [[gnu::always_inline]] static void output_gain(const Output *y, int16_t *out, int n,
                                                 int16_t gain) {
#if VELMORA_SSE2_OUTPUT_GAIN
    sse2::output_gain(y, out, n, gain);
#elif VELMORA_SIMD128_OUTPUT_GAIN
    simd128::output_gain(y, out, n, gain);
#else
    static_cast<void>(y), static_cast<void>(out), static_cast<void>(n), static_cast<void>(gain);
#endif
  }
};

}  // namespace fused
}  // namespace velmora

#endif  // VELMORA_VAD_WORD64_FUSED_FORMS_H
