// Zorva_VOR_VAD_frame: one frame's energy to a decision, in double precision.
//
//   rms   = sqrt((E / 2^30 + 1e-4) / (N + 1))      level re full scale 32768
//   MeanE = 0.015 * clamp(rms, 0.001, 0.002) + 0.985 * MeanE
//   score = 20 log10(rms) - 20 log10(MeanE)         (with the default weights)
//   voice = warm-up || score > trunc(VOICE_THR) || hangover left
//
// The two logarithms and the square root dominate the frame's cost (on a
// soft-float core several thousand instructions). With the default weights
// only the comparison score > threshold matters, so it is first settled on
// integer estimates of the logarithms whose error is bounded (below 0.002
// dB); only a score within 0.01 dB of the threshold, or any state outside the
// estimate's conditions, takes the exact computation. Likewise the tracker
// input needs the exact RMS only when it may lie between its two bounds.
// m_MeanE, m_MeanSZC and every other result are computed exactly as written
// above in every case.
#include <math.h>
#include <string.h>

#include "engine_internal.h"
#include "fixed_point.h"

namespace velmora {
namespace {

constexpr double kInvQ15 = 1.0 / 32768.0;  // 2^-15
constexpr double kEnergyFloor = 0.0001;    // added to the normalised frame energy
constexpr double kLevelFloor = 0.001;      // tracker input for quiet frames
constexpr int32_t kMaxFrameCount = 10000;  // m_frm_cnt saturates here

// log2(1 + i/32) in Q30, i = 0..32, rounded to nearest.
constexpr int32_t kLog2Table[33] = {
    0,         47667823,  93912511,   138816582,  182455581, 224898839, 266210141,
    306448299, 345667660, 383918542,  421247625,  457698295, 493310944, 528123241,
    562170370, 595485245, 628098702,  660039669,  691335320, 722011213, 752091421,
    781598637, 810554283, 838978604,  866890747,  894308843, 921250079, 947730758,
    973766362, 999371606, 1024560487, 1049346328, 1073741824};

// Estimate of log2(v) for v >= 1, Q30, from the table with linear
// interpolation on the 30 bits below the leading one. log2 is concave, so the
// interpolation lies below it by at most (h^2 / 8) / ln 2 = 1.77e-4 (h =
// 1/32); table rounding and the truncated fraction add under 3e-9.
constexpr int64_t kLog2ErrorQ30 = 190000;  // > 1.77e-4 * 2^30, absolute bound
int64_t log2_estimate_q30(uint64_t v) {
  const int p = 63 - __builtin_clzll(v);                            // leading one
  const uint64_t m = v << (63 - p);                                 // leading one at bit 63
  const uint32_t f = static_cast<uint32_t>(m >> 33) & 0x3FFFFFFFu;  // fraction, Q30
  const uint32_t i = f >> 25;                                       // interval, 0..31
  const int64_t r = f & 0x1FFFFFF;                                  // position in it, Q25
  const int64_t lo = kLog2Table[i], hi = kLog2Table[i + 1];
  return (static_cast<int64_t>(p) << 30) + lo + (((hi - lo) * r) >> 25);
}

// log2 of a positive, normal, finite double, Q30; false for any other value.
bool log2_estimate_q30(double d, int64_t *out) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  const int e = static_cast<int>(bits >> 52);  // sign and exponent
  if (e <= 0 || e >= 0x7FF) return false;      // negative, zero, subnormal, inf, NaN
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  *out = log2_estimate_q30(mantissa) + (static_cast<int64_t>(e - 1023 - 52) << 30);
  return true;
}

// |energy| as an integer, truncated, for |energy| < 2^62; false otherwise.
bool abs_energy_integer(double energy, uint64_t *out) {
  uint64_t bits;
  memcpy(&bits, &energy, sizeof bits);
  const int e = static_cast<int>((bits >> 52) & 0x7FF);
  if (e >= 1023 + 62) return false;  // too large, inf or NaN
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int shift = e - 1075;  // value = mantissa * 2^shift for normal values
  if (e == 0 || shift <= -64) {
    *out = 0;  // below 1: nothing next to the energy floor
  } else {
    *out = shift >= 0 ? mantissa << shift : mantissa >> -shift;
  }
  return true;
}

// The bits of a double.
uint64_t bits_of(double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  return bits;
}

// Whether d is finite (not inf, not NaN) with its sign bit clear.
bool finite_sign_clear(double d) { return (bits_of(d) >> 52) < 0x7FF; }

// Bounds of the estimates, Q30 log2 units.
constexpr int64_t kMarginQ30 = 4 * kLog2ErrorQ30 + 4096;  // for comparisons of two estimates
constexpr int64_t kLevelFloorLog2Q30 = -10700679395LL;    // log2(0.001) = -9.96578428466
// 107374 = 0.0001 * 2^30 (kEnergyFloor in energy units), less 0.1824: the
// relative change is below 1.7e-6, under 3e-6 in log2.
constexpr uint64_t kEnergyFloorUnits = 107374;
// Score estimate: 20 log10(2) in Q24 and the score's margin, 0.01 dB in Q44.
constexpr int64_t kDbPerLog2Q24 = 101008905;
constexpr int64_t kScoreMarginQ44 = 175921860444LL;  // 0.01 * 2^44

// The frame's level and background as estimates: log2(r2), r2 = rms^2 =
// (E / 2^30 + 1e-4) / (N + 1) up to roundings of relative size 1e-16, Q30.
bool level_log2_estimate(double energy, int32_t n, int64_t *log2_r2) {
  uint64_t e;
  if (!abs_energy_integer(energy, &e)) return false;
  const int64_t frames = static_cast<int64_t>(n) + 1;
  if (frames < 1 || frames > (int64_t{1} << 24)) return false;  // N + 1 exact in float
  *log2_r2 = log2_estimate_q30(e + kEnergyFloorUnits) - (int64_t{30} << 30) -
             log2_estimate_q30(static_cast<uint64_t>(frames));
  return true;
}

}  // namespace
}  // namespace velmora

using namespace velmora;

extern "C" VELMORA_VAD_API int Zorva_VOR_VAD_frame(double energy) {
  const int32_t n = m_vad_frame_size;

  // The exact RMS, computed only where it is needed.
  const auto exact_rms = [energy, n] {
    // Normalise to full scale: two steps of 2^-15.
    double x = energy * kInvQ15;
    x = x * kInvQ15;
    if (x < 0.0) x = -x;
    // The divisor N + 1 passes through single precision.
    const double frames_div = static_cast<double>(static_cast<float>(add32_wrap(n, 1)));
    return sqrt((x + kEnergyFloor) / frames_div);
  };
  int64_t log2_r2 = 0;  // estimate of log2(rms^2), Q30
  const bool estimated = level_log2_estimate(energy, n, &log2_r2);
  bool have_rms = false;
  double rms = 0.0;

  // Background tracker input, clamped to [0.001, m_update_e_thrs]; the exact
  // RMS only where the estimate cannot place it beyond both bounds.
  double u;
  int64_t log2_ceiling = 0;
  const int64_t log2_rms = log2_r2 >> 1;
  if (estimated && log2_rms < kLevelFloorLog2Q30 - kMarginQ30) {
    u = kLevelFloor;  // rms <= 0.001
  } else if (estimated && log2_rms > kLevelFloorLog2Q30 + kMarginQ30 &&
             log2_estimate_q30(m_update_e_thrs, &log2_ceiling) &&
             log2_rms > log2_ceiling + kMarginQ30) {
    u = m_update_e_thrs;  // rms > 0.001 and rms >= the ceiling
  } else {
    rms = exact_rms();
    have_rms = true;
    if (rms > kLevelFloor) {
      u = rms < m_update_e_thrs ? rms : m_update_e_thrs;
    } else {
      u = kLevelFloor;
    }
  }
  m_MeanE = m_C_COEF * u + m_COEF * m_MeanE;
  // With m_MeanSZC +0 and both of its weights finite with the sign bit clear,
  // both products are +0 and so is their sum, in any rounding mode: the
  // update leaves +0 (on a soft-float core three library calls saved).
  if (!(bits_of(m_MeanSZC) == 0 && finite_sign_clear(m_C_COEFZC) && finite_sign_clear(m_COEFZC))) {
    m_MeanSZC = m_C_COEFZC * 0.0 + m_COEFZC * m_MeanSZC;
  }

  const int32_t k = m_frm_cnt;
  int decision;
  if (k <= m_md_frm_cnt_thrs) {
    decision = 1;  // warm-up
  } else {
    const int32_t threshold_db = sat_trunc_i32(VOICE_THR);
    // above: 1 score > threshold, 0 not, -1 not settled by the estimates.
    // With the default weights the score is 20 log10(rms) - 20 log10(MeanE)
    // plus terms that are exact zeros (finite values times 0.0).
    int above = -1;
    int64_t log2_mean = 0;
    if (estimated && m_WEIGHT_E == 1.0 && m_WEIGHT_LE == 0.0 && m_WEIGHT_SD == 0.0 &&
        m_WEIGHT_ZC == 0.0 && isfinite(m_MeanSD) && isfinite(m_MeanSZC) &&
        log2_estimate_q30(m_MeanE, &log2_mean)) {
      if (threshold_db >= 8000) {
        above = 0;  // beyond any score of finite, normal levels (|score| < 7000)
      } else if (threshold_db <= -8000) {
        above = 1;
      } else {
        // score = 20 log10(2) * (log2(rms) - log2(MeanE)), Q44
        const int64_t diff_q20 = (log2_rms - log2_mean) >> 10;
        const int64_t score_q44 = diff_q20 * kDbPerLog2Q24;
        const int64_t threshold_q44 = static_cast<int64_t>(threshold_db) * (int64_t{1} << 44);
        if (score_q44 > threshold_q44 + kScoreMarginQ44) above = 1;
        if (score_q44 < threshold_q44 - kScoreMarginQ44) above = 0;
      }
    }
    if (above < 0) {
      if (!have_rms) rms = exact_rms();
      const double level_db = log10(rms);
      const double background_db = log10(m_MeanE);
      double s = (level_db * 20.0 - background_db * 20.0) * m_WEIGHT_E;
      s = (rms - m_MeanE) * m_WEIGHT_LE + s;
      s = (0.0 - m_MeanSD) * m_WEIGHT_SD + s;
      s = (0.0 - m_MeanSZC) * m_WEIGHT_ZC + s;
      above = s > static_cast<double>(threshold_db) ? 1 : 0;
    }

    if (above) {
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
