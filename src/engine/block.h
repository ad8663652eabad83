// The engine's block processing over a state S (engine_state.h): the early
// exits (forced decisions, bypass), conditioning into a work buffer, then the
// filter cascade and framing.
#ifndef VELMORA_VAD_BLOCK_H
#define VELMORA_VAD_BLOCK_H

#include <stdint.h>

#include "filter/filter_section.h"
#include "filter/fused_cascade.h"
#include "fixed_point.h"
#include "framing.h"
#include "input_gain.h"
#include "model.h"
#include "target.h"
#if VELMORA_SSE2_CONDITIONING
#include "x86/condition_sse2.h"
#endif

#if VELMORA_SIMD128_CONDITIONING
#include "wasm/condition_simd128.h"
#endif

namespace velmora {
namespace block_detail {

// Conditioning for the fused cascade, at a gain 0 <= g <= kFusedMaxGain:
// work[i] = 2.5 x the conditioned sample, truncated. With g below 2^15 the
// product g * v fits in 32 bits and (g * v) >> 15 within +-13107, so neither
// the 16-bit wrap nor the pre-scale's saturation can occur.
//
// Written in 16-bit steps so that the loop vectorises on 16-bit lanes:
//   (g * v) >> 15 = 2 * hi + (lo >> 15)   hi = bits 16..31, lo = bits 0..15
//   trunc(5c / 2) = 2c + trunc(c / 2)     trunc(c / 2) = (c + sign bit) >> 1
// every intermediate within 16 bits (|c| <= 13107, |2c| <= 26214).
[[gnu::always_inline]] inline int16_t condition_prescale_one(int16_t g16, int16_t v) {
  const int16_t hi = low16((g16 * v) >> 16);  // bits 16..31 of the Q15 product
  const uint16_t lo = static_cast<uint16_t>(static_cast<uint32_t>(static_cast<uint16_t>(g16)) *
                                            static_cast<uint16_t>(v));           // bits 0..15
  const int16_t c = low16(hi * 2 + (lo >> 15));                                  // (g * v) >> 15
  const int16_t half = low16(low16(c + (static_cast<uint16_t>(c) >> 15)) >> 1);  // trunc(c / 2)
  return low16(c * 2 + half);                                                    // trunc(2.5 c)
}

[[gnu::always_inline]] inline void condition_prescaled(const int16_t *left, const int16_t *right,
                                                       int16_t *work, int n, int32_t g) {
  const int16_t g16 = opaque16(low16(g));  // Q15, < 2^14
#if VELMORA_SIMD128_CONDITIONING
  const int done = simd128::condition_prescaled(left, right, work, n, g16);
#else
  const int done = 0;
#endif
  if (left == right) {
    for (int i = done; i < n; ++i) work[i] = condition_prescale_one(g16, left[i]);
  } else {
    for (int i = done; i < n; ++i) {
      const int16_t v = low16((left[i] + right[i]) >> 1);  // floor of the mean
      work[i] = condition_prescale_one(g16, v);
    }
  }
}

// Conditioning at a gain kFusedMaxGain < g < 2^15, where 2.5 x the
// conditioned sample may exceed 16 bits: work[i] = the general path's
// section 1 input, the conditioned sample (no wrap below 2^15) pre-scaled
// with saturation, for i from `from` (a target's vector form having done
// those before).
[[gnu::always_inline]] inline void condition_prescaled_saturating(const int16_t *left,
                                                                  const int16_t *right,
                                                                  int16_t *work, int n,
                                                                  int32_t g, int from = 0) {
  if (left == right) {
    for (int i = from; i < n; ++i) {
      work[i] = static_cast<int16_t>(prescale_2p5_sat16(gain_q15_wrap(g, left[i])));
    }
  } else {
    for (int i = from; i < n; ++i) {
      work[i] = static_cast<int16_t>(prescale_2p5_sat16(gain_q15_wrap(g, (left[i] + right[i]) >> 1)));
    }
  }
}

}  // namespace block_detail

// The start of every block: the tracker ceiling set, then the forced
// decisions (before the bypass) and the bypass. Returns the block's decision
// when one of them ends the block, or -1 when the block is to be processed.
template <class S>
[[gnu::always_inline]] inline int block_early_exit(S &s) {
  s.update_ceiling() = kUpdateCeiling;
  if (s.hangover_frames() == kForceVoice) {
    s.decision() = 1;
    return 1;
  }
  if (s.hangover_frames() == kForceSilence) {
    s.decision() = 0;
    return 0;
  }
  if (s.gain_db() == 0) return 1;  // bypass
  return -1;
}

// Attenuates one chunk of n samples (left == right: mono; otherwise the floor
// of the mean of the two channels) into work (room for n samples; it may be
// left itself, or right), filters it twice and frames it. The fused cascade
// takes the chunk when its conditions hold for this chunk's gain,
// coefficients and filter state, which callers may have written; otherwise
// the general sections run. The framing pass follows either.
// work_capacity is the size of the work buffer in samples.
//
// With input_gain (mono only, where VELMORA_FUSE_INPUT_GAIN), left is taken
// before the handle's input gain (input_gain.h): the fused loop applies it
// as it reads the samples to condition them; otherwise it is copied into
// work first.
template <class S>
[[gnu::always_inline]] inline void process_chunk(S &s, const int16_t *left, const int16_t *right,
                                                 int n, int16_t *work, int work_capacity,
                                                 bool input_gain = false) {
  const int32_t g = s.gain_reducer();  // Q15
  const VadCoefRecord &coef = *s.coef();
  const bool fused = fused_cascade_applies(s, g, coef);
#if VELMORA_FUSE_CONDITIONING
  if (fused) {
    // A mono block that does not overlap the work buffer (other than being
    // it) is conditioned inside the fused loop.
    const uintptr_t at = reinterpret_cast<uintptr_t>(left);
    const uintptr_t buf = reinterpret_cast<uintptr_t>(work);
    const uintptr_t buf_end = buf + 2u * static_cast<uintptr_t>(work_capacity);
    const bool apart = at + 2u * static_cast<uintptr_t>(n) <= buf || at >= buf_end;
    if (left == right && (apart || at == buf) && (VELMORA_FUSE_INPUT_GAIN || !input_gain)) {
      const int16_t ig = input_gain ? static_cast<int16_t>(kInputGainQ14) : int16_t{1 << 14};
      fused_cascade_mono(s, left, g, ig, work, n, coef);
      return;
    }
  }
#else
  static_cast<void>(work_capacity);
#endif
  if (input_gain) {
    apply_input_gain(left, work, n);
    left = right = work;
  }
  if (fused) {
    block_detail::condition_prescaled(left, right, work, n, g);
    fused_cascade(s, work, n, g, coef);  // and the framing pass
    return;
  }
  if (fused_cascade_applies_saturating(s, g, coef)) {
    // The low attenuations (under 8 dB): section 1's input saturated as the
    // conditioning forms it, then the same fused loop.
#if VELMORA_SSE2_CONDITIONING
    const int done = sse2::condition_prescaled_saturating(left, right, work, n, g);
#else
    const int done = 0;
#endif
    block_detail::condition_prescaled_saturating(left, right, work, n, g, done);
    fused_cascade(s, work, n, g, coef);
    return;
  }
  if (left == right) {
    for (int i = 0; i < n; ++i) work[i] = gain_q15_wrap(g, left[i]);
  } else {
    // Floor of the mean of the two channels.
    for (int i = 0; i < n; ++i) work[i] = gain_q15_wrap(g, (left[i] + right[i]) >> 1);
  }
  filter_section(work, n, s.section1(), coef);
  filter_section(work, n, s.section2(), coef);
  accumulate_frames(s, work, n);
}

}  // namespace velmora

#endif  // VELMORA_VAD_BLOCK_H
