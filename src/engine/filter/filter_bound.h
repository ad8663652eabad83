// A bound on the filter values of the coming block, checked once per block:
// while every internal value w of a section stays below 2^28 in magnitude,
// the 29-bit wrap of the state word (w << 3 modulo 2^32) never takes effect,
// and the section is the linear recurrence
//   w[n] = u[n] + (a1 w[n-1] + a2 w[n-2]) / 8192,
//   u[n] = x[n] - e[n],   e[n] in [0, 2)   (the two floors of M(s, a)).
// With h the recurrence's impulse response (h[0] = 1, h[1] = a1 / 8192, ...),
// b = a2 / 8192, and the state at the block's start q = w[-1] and
// d = w[-1] - w[-2],
//   w[n] = sum_k h[k] u[n-k] + (h[n+1] + b h[n]) q - b h[n] d,
// so for every n, however long the block,
//   |w[n]| <= L1 (|x|max + 2) + K1 |q| + K2 |d|,
//   L1 = sum |h[k]|,  K1 = sup |h[n+1] + b h[n]|,  K2 = sup |b h[n]|.
// For every row of the rate table L1 < 5120, K1 < 1 and K2 < 32
// (tests/fast_path_test.cpp recomputes them), and both sections' inputs are
// within +-32767 when the fused cascade applies (section 1's input is 2.5x a
// conditioned sample within +-13107, section 2's is saturated). Hence
// |q| <= 2^25 and |d| <= 2^20 at the start of the block keep every w of
// the block below 2^28, and the fused loop may keep w unwrapped.
//
// Section 1's output then needs a second bound for section 2's pre-scale to
// need no saturation. Its feed-forward value y[n] = w[n] - 2 w[n-1] + w[n-2]
// (exact: the products by the double zero are shifts) is, with g the
// impulse response of the whole section before its output gain,
//   |y[n]| <= G1 (|x|max + 2) + Y1 |q| + Y2 |d|,
//   G1 = sum |g[k]|, Y1 and Y2 the sups of the same differences of the
//   state's response,
// where G1 < 11/4, Y1 < 1/128 and Y2 < 1/8 for every row. With |y| <= 52900
// and the output gain at most 16233, y * gain stays within 32 bits and the
// output floor(y * gain / 2^16) within +-13107, where the 2.5x pre-scale
// cannot saturate. Section 1's input is 2.5x a conditioned sample, at most
// 2.5 g for the attenuation gain g.
#ifndef VELMORA_VAD_FILTER_BOUND_H
#define VELMORA_VAD_FILTER_BOUND_H

#include <stdint.h>

namespace velmora {

// The constants of the bound, for the rows of the rate table.
inline constexpr int64_t kBoundImpulseL1 = 5120;      // > sum |h[k]|
inline constexpr int64_t kBoundStateGain = 1;         // > sup |h[n+1] + b h[n]|
inline constexpr int64_t kBoundStepGain = 32;         // > sup |b h[n]|
inline constexpr int64_t kBoundInputMax = 32767 + 2;  // |x| + the floors
// The state a block may start from.
inline constexpr int32_t kBoundStateMax = int32_t{1} << 25;  // |q|
inline constexpr int32_t kBoundStepMax = int32_t{1} << 20;   // |d|
static_assert(kBoundImpulseL1 * kBoundInputMax + kBoundStateGain * kBoundStateMax +
                      kBoundStepGain * kBoundStepMax <
                  int64_t{1} << 28,
              "the bound keeps every filter value below 2^28");

// The constants of the second bound.
inline constexpr int64_t kBoundFeedForwardL1Num = 11;  // G1 < 11 / 4
inline constexpr int64_t kBoundFeedForwardL1Den = 4;
inline constexpr int64_t kBoundStateShift = 7;         // Y1 < 2^-7
inline constexpr int64_t kBoundStepShift = 3;          // Y2 < 2^-3
inline constexpr int64_t kBoundFeedForwardMax = 52900;
inline constexpr int64_t kBoundOutputGainMax = 16233;
static_assert(kBoundFeedForwardMax * kBoundOutputGainMax < 13107 * 65536,
              "section 1's output within +-13107");

// Whether one section's state words (multiples of 8, newest first) are
// within the bound: q = s0 / 8, d = (s0 - s1) / 8.
[[gnu::always_inline]] inline bool section_within_bound(const int32_t state[2]) {
  const int32_t q = state[0] >> 3;
  const int32_t d = q - (state[1] >> 3);  // |.| < 2^29
  return static_cast<uint32_t>(q + kBoundStateMax) <= 2u * kBoundStateMax &&
         static_cast<uint32_t>(d + kBoundStepMax) <= 2u * kBoundStepMax;
}

// Whether both sections of S (engine_state.h) start the block within the
// bound. Only meaningful where the fused cascade applies with a table row.
template <class S>
[[gnu::always_inline]] inline bool filter_within_bound(S &s) {
  return section_within_bound(s.section1()) && section_within_bound(s.section2());
}

// Whether section 1 of S, with the attenuation gain 0 <= g <= 13107, keeps
// its outputs within +-13107 over the coming block (given
// filter_within_bound and a table row).
template <class S>
[[gnu::always_inline]] inline bool section1_output_within_bound(S &s, int32_t g) {
  const int64_t q = s.section1()[0] >> 3;
  const int64_t d = q - (s.section1()[1] >> 3);
  const int64_t u = (5 * int64_t{g}) / 2 + 2;  // |x| + the floors
  const int64_t bound = (kBoundFeedForwardL1Num * u + kBoundFeedForwardL1Den - 1) /
                            kBoundFeedForwardL1Den +
                        ((q < 0 ? -q : q) >> kBoundStateShift) + 1 +
                        ((d < 0 ? -d : d) >> kBoundStepShift) + 1;
  return bound <= kBoundFeedForwardMax;
}

}  // namespace velmora

#endif  // VELMORA_VAD_FILTER_BOUND_H
