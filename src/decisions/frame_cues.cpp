// The cues of frame_cues.h. The per-sample work is a running sum (the
// decimation) and a sum of squares per sub-block; the correlation runs on
// 64 summed samples, in 16-bit products summed in 32 bits, only for the
// frames whose evidence it decides (and the two before them, for the
// smoothing), at every other lag and then beside the best.
#include "frame_cues.h"

#include <math.h>

namespace velmora {
namespace {

constexpr int kDecimatedRateHz = 2000;
constexpr int kHighestPitchHz = 400;
constexpr int kLowestPitchHz = 60;
constexpr float kPeriodicityMin = 0.4f;
constexpr float kCrestMax = 8.0f;
constexpr float kModulationMinDb = 1.5f;
constexpr float kChangeCapDb = 12.0f;
constexpr double kHoldSeconds = 1.0;
constexpr double kVoiceHoldSeconds = 0.7;

}  // namespace

void FrameCues::start(int rate_hz, int frame_samples) {
  // Rounded to nearest; the lags of the highest pitch rounded down, of the
  // lowest up (in integers: the library calls no rounding functions).
  sum_len_ = (rate_hz + kDecimatedRateHz / 2) / kDecimatedRateHz;
  if (sum_len_ < 1) sum_len_ = 1;
  min_lag_ = rate_hz / (sum_len_ * kHighestPitchHz);
  max_lag_ = (rate_hz + sum_len_ * kLowestPitchHz - 1) / (sum_len_ * kLowestPitchHz);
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
  hist_total_ = 0;
  for (float &p : recent_periodicity_) p = 0;
  for (int64_t &e : recent_end_) e = 0;
  for (bool &d : recent_done_) d = false;
  for (float &c : recent_change_) c = 0;
  frames_ = 0;
  prev_level_db_ = 0;
  position_ = 0;
  block_ = nullptr;
  block_right_ = nullptr;
  block_start_ = 0;
  block_end_ = 0;
  last_ = CueValues();
}

void FrameCues::begin_block(const int16_t *pcm, size_t n, const int16_t *right) {
  block_ = pcm;
  block_right_ = right;
  block_start_ = position_;
  block_end_ = position_ + static_cast<int64_t>(n);
}

void FrameCues::end_block() {
  take_block(block_end_);
  block_ = nullptr;
}

void FrameCues::take_block(int64_t to) {
  if (block_ == nullptr || to <= position_ || to > block_end_) return;
  const int16_t *l = block_ + (position_ - block_start_);
  if (block_right_ == nullptr) {
    take(l, to - position_);
    return;
  }
  // Two channels: their means, a piece at a time.
  const int16_t *r = block_right_ + (position_ - block_start_);
  int16_t mean[256];
  for (int64_t done = 0, n = to - position_; done < n;) {
    const int k = n - done < 256 ? static_cast<int>(n - done) : 256;
    for (int i = 0; i < k; ++i) mean[i] = static_cast<int16_t>((l[done + i] + r[done + i]) >> 1);
    take(mean, k);
    done += k;
  }
}

void FrameCues::push_sum(int32_t sum) {
  if (hist_len_ == kHistory) {
    // Keep the newest frames' windows and lags, at the start.
    for (int k = 0; k < kKeep; ++k) hist_[k] = hist_[hist_len_ - kKeep + k];
    hist_len_ = kKeep;
  }
  hist_[hist_len_++] = sum;
  ++hist_total_;
}

// Whole runs of `len` samples from x (D > 0: len is D, known to the
// compiler, which unrolls the sum), each pushed as one summed sample;
// returns the samples taken.
template <int D>
int64_t FrameCues::whole_runs(const int16_t *x, int64_t n, int len) {
  if (D > 0) len = D;
  const int64_t runs = n / len;
  for (int64_t r = 0; r < runs; ++r) {
    const int16_t *p = x + r * len;
    int32_t s = 0;
    for (int k = 0; k < len; ++k) s += p[k];
    push_sum(s);
  }
  return runs * len;
}

void FrameCues::take(const int16_t *x, int64_t n) {
  // Squares of the samples over 8 (at most 2^24 each, at most 96 in a
  // sub-block) summed per sub-block in 32 bits.
  for (int64_t i = 0; i < n;) {
    int len = sub_len_ - sub_count_;
    if (len > n - i) len = static_cast<int>(n - i);
    int32_t energy = 0;
    for (int j = 0; j < len; ++j) {
      const int16_t v = static_cast<int16_t>(x[i + j] >> 3);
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
    i += len;
  }
  // The same samples into the running sums: a run begun before, whole runs
  // (the common lengths unrolled), and a run begun.
  int64_t i = 0;
  if (sum_count_ > 0) {
    int run = sum_len_ - sum_count_;
    if (run > n) run = static_cast<int>(n);
    for (int k = 0; k < run; ++k) sum_ += x[k];
    sum_count_ += run;
    i = run;
    if (sum_count_ == sum_len_) {
      push_sum(sum_);
      sum_ = 0;
      sum_count_ = 0;
    }
  }
  if (sum_count_ == 0) {
    switch (sum_len_) {
      case 4:
        i += whole_runs<4>(x + i, n - i, 4);
        break;
      case 6:
        i += whole_runs<6>(x + i, n - i, 6);
        break;
      case 8:
        i += whole_runs<8>(x + i, n - i, 8);
        break;
      case 12:
        i += whole_runs<12>(x + i, n - i, 12);
        break;
      case 16:
        i += whole_runs<16>(x + i, n - i, 16);
        break;
      case 24:
        i += whole_runs<24>(x + i, n - i, 24);
        break;
      default:
        i += whole_runs<0>(x + i, n - i, sum_len_);
        break;
    }
    sum_count_ = static_cast<int>(n - i);
    for (; i < n; ++i) sum_ += x[i];
  }
  position_ += n;
}

float FrameCues::periodicity(int64_t end) const {
  const int span = kWindow + max_lag_;
  const int64_t first = hist_total_ - hist_len_;  // stream index of hist_[0]
  if (end - span < first || end - span < 0) return 0;
  // The window and its lags scaled to 12 bits, so that the products of a
  // window sum in 32 bits (64 * 2^22).
  const int32_t *h = hist_ + (end - span - first);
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
  // The lagged window's energy at every lag, slid from lag to lag.
  int32_t el[kMaxLag + 1];
  {
    const int16_t *l = w - min_lag_;
    int32_t e = 0;
    for (int t = 0; t < kWindow; ++t) e += l[t] * l[t];
    el[min_lag_] = e;
    for (int lag = min_lag_ + 1; lag <= max_lag_; ++lag) {
      l = w - lag;
      e += l[0] * l[0] - l[kWindow] * l[kWindow];
      el[lag] = e;
    }
  }
  // The correlation at every other lag, then at the two beside the best.
  double best = 0;
  int best_lag = 0;
  const auto try_lag = [&](int lag) {
    const int16_t *l = w - lag;
    int32_t c = 0;
    for (int t = 0; t < kWindow; ++t) c += w[t] * l[t];
    // c / sqrt(e0 el) > best, without a root where it cannot win.
    if (c > 0 && el[lag] > 0) {
      const double cc = static_cast<double>(c) * c;
      const double den = static_cast<double>(e0) * el[lag];
      if (cc > best * best * den) {
        best = static_cast<double>(c) / sqrt(den);
        best_lag = lag;
      }
    }
  };
  for (int lag = min_lag_; lag <= max_lag_; lag += 2) try_lag(lag);
  const int coarse = best_lag;
  if (coarse > min_lag_) try_lag(coarse - 1);
  if (coarse > 0 && coarse < max_lag_) try_lag(coarse + 1);
  // A click's or a rumble's correlation falls from lag 0 on, so that its
  // largest value lies at the shortest lags: no pitch there.
  if (best_lag <= min_lag_ + 1) return 0;
  return best > 1.0 ? 1.0f : static_cast<float>(best);
}

const CueValues &FrameCues::finish_frame(int64_t end_sample, CueDetail detail) {
  take_block(end_sample);
  CueValues v;
  int64_t total = 0, top = 0;
  for (int32_t e : subs_) {
    total += e;
    if (e > top) top = e;
  }
  v.crest =
      total > 0
          ? static_cast<float>(static_cast<double>(top) * kSubBlocks / static_cast<double>(total))
          : 1.0f;
  // The frame's level from the same energies (the last 16 sub-blocks): the
  // input's own, whatever the detector's attenuation.
  // Levels under about -60 dB re full scale (a mean square of the samples
  // over 8 below 16) count as that: changes in the quantised squares of
  // near silence are no modulation.
  const double floor = 16.0 * kSubBlocks * sub_len_;
  const double energy = static_cast<double>(total);
  const double level_db = 10.0 * log10(energy > floor ? energy : floor);
  float change = 0;
  if (frames_ > 0) {
    change = static_cast<float>(fabs(level_db - prev_level_db_));
    if (change > kChangeCapDb) change = kChangeCapDb;
  }
  prev_level_db_ = level_db;
  recent_change_[frames_ % kModulationFrames] = change;
  float m = 0;
  for (float x : recent_change_) m += x;
  v.modulation = m / kModulationFrames;

  const int slot = frames_ % kSmoothFrames;
  recent_end_[slot] = hist_total_;
  recent_done_[slot] = false;
  recent_periodicity_[slot] = 0;
  const bool decisive =
      detail == CueDetail::kFull ||
      (detail == CueDetail::kEvidence && v.crest < kCrestMax && v.modulation > kModulationMinDb);
  if (decisive) {
    // This frame's periodicity and that of the frames before it not yet
    // computed, which the smoothing takes.
    for (int k = 0; k < kSmoothFrames && k <= frames_; ++k) {
      const int j = (slot + kSmoothFrames - k) % kSmoothFrames;
      if (recent_done_[j]) continue;
      recent_periodicity_[j] = periodicity(recent_end_[j]);
      recent_done_[j] = true;
    }
  }
  ++frames_;
  float p = 0;
  for (float x : recent_periodicity_) p += x;
  v.periodicity = recent_periodicity_[slot];
  v.smoothed_periodicity = p / kSmoothFrames;
  v.evidence = detail != CueDetail::kSkip && v.smoothed_periodicity > kPeriodicityMin &&
               v.crest < kCrestMax && v.modulation > kModulationMinDb;
  last_ = v;
  return last_;
}

void SpeechGate::start(double frames_per_second) {
  hold_frames_ = static_cast<int>(kHoldSeconds * frames_per_second + 0.5);
  voice_hold_frames_ = static_cast<int>(kVoiceHoldSeconds * frames_per_second + 0.5);
  reset();
}

void SpeechGate::reset() {
  since_evidence_ = 0;
  voice_since_evidence_ = 0;
  open_ = false;
}

// Open from evidence on; closed by 1 s without evidence, or by 0.7 s of the
// detector's voice without evidence (a loud noise going on after speech),
// whichever comes first: pauses between words count only towards the
// first.
int SpeechGate::decide(int detector_voice, bool evidence) {
  if (evidence) {
    open_ = true;
    since_evidence_ = 0;
    voice_since_evidence_ = 0;
  } else {
    if (since_evidence_ < hold_frames_) ++since_evidence_;
    if (detector_voice && voice_since_evidence_ < voice_hold_frames_) ++voice_since_evidence_;
  }
  if (since_evidence_ >= hold_frames_ || voice_since_evidence_ >= voice_hold_frames_) {
    open_ = false;
  }
  return open_ && detector_voice ? 1 : 0;
}

}  // namespace velmora
