// The cues' per-sample and per-frame integer work with SSE2 (every x86-64
// core).
//
// One sub-block: S samples, S a multiple of 16, in four runs of L = S / 4
// samples. PMADDWD squares the samples over 8 and adds them in pairs (each
// pair at most 2^25), and adds the samples themselves in pairs (times one);
// the pair sums are added into the sub-block's energy and the four runs'
// sums. Integer sums of the same terms as FrameCues::take_general, so equal
// to it on every input, which the tests check (blocks cut any way).
//
// The periodicity's window: the magnitudes' bits, the window scaled to 12
// bits, and on it the correlations and pair energies, all integer sums of
// the same terms as FrameCues::periodicity's general arithmetic (the tests
// compare the two on every rate's lags).
#ifndef VELMORA_DECISIONS_X86_SUB_BLOCK_SSE2_H
#define VELMORA_DECISIONS_X86_SUB_BLOCK_SSE2_H

#include <emmintrin.h>
#include <stdint.h>

namespace velmora {
namespace sse2 {

// The lane sums of a, b, c and d, in that order, in one vector.
[[gnu::always_inline]] inline __m128i sum_lanes4(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// The sum of a's lanes.
[[gnu::always_inline]] inline int32_t sum_lanes(__m128i a) {
  a = _mm_add_epi32(a, _mm_shuffle_epi32(a, 0x4e));
  a = _mm_add_epi32(a, _mm_shuffle_epi32(a, 0xb1));
  return _mm_cvtsi128_si32(a);
}

// The energy of x[0..S) (squares of the samples over 8) in four lanes to
// be added, the sums of its four runs to sums[0..4).
template <int S>
[[gnu::always_inline]] inline __m128i cue_sub_block_lanes(const int16_t *x, int32_t *sums) {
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
    _mm_storeu_si128(reinterpret_cast<__m128i *>(sums), sum_lanes4(run[0], run[1], run[2], run[3]));
  }
  return energy;
}

// The energy of x[0..S) returned, the sums of its four runs to sums[0..4).
template <int S>
[[gnu::always_inline]] inline int32_t cue_sub_block(const int16_t *x, int32_t *sums) {
  return sum_lanes(cue_sub_block_lanes<S>(x, sums));
}

// Four sub-blocks from x: their energies to energies[0..4), their runs'
// sums to sums[0..16) (the four energies' lanes added at once).
template <int S>
[[gnu::always_inline]] inline void cue_sub_blocks4(const int16_t *x, int32_t *sums,
                                                   int32_t *energies) {
  const __m128i a = cue_sub_block_lanes<S>(x, sums);
  const __m128i b = cue_sub_block_lanes<S>(x + S, sums + 4);
  const __m128i c = cue_sub_block_lanes<S>(x + 2 * S, sums + 8);
  const __m128i d = cue_sub_block_lanes<S>(x + 3 * S, sums + 12);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(energies), sum_lanes4(a, b, c, d));
}

// y[t] = h[t] >> shift for t < n, n at least 8 (the last eight overlapping
// those before, written again with the same values), where every shifted
// value fits in 16 bits (so that PACKSSDW's saturation never acts); returns
// the count done (n, or 0 when n is under 8).
[[gnu::always_inline]] inline int narrow_shifted(const int32_t *h, int n, int shift, int16_t *y) {
  if (n < 8) return 0;
  const __m128i count = _mm_cvtsi32_si128(shift);
  const auto eight = [&](int t) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + t));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + t + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(y + t),
                     _mm_packs_epi32(_mm_sra_epi32(a, count), _mm_sra_epi32(b, count)));
  };
  int t = 0;
  for (; t + 8 <= n; t += 8) eight(t);
  if (t < n) eight(n - 8);
  return n;
}

// |h[t]| for four t from h.
[[gnu::always_inline]] inline __m128i magnitudes(const int32_t *h) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h));
  const __m128i m = _mm_srai_epi32(a, 31);
  return _mm_sub_epi32(_mm_xor_si128(a, m), m);
}

// bits |= |h[t]| for t < n, n at least 4 (the last four overlapping those
// before: the same bits again); returns the count done (n, or 0 when n is
// under 4).
[[gnu::always_inline]] inline int or_magnitudes(const int32_t *h, int n, int32_t *bits) {
  if (n < 4) return 0;
  __m128i acc = _mm_setzero_si128();
  int t = 0;
  for (; t + 8 <= n; t += 8) {
    acc = _mm_or_si128(acc, _mm_or_si128(magnitudes(h + t), magnitudes(h + t + 4)));
  }
  if (t + 4 <= n) acc = _mm_or_si128(acc, magnitudes(h + t));
  acc = _mm_or_si128(acc, magnitudes(h + n - 4));
  acc = _mm_or_si128(acc, _mm_shuffle_epi32(acc, 0x4e));
  acc = _mm_or_si128(acc, _mm_shuffle_epi32(acc, 0xb1));
  *bits |= _mm_cvtsi128_si32(acc);
  return n;
}

// The N samples of a (N a multiple of 8) in eight-sample vectors.
template <int N>
struct Window {
  static_assert(N % 8 == 0, "whole vectors");
  __m128i v[N / 8];
  [[gnu::always_inline]] explicit Window(const int16_t *a) {
    for (int k = 0; k < N / 8; ++k)
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 8 * k));
  }
  // The products with b[0..N) in pairs, added into four lanes (values
  // within 12 bits: each lane at most N / 8 * 2^23).
  [[gnu::always_inline]] __m128i dot(const int16_t *b) const {
    __m128i acc = _mm_madd_epi16(v[0], _mm_loadu_si128(reinterpret_cast<const __m128i *>(b)));
    for (int k = 1; k < N / 8; ++k) {
      acc = _mm_add_epi32(
          acc, _mm_madd_epi16(v[k], _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 8 * k))));
    }
    return acc;
  }
};

// c[i] = the sum of w[t] * l[t - 2 i] for t < N, for i < count: the
// correlations of the window w holds with l and every other lag beyond it
// (l[-2 i] readable at every i), one lag at a time.
template <int N>
[[gnu::always_inline]] inline void correlations(const Window<N> &w, const int16_t *l, int count,
                                                int32_t *c) {
  for (int i = 0; i < count; ++i, l -= 2) c[i] = sum_lanes(w.dot(l));
}

// p[k] = y[2 k]^2 + y[2 k + 1]^2 for k < n, n at least 4 (the last four
// overlapping those before, written again with the same values); returns
// the count done (n, or 0 when n is under 4).
[[gnu::always_inline]] inline int pair_energies(const int16_t *y, int n, int32_t *p) {
  if (n < 4) return 0;
  const auto four = [&](int k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + 2 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + k), _mm_madd_epi16(v, v));
  };
  int k = 0;
  for (; k + 4 <= n; k += 4) four(k);
  if (k < n) four(n - 4);
  return n;
}

}  // namespace sse2
}  // namespace velmora

#endif  // VELMORA_DECISIONS_X86_SUB_BLOCK_SSE2_H
