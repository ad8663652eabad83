// The conditioning of the low attenuations (block.h's
// condition_prescaled_saturating) with SSE2 (every x86-64 core), eight
// samples per step in 16-bit lanes, for gains 0 < g < 2^15:
//   v   the sample, or the floor of the mean of the two channels:
//       (l >> 1) + (r >> 1) + (l & r & 1)
//   c   (g * v) >> 15 = 2 hi + (lo >> 15), hi and lo the high and low halves
//       of the product (PMULHW, PMULLW); |2 hi| <= 2^15, no wrap
//   out sat16(2c + trunc(c / 2)) = sat16(trunc(2.5 c)): two saturating adds,
//       since trunc(c / 2) has the sign of c, an overflow of 2c saturates
//       the sum the same way
// Equal to the scalar form on every input, which the tests check.
#ifndef VELMORA_VAD_X86_CONDITION_SSE2_H
#define VELMORA_VAD_X86_CONDITION_SSE2_H

#include <emmintrin.h>
#include <stdint.h>

namespace velmora {
namespace sse2 {

// The first n - n % 8 samples of work; returns how many were done.
[[gnu::always_inline]] inline int condition_prescaled_saturating(const int16_t *left,
                                                                 const int16_t *right,
                                                                 int16_t *work, int n, int32_t g) {
  const __m128i g16 = _mm_set1_epi16(static_cast<int16_t>(g));
  const __m128i one = _mm_set1_epi16(1);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(left + i));
    if (left != right) {
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(right + i));
      v = _mm_add_epi16(_mm_add_epi16(_mm_srai_epi16(v, 1), _mm_srai_epi16(r, 1)),
                        _mm_and_si128(_mm_and_si128(v, r), one));
    }
    const __m128i hi = _mm_mulhi_epi16(g16, v);
    const __m128i lo = _mm_mullo_epi16(g16, v);
    const __m128i c = _mm_add_epi16(_mm_add_epi16(hi, hi), _mm_srli_epi16(lo, 15));
    const __m128i half = _mm_srai_epi16(_mm_add_epi16(c, _mm_srli_epi16(c, 15)), 1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(work + i),
                     _mm_adds_epi16(_mm_adds_epi16(c, c), half));
  }
  return i;
}

}  // namespace sse2
}  // namespace velmora

#endif  // VELMORA_VAD_X86_CONDITION_SSE2_H
