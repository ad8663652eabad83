// The frame energy's sum of squares with SSE2 (every x86-64 core): PMADDWD
// squares eight samples and adds them in pairs (each pair sum at most 2^31,
// exact as an unsigned 32-bit lane), the four lanes widened into two 64-bit
// sums. Equal to framing.h's sum_of_squares_ref on every input, which the
// tests check.
#ifndef VELMORA_VAD_X86_SUM_OF_SQUARES_SSE2_H
#define VELMORA_VAD_X86_SUM_OF_SQUARES_SSE2_H

#include <emmintrin.h>
#include <stdint.h>

namespace velmora {
namespace sse2 {

[[gnu::always_inline]] inline uint64_t sum_of_squares(const int16_t *buf, int n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;  // two 64-bit sums
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf + i));
    const __m128i pairs = _mm_madd_epi16(v, v);
    acc = _mm_add_epi64(acc, _mm_unpacklo_epi32(pairs, zero));
    acc = _mm_add_epi64(acc, _mm_unpackhi_epi32(pairs, zero));
  }
  uint64_t sum = static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
                 static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
  for (; i < n; ++i) sum += static_cast<uint32_t>(buf[i] * buf[i]);
  return sum;
}

}  // namespace sse2
}  // namespace velmora

#endif  // VELMORA_VAD_X86_SUM_OF_SQUARES_SSE2_H
