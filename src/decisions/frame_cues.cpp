// The cues of frame_cues.h. The per-sample work is a running sum (the
// decimation) and a sum of squares per sub-block; the correlation runs once
// a frame on 64 decimated samples, so the cost stays a small part of the
// detector's own.
#include "frame_cues.h"

#include <math.h>

namespace velmora {
namespace {

constexpr double kDecimatedRateHz = 2000.0;
constexpr double kHighestPitchHz = 400.0;
constexpr double kLowestPitchHz = 60.0;
constexpr float kPeriodicityMin = 0.5f;
constexpr float kCrestMax = 8.0f;
constexpr float kModulationMinDb = 2.0f;
constexpr float kChangeCapDb = 12.0f;
constexpr double kHoldSeconds = 1.5;

}  // namespace

FrameCues::FrameCues(int rate_hz, int frame_samples) : frame_(frame_samples) {
  sum_len_ = static_cast<int>(lround(rate_hz / kDecimatedRateHz));
  if (sum_len_ < 1) sum_len_ = 1;
  const double decimated = static_cast<double>(rate_hz) / sum_len_;
  min_lag_ = static_cast<int>(floor(decimated / kHighestPitchHz));
  max_lag_ = static_cast<int>(ceil(decimated / kLowestPitchHz));
  if (max_lag_ > kMaxLag) max_lag_ = kMaxLag;
  if (min_lag_ < 1) min_lag_ = 1;
  sub_len_ = frame_ / kSubBlocks;
  reset();
}

void FrameCues::reset() {
  pos_ = 0;
  sum_count_ = 0;
  sum_ = 0;
  for (double &e : sub_energy_) e = 0;
  hist_len_ = 0;
  for (float &p : recent_periodicity_) p = 0;
  for (float &c : recent_change_) c = 0;
  frames_ = 0;
  prev_level_db_ = 0;
  last_ = CueValues();
}

size_t FrameCues::take(const int16_t *pcm, size_t n) {
  if (pos_ == frame_) pos_ = 0;  // the previous frame was finished
  size_t taken = 0;
  while (taken < n && pos_ < frame_) {
    // One sub-block (or what is left of it) at a time.
    const int sub = pos_ / sub_len_;
    int len = (sub + 1) * sub_len_ - pos_;
    if (static_cast<size_t>(len) > n - taken) len = static_cast<int>(n - taken);
    const int16_t *x = pcm + taken;
    int64_t energy = 0;
    for (int i = 0; i < len; ++i) energy += static_cast<int32_t>(x[i]) * x[i];
    sub_energy_[sub] += static_cast<double>(energy);
    for (int i = 0; i < len; ++i) {
      sum_ += x[i];
      if (++sum_count_ == sum_len_) {
        if (hist_len_ == static_cast<int>(sizeof hist_ / sizeof hist_[0])) {
          // Keep the newest window and lags, at the start.
          const int keep = kWindow + kMaxLag;
          for (int k = 0; k < keep; ++k) hist_[k] = hist_[hist_len_ - keep + k];
          hist_len_ = keep;
        }
        hist_[hist_len_++] = sum_;
        sum_ = 0;
        sum_count_ = 0;
      }
    }
    pos_ += len;
    taken += static_cast<size_t>(len);
  }
  return taken;
}

float FrameCues::periodicity() const {
  if (hist_len_ < kWindow + max_lag_) return 0;
  const float *w = hist_ + hist_len_ - kWindow;
  double e0 = 0;
  for (int t = 0; t < kWindow; ++t) e0 += static_cast<double>(w[t]) * w[t];
  if (e0 <= 0) return 0;
  // The lagged window's energy, slid from lag to lag.
  double el = 0;
  const float *l = w - min_lag_;
  for (int t = 0; t < kWindow; ++t) el += static_cast<double>(l[t]) * l[t];
  float best = 0;
  for (int lag = min_lag_; lag <= max_lag_; ++lag) {
    l = w - lag;
    if (lag > min_lag_) {
      el += static_cast<double>(l[0]) * l[0] - static_cast<double>(l[kWindow]) * l[kWindow];
    }
    float c = 0;
    for (int t = 0; t < kWindow; ++t) c += w[t] * l[t];
    if (c > 0 && el > 0) {
      const float r = static_cast<float>(c / sqrt(e0 * el));
      if (r > best) best = r;
    }
  }
  return best > 1.0f ? 1.0f : best;
}

const CueValues &FrameCues::finish_frame(double level_db) {
  CueValues v;
  v.periodicity = periodicity();
  double total = 0, top = 0;
  for (double e : sub_energy_) {
    total += e;
    if (e > top) top = e;
  }
  v.crest = total > 0 ? static_cast<float>(top * kSubBlocks / total) : 1.0f;
  float change = 0;
  if (frames_ > 0 && isfinite(level_db) && isfinite(prev_level_db_)) {
    change = static_cast<float>(fabs(level_db - prev_level_db_));
    if (change > kChangeCapDb) change = kChangeCapDb;
  }
  prev_level_db_ = level_db;
  recent_periodicity_[frames_ % kSmoothFrames] = v.periodicity;
  recent_change_[frames_ % kModulationFrames] = change;
  ++frames_;
  float p = 0, m = 0;
  for (float x : recent_periodicity_) p += x;
  for (float x : recent_change_) m += x;
  v.smoothed_periodicity = p / kSmoothFrames;
  v.modulation = m / kModulationFrames;
  v.evidence =
      v.smoothed_periodicity > kPeriodicityMin && v.crest < kCrestMax && v.modulation > kModulationMinDb;
  for (double &e : sub_energy_) e = 0;
  last_ = v;
  return last_;
}

SpeechGate::SpeechGate(double frames_per_second)
    : hold_frames_(static_cast<int>(lround(kHoldSeconds * frames_per_second))) {}

void SpeechGate::reset() {
  since_evidence_ = 0;
  open_ = false;
}

int SpeechGate::decide(int detector_voice, bool evidence) {
  if (evidence) {
    open_ = true;
    since_evidence_ = 0;
  } else if (since_evidence_ < hold_frames_) {
    ++since_evidence_;
  }
  if (!detector_voice || since_evidence_ >= hold_frames_) open_ = false;
  return open_ && detector_voice ? 1 : 0;
}

}  // namespace velmora
