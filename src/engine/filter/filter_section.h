// One second-order high-pass section in 32-bit fixed point (direct form II),
// the general form for any coefficients, gain and state.
//
// The state words hold the section's internal value w times 8, so a Q13
// coefficient c applied as (s * c) >> 16 yields w * c / 8192. Per sample:
//   x = sat16(2.5 * in)                       pre-scale, truncated
//   w = x + M(s1, a1) + M(s2, a2)             feedback, wraps mod 2^32
//   y = w + M(s1, b1) + M(s2, b2)             feed-forward, wraps mod 2^32
//   out = bits 16..31 of (y * gain mod 2^32)  output scale, no saturation
//   s2 = s1; s1 = w << 3
//
// The common case runs both sections fused in one pass (fused_cascade.h).
#ifndef VELMORA_VAD_FILTER_SECTION_H
#define VELMORA_VAD_FILTER_SECTION_H

#include <stdint.h>

#include "velmora_vad.h"

namespace velmora {

// Runs the section over buf[0..n-1] in place, with the section state
// state[0] (newest delayed value x8) and state[1] (older).
void filter_section(int16_t *buf, int n, int32_t state[2], const VadCoefRecord &coef);

}  // namespace velmora

#endif  // VELMORA_VAD_FILTER_SECTION_H
