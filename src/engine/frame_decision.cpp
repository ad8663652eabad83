// Zorva_VOR_VAD_frame: one frame's energy to a decision, in double precision.
//
//   rms   = sqrt((E / 2^30 + 1e-4) / (N + 1))      level re full scale 32768
//   MeanE = 0.015 * clamp(rms, 0.001, 0.002) + 0.985 * MeanE
//   score = 20 log10(rms) - 20 log10(MeanE)         (with the default weights)
//   voice = warm-up || score > trunc(VOICE_THR) || hangover left
#include <math.h>

#include "engine_internal.h"
#include "fixed_point.h"

namespace velmora {
namespace {

constexpr double kInvQ15 = 1.0 / 32768.0;      // 2^-15
constexpr double kEnergyFloor = 0.0001;        // added to the normalised frame energy
constexpr double kLevelFloor = 0.001;          // tracker input for quiet frames
constexpr int32_t kMaxFrameCount = 10000;      // m_frm_cnt saturates here

}  // namespace
}  // namespace velmora

using namespace velmora;

extern "C" VELMORA_VAD_API int Zorva_VOR_VAD_frame(double energy) {
  const int32_t n = m_vad_frame_size;

  // Normalise to full scale: two steps of 2^-15.
  double x = energy * kInvQ15;
  x = x * kInvQ15;
  if (x < 0.0) x = -x;

  // The divisor N + 1 passes through single precision.
  const double frames_div = static_cast<double>(static_cast<float>(add32_wrap(n, 1)));
  const double rms = sqrt((x + kEnergyFloor) / frames_div);

  // Background tracker input, clamped to [0.001, m_update_e_thrs].
  double u;
  if (rms > kLevelFloor) {
    u = rms < m_update_e_thrs ? rms : m_update_e_thrs;
  } else {
    u = kLevelFloor;
  }
  m_MeanE = m_C_COEF * u + m_COEF * m_MeanE;
  m_MeanSZC = m_C_COEFZC * 0.0 + m_COEFZC * m_MeanSZC;

  const double level_db = log10(rms);
  const double background_db = log10(m_MeanE);

  const int32_t k = m_frm_cnt;
  int decision;
  if (k <= m_md_frm_cnt_thrs) {
    decision = 1;  // warm-up
  } else {
    double s = (level_db * 20.0 - background_db * 20.0) * m_WEIGHT_E;
    s = (rms - m_MeanE) * m_WEIGHT_LE + s;
    s = (0.0 - m_MeanSD) * m_WEIGHT_SD + s;
    s = (0.0 - m_MeanSZC) * m_WEIGHT_ZC + s;

    const double threshold = static_cast<double>(sat_trunc_i32(VOICE_THR));
    if (s > threshold) {
      m_HangOverCnt = 0;
      decision = 1;
    } else if (m_HangOverCnt < m_HangOverCnt_thrs) {
      m_HangOverCnt = m_HangOverCnt + 1;
      decision = 1;
    } else {
      decision = 0;
    }
  }
  if (k < kMaxFrameCount) m_frm_cnt = k + 1;

  m_VAD_DECISION = decision;
  return decision;
}
