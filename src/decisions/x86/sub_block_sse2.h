// One cue sub-block with SSE2 (every x86-64 core): S samples, S a multiple
// of 16, in four runs of L = S / 4 samples. PMADDWD squares the samples
// over 8 and adds them in pairs (each pair at most 2^25), and adds the
// samples themselves in pairs (times one); the pair sums are added into the
// sub-block's energy and the four runs' sums. Integer sums of the same
// terms as FrameCues::take_general, so equal to it on every input, which
// the tests check (blocks cut any way).
#ifndef VELMORA_DECISIONS_X86_SUB_BLOCK_SSE2_H
#define VELMORA_DECISIONS_X86_SUB_BLOCK_SSE2_H

#include <emmintrin.h>
#include <stdint.h>

namespace velmora {
namespace sse2 {

// The energy of x[0..S) (squares of the samples over 8) returned, the sums
// of its four runs to sums[0..4).
template <int S>
[[gnu::always_inline]] inline int32_t cue_sub_block(const int16_t *x, int32_t *sums) {
  static_assert(S % 16 == 0, "whole vectors in four runs, or two runs a vector");
  const __m128i ones = _mm_set1_epi16(1);
  __m128i energy = _mm_setzero_si128();
  __m128i run[4];
  if (S == 16) {
    // Runs of 4: the pair sums of two vectors, even and odd pairs added.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + 8));
    const __m128i sa = _mm_srai_epi16(a, 3);
    const __m128i sb = _mm_srai_epi16(b, 3);
    energy = _mm_add_epi32(_mm_madd_epi16(sa, sa), _mm_madd_epi16(sb, sb));
    const __m128 pa = _mm_castsi128_ps(_mm_madd_epi16(a, ones));
    const __m128 pb = _mm_castsi128_ps(_mm_madd_epi16(b, ones));
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(pa, pb, 0x88));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(pa, pb, 0xdd));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(sums), _mm_add_epi32(even, odd));
  } else {
    constexpr int kVectors = S / 32;  // a run's vectors of 8 samples
    for (int r = 0; r < 4; ++r) {
      __m128i acc = _mm_setzero_si128();
      for (int k = 0; k < kVectors; ++k) {
        const __m128i v =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + r * (S / 4) + 8 * k));
        const __m128i s = _mm_srai_epi16(v, 3);
        energy = _mm_add_epi32(energy, _mm_madd_epi16(s, s));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(v, ones));
      }
      run[r] = acc;
    }
    // Each run's four lanes added, the four runs' sums into one vector.
    const __m128i t01 =
        _mm_add_epi32(_mm_unpacklo_epi32(run[0], run[1]), _mm_unpackhi_epi32(run[0], run[1]));
    const __m128i t23 =
        _mm_add_epi32(_mm_unpacklo_epi32(run[2], run[3]), _mm_unpackhi_epi32(run[2], run[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(sums),
                     _mm_add_epi32(_mm_unpacklo_epi64(t01, t23), _mm_unpackhi_epi64(t01, t23)));
  }
  energy = _mm_add_epi32(energy, _mm_shuffle_epi32(energy, 0x4e));
  energy = _mm_add_epi32(energy, _mm_shuffle_epi32(energy, 0xb1));
  return _mm_cvtsi128_si32(energy);
}

// y[t] = h[t] >> shift for t up to the last whole 8 of n, where every
// shifted value fits in 16 bits (so that PACKSSDW's saturation never acts);
// returns the count done.
[[gnu::always_inline]] inline int narrow_shifted(const int32_t *h, int n, int shift, int16_t *y) {
  const __m128i count = _mm_cvtsi32_si128(shift);
  int t = 0;
  for (; t + 8 <= n; t += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + t));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + t + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(y + t),
                     _mm_packs_epi32(_mm_sra_epi32(a, count), _mm_sra_epi32(b, count)));
  }
  return t;
}

}  // namespace sse2
}  // namespace velmora

#endif  // VELMORA_DECISIONS_X86_SUB_BLOCK_SSE2_H
