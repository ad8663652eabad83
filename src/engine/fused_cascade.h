// Fused high-pass cascade: both sections of filter_cascade.cpp in one pass,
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
// 16-bit value, so its saturation stays.
//
// Everything here is inlined into the block call: the per-sample path calls
// no helper functions.
#ifndef VELMORA_VAD_FUSED_CASCADE_H
#define VELMORA_VAD_FUSED_CASCADE_H

#include <stdint.h>

#include "filter_arith.h"
#include "fixed_point.h"
#include "framing.h"
#include "model.h"
#include "target.h"

namespace velmora {
namespace fused {

// The double zero at 0 Hz of every table row: 1 - 2 z^-1 + z^-2 in Q13.
constexpr int16_t kDoubleZeroB1 = -16384;
constexpr int16_t kDoubleZeroB2 = 8192;

// State of the fused loop, in one of two exact forms:
//   stored form (32-bit targets): the stored words s = w << 3 themselves;
//     M(s, a) is one SMLAWB on ARMv5TE, M(s1, -2.0) = -(s1 >> 2) and
//     M(s2, 1.0) = s2 >> 3 are shifted operands;
//   scaled form (64-bit targets): q = sext29(w) = s / 8 in a 64-bit
//     register, M(s, a) = (q * a) >> 13 with no sign extension before the
//     64-bit product, M(s1, -2.0) = -2 q1, M(s2, 1.0) = q2.
#if VELMORA_WORD64
using Word = int64_t;
[[gnu::always_inline]] inline Word from_stored(int32_t s) { return s >> 3; }
[[gnu::always_inline]] inline int32_t to_stored(Word q) {
  return shl32_wrap(static_cast<int32_t>(q), 3);
}
[[gnu::always_inline]] inline Word next_word(int32_t w) { return sext29_wide(w); }
[[gnu::always_inline]] inline int32_t mla(int32_t acc, Word q, int16_t c) {
  return mla29x16_shr13_wide(acc, q, c);
}
// w - 2 q1 + q2, mod 2^32
[[gnu::always_inline]] inline int32_t feed_forward(int32_t w, Word q1, Word q2) {
  return sub32_wrap(add32_wrap(w, static_cast<int32_t>(q2)),
                    shl32_wrap(static_cast<int32_t>(q1), 1));
}
#else
using Word = int32_t;
[[gnu::always_inline]] inline Word from_stored(int32_t s) { return s; }
[[gnu::always_inline]] inline int32_t to_stored(Word s) { return s; }
[[gnu::always_inline]] inline Word next_word(int32_t w) { return shl32_wrap(w, 3); }
[[gnu::always_inline]] inline int32_t mla(int32_t acc, Word s, int16_t c) {
  return mla32x16_shr16(acc, s, c);
}
// w - (s1 >> 2) + (s2 >> 3), mod 2^32
[[gnu::always_inline]] inline int32_t feed_forward(int32_t w, Word s1, Word s2) {
  return add32_wrap(sub32_wrap(w, s1 >> 2), s2 >> 3);
}
#endif

// One sample of one section: x the pre-scaled input, q1 the newest state,
// q2 the older one, which receives the new state (so the caller alternates
// the roles instead of moving values). Returns the 16-bit output.
[[gnu::always_inline]] inline int32_t fused_step(int32_t x, Word q1, Word &q2, int16_t a1,
                                                 int16_t a2, int16_t gain) {
  const int32_t w = mla(mla(x, q1, a1), q2, a2);  // x + M(s1, a1) + M(s2, a2)
  const int32_t y = feed_forward(w, q1, q2);      // w + M(s1, -2.0) + M(s2, 1.0)
  q2 = next_word(w);                              // s1 of the next sample
  return mul32_wrap_shr16(y, gain);               // bits 16..31 of y * gain, 16-bit
}

// Section 1's input for sample i: read pre-scaled from buf, or (kRaw)
// conditioned and pre-scaled here from the caller's mono samples src at the
// gain g16 <= kFusedMaxGain, as condition_prescaled would. (Without kRaw, src
// is null and never read.)
template <bool kRaw>
[[gnu::always_inline]] inline int32_t fused_input(const int16_t *src, int16_t g16,
                                                  const int16_t *buf, int i) {
  if (kRaw) return prescale_2p5(mul16x16(g16, src[i]) >> 15);  // (g * v) >> 15, |.| <= 13107
  return buf[i];
}

// The fused loop for one coefficient set over one run of samples (no frame
// end inside it but possibly at its last sample); returns the sum of the
// squares of its outputs, the run's frame energy. Inlined into one copy per
// table row (coefficients as constants) and one for any other record. Two
// samples per iteration, so that the state words trade roles instead of
// moving.
template <bool kRaw, class S>
[[nodiscard, gnu::always_inline]] inline uint64_t fused_kernel(S &s, const int16_t *src,
                                                               int16_t g16, int16_t *buf, int n,
                                                               int16_t a1, int16_t a2,
                                                               int16_t gain) {
  uint64_t energy = 0;
  Word q11 = from_stored(s.section1()[0]), q12 = from_stored(s.section1()[1]);
  Word q21 = from_stored(s.section2()[0]), q22 = from_stored(s.section2()[1]);
  // Section 1 takes 2.5x the conditioned sample (|x| <= 32767; q12 is then
  // the newest state), section 2 section 1's output through the saturating
  // pre-scale; the second sample of a pair swaps the roles back.
  const auto pair = [&](const int16_t *in, int16_t *out_ptr) __attribute__((always_inline)) {
    int32_t out = fused_step(fused_input<kRaw>(in, g16, out_ptr, 0), q11, q12, a1, a2, gain);
    const int16_t y0 = low16(fused_step(prescale_2p5_sat16_split(out), q21, q22, a1, a2, gain));
    out = fused_step(fused_input<kRaw>(in, g16, out_ptr, 1), q12, q11, a1, a2, gain);
    const int16_t y1 = low16(fused_step(prescale_2p5_sat16_split(out), q22, q21, a1, a2, gain));
    out_ptr[0] = y0;
    out_ptr[1] = y1;
    energy = add_square64(add_square64(energy, y0), y1);
  };
#if VELMORA_WORD64
  // An index on 64-bit targets, pointers advanced and a pair count run down
  // on 32-bit ones: the loop control of fewest instructions on each.
  int i = 0;
  for (; i + 2 <= n; i += 2) pair(kRaw ? src + i : src, buf + i);
  const int16_t *in = kRaw ? src + i : src;
  int16_t *out_ptr = buf + i;
#else
  const int16_t *in = src;
  int16_t *out_ptr = buf;
  for (int pairs = n >> 1; pairs != 0; --pairs, in += 2, out_ptr += 2) pair(in, out_ptr);
#endif
  if (n & 1) {
    const int32_t out = fused_step(fused_input<kRaw>(in, g16, out_ptr, 0), q11, q12, a1, a2, gain);
    const int16_t y0 = low16(fused_step(prescale_2p5_sat16_split(out), q21, q22, a1, a2, gain));
    out_ptr[0] = y0;
    energy = add_square64(energy, y0);
    const Word t1 = q11, t2 = q21;  // restore the newest-first order
    q11 = q12;
    q12 = t1;
    q21 = q22;
    q22 = t2;
  }
  s.section1()[0] = to_stored(q11);
  s.section1()[1] = to_stored(q12);
  s.section2()[0] = to_stored(q21);
  s.section2()[1] = to_stored(q22);
  return energy;
}

// The fused loop over a whole block, framed. On 64-bit targets run by run
// (framing.h), the energy summed in the loop; on 32-bit targets, where the
// 64-bit sum costs the loop registers, by the framing pass afterwards.
template <bool kRaw, class S>
[[gnu::always_inline]] inline void fused_frames(S &s, const int16_t *src, int16_t g16,
                                                int16_t *buf, int n, int16_t a1, int16_t a2,
                                                int16_t gain) {
#if VELMORA_WORD64
  frame_runs(s, n, [&s, src, g16, buf, a1, a2, gain](int i, int len) __attribute__((always_inline)) {
    return fused_kernel<kRaw>(s, kRaw ? src + i : src, g16, buf + i, len, a1, a2, gain);
  });
#else
  static_cast<void>(fused_kernel<kRaw>(s, src, g16, buf, n, a1, a2, gain));  // sum unused
  accumulate_frames(s, buf, n);
#endif
}

template <bool kRaw, int kRow, class S>
[[gnu::always_inline]] inline void fused_row(S &s, const int16_t *src, int16_t g16, int16_t *buf,
                                             int n) {
  constexpr VadCoefRecord k = kVadCoefTable[kRow];
  fused_frames<kRaw>(s, src, g16, buf, n, k.a1, k.a2, k.gain);
}

// The fused loop for the record coef. On 64-bit targets, the instance of its
// table row (a switch rather than a table of function pointers: no indirect
// call), whose coefficients are immediate operands, or else the one with the
// coefficients in registers. On 32-bit targets, whose multiplies take
// register operands anyway, only the latter.
template <bool kRaw, class S>
[[gnu::always_inline]] inline void fused_dispatch(S &s, const int16_t *src, int16_t g16,
                                                  int16_t *buf, int n, const VadCoefRecord &coef) {
#if VELMORA_WORD64
  static_assert(kRateCount == 9, "one fused instance per table row");
  // A record of the (constant) table is its row; any other record, which a
  // caller may point m_VAD_coef1 at, is compared by value.
  int r = -1;
  const uintptr_t at = reinterpret_cast<uintptr_t>(&coef);
  const uintptr_t table = reinterpret_cast<uintptr_t>(&kVadCoefTable[0]);
  if (at >= table && at - table < sizeof kVadCoefTable && (at - table) % sizeof coef == 0) {
    r = static_cast<int>((at - table) / sizeof coef);
  } else {
    for (int k = 0; k < kRateCount; ++k) {
      const VadCoefRecord &row = kVadCoefTable[k];
      if (coef.a1 == row.a1 && coef.a2 == row.a2 && coef.gain == row.gain) r = k;
    }
  }
  switch (r) {
    case 0:
      fused_row<kRaw, 0>(s, src, g16, buf, n);
      break;
    case 1:
      fused_row<kRaw, 1>(s, src, g16, buf, n);
      break;
    case 2:
      fused_row<kRaw, 2>(s, src, g16, buf, n);
      break;
    case 3:
      fused_row<kRaw, 3>(s, src, g16, buf, n);
      break;
    case 4:
      fused_row<kRaw, 4>(s, src, g16, buf, n);
      break;
    case 5:
      fused_row<kRaw, 5>(s, src, g16, buf, n);
      break;
    case 6:
      fused_row<kRaw, 6>(s, src, g16, buf, n);
      break;
    case 7:
      fused_row<kRaw, 7>(s, src, g16, buf, n);
      break;
    case 8:
      fused_row<kRaw, 8>(s, src, g16, buf, n);
      break;
    default:
      fused_frames<kRaw>(s, src, g16, buf, n, coef.a1, coef.a2, coef.gain);
      break;
  }
#else
  fused_frames<kRaw>(s, src, g16, buf, n, coef.a1, coef.a2, coef.gain);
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

// Both sections over buf[0..n-1] in one pass, framing included. buf holds the inputs already pre-scaled by
// 2.5 (conditioned samples within +-13107); on return it holds the output of
// section 2, and the frame energy, position and decisions are those of
// conditioning + filter_section twice + accumulate_frames. Only when
// fused_cascade_applies(g, coef).
template <class S>
[[gnu::always_inline]] inline void fused_cascade(S &s, int16_t *buf, int n,
                                                 const VadCoefRecord &coef) {
  fused::fused_dispatch<false>(s, nullptr, 0, buf, n, coef);
}

// The same, conditioning inside the loop: reads the caller's mono block src
// (n samples, not overlapping the work buffer other than being it) at the
// gain g, leaves section 2's output in work and frames it. Only when
// fused_cascade_applies(g, coef). Used where VELMORA_FUSE_CONDITIONING.
template <class S>
[[gnu::always_inline]] inline void fused_cascade_mono(S &s, const int16_t *src, int32_t g,
                                                      int16_t *work, int n,
                                                      const VadCoefRecord &coef) {
  fused::fused_dispatch<true>(s, src, static_cast<int16_t>(g), work, n, coef);
}

}  // namespace velmora

#endif  // VELMORA_VAD_FUSED_CASCADE_H
