// Fused high-pass cascade: both sections of filter_section.cpp in one pass,
// for the common case, with the same arithmetic bit for bit.
//
// With the table's feed-forward row (b1 = -2.0, b2 = 1.0 in Q13) and state
// words s that are multiples of 8 (as s = w << 3 always is once the filter
// has run),
//   M(s1, -16384) = floor(-s1 / 4) = -(s1 >> 2)
//   M(s2,   8192) = floor(s2 / 8)  =   s2 >> 3
// exactly, so the feed-forward products become shifts. The pre-scale of
// section 1 is formed with the conditioning (no saturation at gains up to
// kFusedMaxGain); section 2's input is section 1's output, which can be any
// 16-bit value, so its saturation stays, except in the bounded form
// (filter_bound.h), which the block takes when its start state and gain keep
// every filter value below 2^28 and section 1's outputs within +-13107.
//
// The per-sample path calls no helper functions: on 32-bit targets all of it
// is inlined into the block call; on 64-bit ones (WebAssembly included) each
// loop instance is one out-of-line function, whose registers are the loop's
// own.
#ifndef VELMORA_VAD_FUSED_CASCADE_H
#define VELMORA_VAD_FUSED_CASCADE_H

#include <stdint.h>

#include <type_traits>

#include "filter/filter_arith.h"
#include "filter/filter_bound.h"
#include "fixed_point.h"
#include "framing.h"
#include "input_gain.h"
#include "model.h"
#include "target.h"

#if VELMORA_WORD64
#include "filter/word64/fused_forms.h"
#else
#include "filter/word32/fused_forms.h"
#endif

#if VELMORA_WORD64
#define VELMORA_FUSED_KERNEL [[gnu::noinline]]
#else
#define VELMORA_FUSED_KERNEL [[gnu::always_inline]] inline
#endif

namespace velmora {
namespace fused {

// The double zero at 0 Hz of every table row: 1 - 2 z^-1 + z^-2 in Q13.
constexpr int16_t kDoubleZeroB1 = -16384;
constexpr int16_t kDoubleZeroB2 = 8192;

// The state forms of the fused loop, one header per word size: the stored
// words themselves on 32-bit targets, the filter value's scale in 64-bit
// registers on 64-bit ones (with the bounded form, filter_bound.h). Each
// form F gives F::step(x, q1, q2, d, a1, a2, gain), one sample of one
// section (d its newest step q1 - q2, which a form may keep and use).

// Where section 1's input comes from (the loop's kRaw): buf, pre-scaled;
// the caller's mono samples src; or those samples after the Q14 input gain
// ig, applied here (gain_q14_wrap_ref: the handle's kInputGainQ14, or 16384,
// which leaves them as they are).
inline constexpr int kFromBuffer = 0;
inline constexpr int kFromSamples = 1;
inline constexpr int kFromSamplesAtInputGain = 2;

// Section 1's input for sample i: read pre-scaled from buf, or (kRaw)
// conditioned and pre-scaled here from the caller's mono samples src at the
// gain g16 <= kFusedMaxGain, as condition_prescaled would. (Without kRaw, src
// is null and never read; g16 is the gain buf was conditioned at.)
template <int kRaw>
[[gnu::always_inline]] inline int32_t fused_input(const int16_t *src, int16_t g16, int16_t ig,
                                                  const int16_t *buf, int i) {
  if (kRaw) {
    const int16_t v = kRaw == kFromSamplesAtInputGain ? gain_q14_wrap_ref(ig, src[i]) : src[i];
    return prescale_2p5(mul16x16(g16, v) >> 15);  // (g * v) >> 15, |.| <= 13107
  }
  static_cast<void>(ig);
  return buf[i];
}

// The coefficients of the loop: a table row's as constants, or any record's
// values.
template <int kRow>
struct RowCoefs {
  static constexpr int16_t a1 = kVadCoefTable[kRow].a1;
  static constexpr int16_t a2 = kVadCoefTable[kRow].a2;
  static constexpr int16_t gain = kVadCoefTable[kRow].gain;
};
struct RecordCoefs {
  int16_t a1, a2, gain;
};

// The fused loop over n samples with the coefficients C in the state form
// Form: buf receives section 2's output. On 64-bit targets one function per
// table row (its coefficients as constants) and form, and one for any other
// record, out of line so that the loop has the registers to itself (where
// VELMORA_FUSED_COMPACT, only the latter); inlined into the block call on
// 32-bit targets, which have one instance. Two
// samples per step, so that the state words trade roles instead of moving.
//
// A form provides step (section 1: its output), step_output (section 2:
// Form::Output), section2_input, and kDeferredRun: 0, or the length of the
// runs whose section 2 outputs Form::output_gain forms in a separate pass.
template <int kRaw, class Form, class C, class S>
VELMORA_FUSED_KERNEL void fused_kernel(S &s, const int16_t *src, int16_t g16, int16_t ig,
                                       int16_t *buf, int n, C k) {
  const int16_t a1 = k.a1, a2 = k.a2, gain = k.gain;
  Word q11 = from_stored(s.section1()[0]), q12 = from_stored(s.section1()[1]);
  Word q21 = from_stored(s.section2()[0]), q22 = from_stored(s.section2()[1]);
  // The newest step of each section, for the forms that use it: modulo the
  // word size, so that any stored words may be subtracted; exact for the
  // 29-bit values of the 64-bit forms.
  using UWord = std::make_unsigned_t<Word>;
  Word d1 = static_cast<Word>(static_cast<UWord>(q11) - static_cast<UWord>(q12));
  Word d2 = static_cast<Word>(static_cast<UWord>(q21) - static_cast<UWord>(q22));
  // Samples 0 and 1 of in (with kRaw; else of buf at pos) into out[0..1]:
  // section 1 takes 2.5x the conditioned sample (|x| <= 32767; q12 is then
  // the newest state), section 2 section 1's output through the pre-scale;
  // the second sample swaps the roles back. out receives Form::Output, the
  // 16-bit output or, where the form defers the output gain, the value it
  // applies to.
  const auto pair = [&](const int16_t *in, int16_t *pos, typename Form::Output *out)
      __attribute__((always_inline)) {
    auto o = Form::step(fused_input<kRaw>(in, g16, ig, pos, 0), q11, q12, d1, a1, a2, gain);
    const auto y0 = Form::step_output(Form::section2_input(o), q21, q22, d2, a1, a2, gain);
    o = Form::step(fused_input<kRaw>(in, g16, ig, pos, 1), q12, q11, d1, a1, a2, gain);
    const auto y1 = Form::step_output(Form::section2_input(o), q22, q21, d2, a1, a2, gain);
    out[0] = y0;
    out[1] = y1;
  };
  // Samples 0..len-1 from in (kRaw) or pos into out; an odd len leaves the
  // roles as a pair would.
  const auto run = [&](const int16_t *in, int16_t *pos, typename Form::Output *out, int len)
      __attribute__((always_inline)) {
#if VELMORA_WORD64 && !VELMORA_FUSED_COMPACT
    // An index and two pairs per iteration on 64-bit targets, pointers
    // advanced and a pair count run down on 32-bit ones: the loop control of
    // fewest instructions on each.
    int i = 0;
#pragma GCC unroll 2
    for (; i + 2 <= len; i += 2) pair(kRaw ? in + i : in, pos + i, out + i);
    in = kRaw ? in + i : in;
    pos += i;
    out += i;
#else
    for (int pairs = len >> 1; pairs != 0; --pairs, in += 2, pos += 2, out += 2) {
      pair(in, pos, out);
    }
#endif
    if (len & 1) {
      const auto o = Form::step(fused_input<kRaw>(in, g16, ig, pos, 0), q11, q12, d1, a1, a2, gain);
      out[0] = Form::step_output(Form::section2_input(o), q21, q22, d2, a1, a2, gain);
      const Word t1 = q11, t2 = q21;  // restore the newest-first order
      q11 = q12;
      q12 = t1;
      q21 = q22;
      q22 = t2;
    }
  };
  if constexpr (Form::kDeferredRun > 0) {
    // Section 2's output gain as a vector pass over each run of values.
    alignas(16) typename Form::Output values[Form::kDeferredRun];
    for (int at = 0; at < n; at += Form::kDeferredRun) {
      const int len = n - at < Form::kDeferredRun ? n - at : Form::kDeferredRun;
      run(kRaw ? src + at : src, buf + at, values, len);
      Form::output_gain(values, buf + at, len, gain);
    }
  } else {
    run(src, buf, buf, n);
  }
  s.section1()[0] = to_stored(q11);
  s.section1()[1] = to_stored(q12);
  s.section2()[0] = to_stored(q21);
  s.section2()[1] = to_stored(q22);
}
#undef VELMORA_FUSED_KERNEL

// The fused loop over a whole block, then the framing pass over its output
// (framing.h): the loop keeps its registers for the filter.
template <int kRaw, class Form, class C, class S>
[[gnu::always_inline]] inline void fused_frames(S &s, const int16_t *src, int16_t g16, int16_t ig,
                                                int16_t *buf, int n, C k) {
  fused_kernel<kRaw, Form>(s, src, g16, ig, buf, n, k);
  accumulate_frames(s, buf, n);
}

// The fused loop with the coefficients C, in the bounded form where
// bounded (filter_bound.h) and the wrapped one otherwise.
template <int kRaw, class C, class S>
[[gnu::always_inline]] inline void fused_form(S &s, const int16_t *src, int16_t g16, int16_t ig,
                                              int16_t *buf, int n, C k, bool bounded) {
  if (bounded) {
    fused_frames<kRaw, BoundedForm>(s, src, g16, ig, buf, n, k);
  } else {
    fused_frames<kRaw, WrappedForm>(s, src, g16, ig, buf, n, k);
  }
}

// The table row the record coef holds: its index when it is a record of
// the (constant) table or equal to one by value (a caller may point
// m_VAD_coef1 at a record of its own), else -1.
[[gnu::always_inline]] inline int table_row(const VadCoefRecord &coef) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(&coef);
  const uintptr_t table = reinterpret_cast<uintptr_t>(&kVadCoefTable[0]);
  if (at >= table && at - table < sizeof kVadCoefTable && (at - table) % sizeof coef == 0) {
    return static_cast<int>((at - table) / sizeof coef);
  }
  int r = -1;
  for (int k = 0; k < kRateCount; ++k) {
    const VadCoefRecord &row = kVadCoefTable[k];
    if (coef.a1 == row.a1 && coef.a2 == row.a2 && coef.gain == row.gain) r = k;
  }
  return r;
}

// The fused loop for the record coef at the attenuation gain g16: in the
// bounded form where the record is a table row (whose coefficients the
// bounds' constants hold for) and the filter state and the gain keep the
// block within the bounds. On 64-bit targets, the instance of its table row
// (a switch rather than a table of function pointers: no indirect call),
// whose coefficients are immediate operands, or else the one with the
// coefficients in registers. On 32-bit targets, whose multiplies take
// register operands anyway, and where VELMORA_FUSED_COMPACT, only the
// latter. ig: see fused_input.
template <int kRaw, class S>
[[gnu::always_inline]] inline void fused_dispatch(S &s, const int16_t *src, int16_t g16, int16_t ig,
                                                  int16_t *buf, int n, const VadCoefRecord &coef) {
  const int r = table_row(coef);
  const bool bounded = r >= 0 && filter_within_bound(s) && section1_output_within_bound(s, g16);
  const RecordCoefs record{coef.a1, coef.a2, coef.gain};
#if VELMORA_WORD64 && !VELMORA_FUSED_COMPACT
  static_assert(kRateCount == 9, "one fused instance per table row");
  switch (r) {
    case 0:
      fused_form<kRaw>(s, src, g16, ig, buf, n, RowCoefs<0>{}, bounded);
      break;
    case 1:
      fused_form<kRaw>(s, src, g16, ig, buf, n, RowCoefs<1>{}, bounded);
      break;
    case 2:
      fused_form<kRaw>(s, src, g16, ig, buf, n, RowCoefs<2>{}, bounded);
      break;
    case 3:
      fused_form<kRaw>(s, src, g16, ig, buf, n, RowCoefs<3>{}, bounded);
      break;
    case 4:
      fused_form<kRaw>(s, src, g16, ig, buf, n, RowCoefs<4>{}, bounded);
      break;
    case 5:
      fused_form<kRaw>(s, src, g16, ig, buf, n, RowCoefs<5>{}, bounded);
      break;
    case 6:
      fused_form<kRaw>(s, src, g16, ig, buf, n, RowCoefs<6>{}, bounded);
      break;
    case 7:
      fused_form<kRaw>(s, src, g16, ig, buf, n, RowCoefs<7>{}, bounded);
      break;
    case 8:
      fused_form<kRaw>(s, src, g16, ig, buf, n, RowCoefs<8>{}, bounded);
      break;
    default:
      fused_frames<kRaw, WrappedForm>(s, src, g16, ig, buf, n, record);
      break;
  }
#else
  fused_form<kRaw>(s, src, g16, ig, buf, n, record, bounded);
#endif
}

}  // namespace fused

// Whether fused_cascade reproduces the two filter_section passes for the
// coming block: the attenuation gain g within [0, kFusedMaxGain], the
// record's feed-forward row the double zero (b1 -16384, b2 8192), and all
// four state words of both sections multiples of 8 (as the
// filter itself leaves them; a caller may have written other values).
template <class S>
[[gnu::always_inline]] inline bool fused_cascade_applies(S &s, int32_t g,
                                                         const VadCoefRecord &coef) {
  using fused::kDoubleZeroB1;
  using fused::kDoubleZeroB2;
  const int32_t low_bits =
      (s.section1()[0] | s.section1()[1] | s.section2()[0] | s.section2()[1]) & 7;
  return g >= 0 && g <= kFusedMaxGain && coef.b1 == kDoubleZeroB1 && coef.b2 == kDoubleZeroB2 &&
         low_bits == 0;
}

// Whether the fused loop applies to the coming block with buf pre-scaled
// with saturation (block.h) at a gain kFusedMaxGain < g < 2^15: the same
// conditions on the record and the state words.
template <class S>
[[gnu::always_inline]] inline bool fused_cascade_applies_saturating(S &s, int32_t g,
                                                                    const VadCoefRecord &coef) {
  return g > kFusedMaxGain && g < 32768 && fused_cascade_applies(s, 0, coef);
}

// Both sections over buf[0..n-1] in one pass, then the framing pass. buf
// holds the inputs already pre-scaled by 2.5 (samples conditioned at the
// gain g, within +-13107; or, above kFusedMaxGain, any 16-bit values
// pre-scaled with saturation, and the bounded form then only where the
// bound for 2.5 g holds, as it does for the exact inputs); on return it holds the output of section 2, and
// the frame energy, position and decisions are those of conditioning +
// filter_section twice + accumulate_frames. Only when
// fused_cascade_applies(g, coef).
template <class S>
[[gnu::always_inline]] inline void fused_cascade(S &s, int16_t *buf, int n, int32_t g,
                                                 const VadCoefRecord &coef) {
  fused::fused_dispatch<fused::kFromBuffer>(s, nullptr, static_cast<int16_t>(g), 0, buf, n, coef);
}

// The same, conditioning inside the loop: reads the caller's mono block src
// (n samples, not overlapping the work buffer other than being it) at the
// gain g, leaves section 2's output in work and frames it. Only when
// fused_cascade_applies(g, coef). Used where VELMORA_FUSE_CONDITIONING.
// ig: the Q14 input gain the samples take first where
// VELMORA_FUSE_INPUT_GAIN (16384: none), else ignored.
template <class S>
[[gnu::always_inline]] inline void fused_cascade_mono(S &s, const int16_t *src, int32_t g,
                                                      int16_t ig, int16_t *work, int n,
                                                      const VadCoefRecord &coef) {
  constexpr int kInput =
      VELMORA_FUSE_INPUT_GAIN ? fused::kFromSamplesAtInputGain : fused::kFromSamples;
  fused::fused_dispatch<kInput>(s, src, static_cast<int16_t>(g), ig, work, n, coef);
}

}  // namespace velmora

#endif  // VELMORA_VAD_FUSED_CASCADE_H
