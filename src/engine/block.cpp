// Zorva_VOR: the engine's block call. Early exits (forced decisions, bypass),
// conditioning into the work buffer, then the filter cascade and framing.
#include "engine_internal.h"
#include "fixed_point.h"

namespace velmora {
namespace {

// Ceiling of the level fed into the background tracker, set at every block.
constexpr double kUpdateCeiling = 0.002;

// Attenuates one chunk (n <= kWorkBufferSamples) into m_left_tmp, filters it
// twice and frames it.
void process_chunk(const int16_t *left, const int16_t *right, int n) {
  const int32_t g = m_gain_reducer;  // Q15
  if (left == right) {
    for (int i = 0; i < n; ++i) m_left_tmp[i] = gain_q15_wrap(g, left[i]);
  } else {
    // Floor of the mean of the two channels.
    for (int i = 0; i < n; ++i) m_left_tmp[i] = gain_q15_wrap(g, (left[i] + right[i]) >> 1);
  }
  const VadCoefRecord &coef = *m_VAD_coef1;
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
