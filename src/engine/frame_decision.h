// The frame decision: one frame's energy to a decision, in double precision,
// over a state S (engine_state.h).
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
#ifndef VELMORA_VAD_FRAME_DECISION_H
#define VELMORA_VAD_FRAME_DECISION_H

#include <math.h>
#include <string.h>

#include "fixed_point.h"
#include "model.h"

namespace velmora {
namespace decision_detail {

inline constexpr double kInvQ15 = 1.0 / 32768.0;  // 2^-15
inline constexpr double kEnergyFloor = 0.0001;    // added to the normalised frame energy
inline constexpr double kLevelFloor = 0.001;      // tracker input for quiet frames

// log2(1 + i/32) in Q30, i = 0..32, rounded to nearest.
inline constexpr int32_t kLog2Table[33] = {
    0,         47667823,  93912511,   138816582,  182455581, 224898839, 266210141,
    306448299, 345667660, 383918542,  421247625,  457698295, 493310944, 528123241,
    562170370, 595485245, 628098702,  660039669,  691335320, 722011213, 752091421,
    781598637, 810554283, 838978604,  866890747,  894308843, 921250079, 947730758,
    973766362, 999371606, 1024560487, 1049346328, 1073741824};

// Estimate of log2(v) for v >= 1, Q30, from the table with linear
// interpolation on the 30 bits below the leading one. log2 is concave, so the
// interpolation lies below it by at most (h^2 / 8) / ln 2 = 1.77e-4 (h =
// 1/32); table rounding and the truncated fraction add under 3e-9.
inline constexpr int64_t kLog2ErrorQ30 = 190000;  // > 1.77e-4 * 2^30, absolute bound
inline int64_t log2_estimate_q30(uint64_t v) {
  const int p = 63 - __builtin_clzll(v);                            // leading one
  const uint64_t m = v << (63 - p);                                 // leading one at bit 63
  const uint32_t f = static_cast<uint32_t>(m >> 33) & 0x3FFFFFFFu;  // fraction, Q30
  const uint32_t i = f >> 25;                                       // interval, 0..31
  const int64_t r = f & 0x1FFFFFF;                                  // position in it, Q25
  const int64_t lo = kLog2Table[i], hi = kLog2Table[i + 1];
  return (static_cast<int64_t>(p) << 30) + lo + (((hi - lo) * r) >> 25);
}

// log2 of a positive, normal, finite double, Q30; false for any other value.
inline bool log2_estimate_q30(double d, int64_t *out) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  const int e = static_cast<int>(bits >> 52);  // sign and exponent
  if (e <= 0 || e >= 0x7FF) return false;      // negative, zero, subnormal, inf, NaN
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  *out = log2_estimate_q30(mantissa) + (static_cast<int64_t>(e - 1023 - 52) << 30);
  return true;
}

// |energy| as an integer, truncated, for |energy| < 2^62; false otherwise.
inline bool abs_energy_integer(double energy, uint64_t *out) {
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
inline uint64_t bits_of(double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  return bits;
}

// Whether d is finite (not inf, not NaN) with its sign bit clear.
inline bool finite_sign_clear(double d) { return (bits_of(d) >> 52) < 0x7FF; }

// Bounds of the estimates, Q30 log2 units.
inline constexpr int64_t kMarginQ30 = 4 * kLog2ErrorQ30 + 4096;  // for comparisons of two estimates
inline constexpr int64_t kLevelFloorLog2Q30 = -10700679395LL;    // log2(0.001) = -9.96578428466
// 107374 = 0.0001 * 2^30 (kEnergyFloor in energy units), less 0.1824: the
// relative change is below 1.7e-6, under 3e-6 in log2.
inline constexpr uint64_t kEnergyFloorUnits = 107374;
// Score estimate: 20 log10(2) in Q24 and the score's margin, 0.01 dB in Q44.
inline constexpr int64_t kDbPerLog2Q24 = 101008905;
inline constexpr int64_t kScoreMarginQ44 = 175921860444LL;  // 0.01 * 2^44

// The frame's level and background as estimates: log2(r2), r2 = rms^2 =
// (E / 2^30 + 1e-4) / (N + 1) up to roundings of relative size 1e-16, Q30.
inline bool level_log2_estimate(double energy, int32_t n, int64_t *log2_r2) {
  uint64_t e;
  if (!abs_energy_integer(energy, &e)) return false;
  const int64_t frames = static_cast<int64_t>(n) + 1;
  if (frames < 1 || frames > (int64_t{1} << 24)) return false;  // N + 1 exact in float
  *log2_r2 = log2_estimate_q30(e + kEnergyFloorUnits) - (int64_t{30} << 30) -
             log2_estimate_q30(static_cast<uint64_t>(frames));
  return true;
}

}  // namespace decision_detail


// The exact RMS level of a frame of energy E and frame size N:
// sqrt((|E| / 2^30 + 1e-4) / (N + 1)), the divisor through single precision.
inline double frame_rms(double energy, int32_t n) {
  using namespace decision_detail;
  // Normalise to full scale: two steps of 2^-15.
  double x = energy * kInvQ15;
  x = x * kInvQ15;
  if (x < 0.0) x = -x;
  const double frames_div = static_cast<double>(static_cast<float>(add32_wrap(n, 1)));
  return sqrt((x + kEnergyFloor) / frames_div);
}

// A frame's statistics in dB, from its exact RMS and the state after the
// frame's background update: the level and background as 20 log10 of their
// RMS values, and the score the threshold is compared with.
struct FrameStatistics {
  double level_db;
  double background_db;
  double score_db;
};

template <class S>
FrameStatistics frame_statistics(S &s, double rms) {
  FrameStatistics f;
  f.level_db = log10(rms) * 20.0;
  f.background_db = log10(s.mean_e()) * 20.0;
  double score = (f.level_db - f.background_db) * s.weight_e();
  score = (rms - s.mean_e()) * s.weight_le() + score;
  score = (0.0 - s.mean_sd()) * s.weight_sd() + score;
  score = (0.0 - s.mean_szc()) * s.weight_zc() + score;
  f.score_db = score;
  return f;
}

// The threshold as the decision compares with it: truncated toward zero,
// saturated, NaN acting as 0.
template <class S>
int32_t frame_threshold_db(S &s) {
  return sat_trunc_i32(s.threshold());
}

// Whether the frame decided while the frame count was k falls in the
// warm-up, which reports it as voice.
template <class S>
bool in_warmup(S &s, int32_t k) {
  return k <= s.warmup_last();
}

// Decides one frame of the given energy; updates the background, the third
// mean, the frame count, the hangover count and the decision; returns the
// decision.
template <class S>
int decide_frame(S &s, double energy) {
  using namespace decision_detail;
  const int32_t n = s.frame_size();

  int64_t log2_r2 = 0;  // estimate of log2(rms^2), Q30
  const bool estimated = level_log2_estimate(energy, n, &log2_r2);
  bool have_rms = false;
  double rms = 0.0;

  // Background tracker input, clamped to [0.001, ceiling]; the exact RMS
  // only where the estimate cannot place it beyond both bounds.
  double u;
  int64_t log2_ceiling = 0;
  const int64_t log2_rms = log2_r2 >> 1;
  if (estimated && log2_rms < kLevelFloorLog2Q30 - kMarginQ30) {
    u = kLevelFloor;  // rms <= 0.001
  } else if (estimated && log2_rms > kLevelFloorLog2Q30 + kMarginQ30 &&
             log2_estimate_q30(s.update_ceiling(), &log2_ceiling) &&
             log2_rms > log2_ceiling + kMarginQ30) {
    u = s.update_ceiling();  // rms > 0.001 and rms >= the ceiling
  } else {
    rms = frame_rms(energy, n);
    have_rms = true;
    if (rms > kLevelFloor) {
      u = rms < s.update_ceiling() ? rms : s.update_ceiling();
    } else {
      u = kLevelFloor;
    }
  }
  s.mean_e() = s.new_e() * u + s.smooth_e() * s.mean_e();
  // With the third mean +0 and both of its weights finite with the sign bit
  // clear, both products are +0 and so is their sum, in any rounding mode:
  // the update leaves +0 (on a soft-float core three library calls saved).
  if (!(bits_of(s.mean_szc()) == 0 && finite_sign_clear(s.new_zc()) &&
        finite_sign_clear(s.smooth_zc()))) {
    s.mean_szc() = s.new_zc() * 0.0 + s.smooth_zc() * s.mean_szc();
  }

  const int32_t k = s.frame_count();
  int decision;
  if (in_warmup(s, k)) {
    decision = 1;
  } else {
    const int32_t threshold_db = frame_threshold_db(s);
    // above: 1 score > threshold, 0 not, -1 not settled by the estimates.
    // With the default weights the score is 20 log10(rms) - 20 log10(MeanE)
    // plus terms that are exact zeros (finite values times 0.0).
    int above = -1;
    int64_t log2_mean = 0;
    if (estimated && s.weight_e() == 1.0 && s.weight_le() == 0.0 && s.weight_sd() == 0.0 &&
        s.weight_zc() == 0.0 && isfinite(s.mean_sd()) && isfinite(s.mean_szc()) &&
        log2_estimate_q30(s.mean_e(), &log2_mean)) {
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
      if (!have_rms) rms = frame_rms(energy, n);
      above = frame_statistics(s, rms).score_db > static_cast<double>(threshold_db) ? 1 : 0;
    }

    if (above) {
      s.hangover_count() = 0;
      decision = 1;
    } else if (s.hangover_count() < s.hangover_frames()) {
      s.hangover_count() = s.hangover_count() + 1;
      decision = 1;
    } else {
      decision = 0;
    }
  }
  if (k < kMaxFrameCount) s.frame_count() = k + 1;

  s.decision() = decision;
  return decision;
}

}  // namespace velmora

#endif  // VELMORA_VAD_FRAME_DECISION_H
