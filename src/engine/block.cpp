// Zorva_VOR: the engine's block call. Early exits (forced decisions, bypass),
// conditioning into the work buffer, then the filter cascade and framing.
#include "engine_internal.h"
#include "fixed_point.h"
#include "fused_cascade.h"

namespace velmora {
namespace {

// Ceiling of the level fed into the background tracker, set at every block.
constexpr double kUpdateCeiling = 0.002;

// Conditioning for the fused cascade, at a gain 0 <= g <= kFusedMaxGain:
// m_left_tmp[i] = 2.5 x the conditioned sample, truncated. With g below 2^15
// the product g * v fits in 32 bits and (g * v) >> 15 within +-13107, so
// neither the 16-bit wrap nor the pre-scale's saturation can occur.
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
                                                       int n, int32_t g) {
  const int16_t g16 = opaque16(low16(g));  // Q15, < 2^14
  if (left == right) {
    for (int i = 0; i < n; ++i) m_left_tmp[i] = condition_prescale_one(g16, left[i]);
  } else {
    for (int i = 0; i < n; ++i) {
      const int16_t v = low16((left[i] + right[i]) >> 1);  // floor of the mean
      m_left_tmp[i] = condition_prescale_one(g16, v);
    }
  }
}

// Attenuates one chunk (n <= kWorkBufferSamples) into m_left_tmp, filters it
// twice and frames it. The fused cascade (which frames as it filters) takes
// the chunk when its conditions hold for this chunk's gain, coefficients and
// filter state, which callers may have written; otherwise the general
// sections and the framing pass run.
[[gnu::always_inline]] inline void process_chunk(const int16_t *left, const int16_t *right, int n) {
  const int32_t g = m_gain_reducer;  // Q15
  const VadCoefRecord &coef = *m_VAD_coef1;
  if (fused_cascade_applies(g, coef)) {
#if VELMORA_FUSE_CONDITIONING
    // A mono block that does not overlap the work buffer (other than being
    // it) is conditioned inside the fused loop.
    const uintptr_t at = reinterpret_cast<uintptr_t>(left);
    const uintptr_t work = reinterpret_cast<uintptr_t>(&m_left_tmp[0]);
    const bool apart =
        at + 2u * static_cast<uintptr_t>(n) <= work || at >= work + sizeof m_left_tmp;
    if (left == right && (apart || at == work)) {
      fused_cascade_mono(left, g, n, coef);
      return;
    }
#endif
    condition_prescaled(left, right, n, g);
    fused_cascade(m_left_tmp, n, coef);  // frames too
    return;
  }
  if (left == right) {
    for (int i = 0; i < n; ++i) m_left_tmp[i] = gain_q15_wrap(g, left[i]);
  } else {
    // Floor of the mean of the two channels.
    for (int i = 0; i < n; ++i) m_left_tmp[i] = gain_q15_wrap(g, (left[i] + right[i]) >> 1);
  }
  filter_section(m_left_tmp, n, m_VAD_data1, coef);
  filter_section(m_left_tmp, n, m_VAD_data2, coef);
  accumulate_frames(m_left_tmp, n);
}

}  // namespace
}  // namespace velmora

using namespace velmora;

extern "C" VELMORA_VAD_API int Zorva_VOR(const int16_t *left, const int16_t *right, int n) {
  m_update_e_thrs = kUpdateCeiling;
  if (m_HangOverCnt_thrs == kForceVoice) {
    m_VAD_DECISION = 1;
    return 1;
  }
  if (m_HangOverCnt_thrs == kForceSilence) {
    m_VAD_DECISION = 0;
    return 0;
  }
  if (m_gain_dB == 0) return 1;  // bypass
  if (n <= 0 || m_VAD_coef1 == nullptr) return m_VAD_DECISION;

  // Blocks longer than the work buffer go through it in consecutive chunks,
  // exactly as if the caller had made one call per chunk.
  for (int done = 0; done < n;) {
    const int chunk = n - done < kWorkBufferSamples ? n - done : kWorkBufferSamples;
    const bool mono = left == right;
    process_chunk(left + done, mono ? left + done : right + done, chunk);
    done += chunk;
  }
  return m_VAD_DECISION;
}
