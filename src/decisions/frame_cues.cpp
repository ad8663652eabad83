// The cues of frame_cues.h. The per-sample work is a running sum (the
// decimation) and a sum of squares per sub-block; the correlation runs once
// a frame on 64 summed samples, in 16-bit products summed in 32 bits.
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

FrameCues::FrameCues(int rate_hz, int frame_samples) {
  sum_len_ = static_cast<int>(lround(rate_hz / kDecimatedRateHz));
  if (sum_len_ < 1) sum_len_ = 1;
  const double decimated = static_cast<double>(rate_hz) / sum_len_;
  min_lag_ = static_cast<int>(floor(decimated / kHighestPitchHz));
  max_lag_ = static_cast<int>(ceil(decimated / kLowestPitchHz));
  if (max_lag_ > kMaxLag) max_lag_ = kMaxLag;
  if (min_lag_ < 1) min_lag_ = 1;
  sub_len_ = frame_samples / kSubBlocks;
  if (sub_len_ < 1) sub_len_ = 1;
  reset();
}

void FrameCues::reset() {
  sub_count_ = 0;
  sub_energy_ = 0;
  for (int32_t &e : subs_) e = 0;
  subs_next_ = 0;
  sum_count_ = 0;
  sum_ = 0;
  hist_len_ = 0;
  for (float &p : recent_periodicity_) p = 0;
  for (float &c : recent_change_) c = 0;
  frames_ = 0;
  prev_level_db_ = 0;
  position_ = 0;
  block_ = nullptr;
  block_start_ = 0;
  block_end_ = 0;
  last_ = CueValues();
}

void FrameCues::begin_block(const int16_t *pcm, size_t n) {
  block_ = pcm;
  block_start_ = position_;
  block_end_ = position_ + static_cast<int64_t>(n);
}

void FrameCues::end_block() {
  if (block_ != nullptr && position_ < block_end_) {
    take(block_ + (position_ - block_start_), block_end_ - position_);
  }
  block_ = nullptr;
}

void FrameCues::take(const int16_t *x, int64_t n) {
  int64_t i = 0;
  while (i < n) {
    // Up to the end of the current sub-block: squares of the samples over 8
    // (at most 2^24 each, at most 96 in a sub-block) in 32 bits.
    int len = sub_len_ - sub_count_;
    if (len > n - i) len = static_cast<int>(n - i);
    int32_t energy = 0;
    for (int j = 0; j < len; ++j) {
      const int32_t v = x[i + j] >> 3;
      energy += v * v;
    }
    sub_energy_ += energy;
    sub_count_ += len;
    if (sub_count_ == sub_len_) {
      subs_[subs_next_] = sub_energy_;
      subs_next_ = (subs_next_ + 1) % kSubBlocks;
      sub_energy_ = 0;
      sub_count_ = 0;
    }
    // The same samples into the running sums.
    for (int j = 0; j < len;) {
      int run = sum_len_ - sum_count_;
      if (run > len - j) run = len - j;
      int32_t s = 0;
      for (int k = 0; k < run; ++k) s += x[i + j + k];
      sum_ += s;
      sum_count_ += run;
      j += run;
      if (sum_count_ == sum_len_) {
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
    i += len;
  }
  position_ += n;
}

float FrameCues::periodicity() const {
  const int span = kWindow + max_lag_;
  if (hist_len_ < span) return 0;
  // The window and its lags scaled to 12 bits, so that the products of a
  // window sum in 32 bits (64 * 2^22).
  const int32_t *h = hist_ + hist_len_ - span;
  int32_t top = 0;
  for (int t = 0; t < span; ++t) {
    const int32_t a = h[t] < 0 ? -h[t] : h[t];
    if (a > top) top = a;
  }
  if (top == 0) return 0;
  int shift = 0;
  while ((top >> shift) >= 2048) ++shift;
  int16_t y[kWindow + kMaxLag];
  for (int t = 0; t < span; ++t) y[t] = static_cast<int16_t>(h[t] >> shift);
  const int16_t *w = y + max_lag_;
  int32_t e0 = 0;
  for (int t = 0; t < kWindow; ++t) e0 += w[t] * w[t];
  if (e0 <= 0) return 0;
  // The lagged window's energy, slid from lag to lag.
  const int16_t *l = w - min_lag_;
  int32_t el = 0;
  for (int t = 0; t < kWindow; ++t) el += l[t] * l[t];
  double best = 0;
  for (int lag = min_lag_; lag <= max_lag_; ++lag) {
    l = w - lag;
    if (lag > min_lag_) el += l[0] * l[0] - l[kWindow] * l[kWindow];
    int32_t c = 0;
    for (int t = 0; t < kWindow; ++t) c += w[t] * l[t];
    // c / sqrt(e0 el) > best, without a root where it cannot win.
    if (c > 0 && el > 0) {
      const double cc = static_cast<double>(c) * c;
      const double den = static_cast<double>(e0) * el;
      if (cc > best * best * den) best = static_cast<double>(c) / sqrt(den);
    }
  }
  return best > 1.0 ? 1.0f : static_cast<float>(best);
}

const CueValues &FrameCues::finish_frame(int64_t end_sample, double level_db) {
  if (block_ != nullptr && end_sample > position_ && end_sample <= block_end_) {
    take(block_ + (position_ - block_start_), end_sample - position_);
  }
  CueValues v;
  v.periodicity = periodicity();
  int64_t total = 0, top = 0;
  for (int32_t e : subs_) {
    total += e;
    if (e > top) top = e;
  }
  v.crest = total > 0 ? static_cast<float>(static_cast<double>(top) * kSubBlocks /
                                           static_cast<double>(total))
                      : 1.0f;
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
