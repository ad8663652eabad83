// Section 2's output gain with SSE2 (every x86-64 core), for the fused
// loop's bounded form on x86-64 (filter/word64/fused_forms.h): out[i] = bits
// 16..31 of y[i] * gain modulo 2^32, eight samples per step in 16-bit lanes. With
// y = hi * 2^16 + lo (lo unsigned), those bits are
//   hi * gain + floor(lo * gain / 2^16)   modulo 2^16
// (PMULLW and PMULHUW, gain in (0, 2^15)). Equal to mul32x16_wrap_hi16 on
// every input, which the tests check.
#ifndef VELMORA_VAD_X86_OUTPUT_GAIN_SSE2_H
#define VELMORA_VAD_X86_OUTPUT_GAIN_SSE2_H

#include <emmintrin.h>
#include <stdint.h>

#include "fixed_point.h"

namespace velmora {
namespace sse2 {

[[gnu::always_inline]] inline void output_gain(const int32_t *y, int16_t *out, int n,
                                               int16_t gain) {
  const __m128i g = _mm_set1_epi16(gain);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + i));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + i + 4));
    // Both halves sign-extended, so that the packs keep their bits.
    const __m128i lo = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(v0, 16), 16),
                                       _mm_srai_epi32(_mm_slli_epi32(v1, 16), 16));
    const __m128i hi = _mm_packs_epi32(_mm_srai_epi32(v0, 16), _mm_srai_epi32(v1, 16));
    const __m128i r = _mm_add_epi16(_mm_mulhi_epu16(lo, g), _mm_mullo_epi16(hi, g));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), r);
  }
  for (; i < n; ++i) out[i] = mul32x16_wrap_hi16(y[i], gain);
}

}  // namespace sse2
}  // namespace velmora

#endif  // VELMORA_VAD_X86_OUTPUT_GAIN_SSE2_H
