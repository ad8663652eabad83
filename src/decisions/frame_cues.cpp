// The cues of frame_cues.h. The per-sample work is a running sum (the
// decimation) and a sum of squares per sub-block; the correlation runs on
// 64 summed samples, in 16-bit products summed in 32 bits, only for the
// frames whose evidence it decides (and the two before them, for the
// smoothing), at every other lag and then beside the best.
#include "frame_cues.h"

#include <math.h>
#include <string.h>

#include "frame_decision.h"
#include "model.h"
#include "target.h"
#if VELMORA_SSE2_CUES
#include "x86/sub_block_sse2.h"
#endif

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
// Beyond the estimates' error (0.0012 dB in a change, and so in the mean).
constexpr float kModulationMarginDb = 0.01f;
constexpr double kDbPerLog2 = 3.0102999566398120;  // 10 log10(2)
constexpr double kQ30 = 1073741824.0;

// The decimation and the pitch lags at one of the library's rates, worked
// out when compiling: the library divides by no run-time value (ARMv5TE has
// no divide instruction, and the helper library's would bring its
// division-by-zero handler with it).
struct CueRate {
  int rate_hz;
  int sum_len;  // samples summed into one
  int min_lag;  // summed samples, the highest pitch
  int max_lag;  // summed samples, the lowest pitch
};

// Rounded to nearest; the lags of the highest pitch rounded down, of the
// lowest up (in integers: the library calls no rounding functions).
constexpr CueRate cue_rate(int rate_hz) {
  CueRate c{rate_hz, (rate_hz + kDecimatedRateHz / 2) / kDecimatedRateHz, 0, 0};
  if (c.sum_len < 1) c.sum_len = 1;
  c.min_lag = rate_hz / (c.sum_len * kHighestPitchHz);
  c.max_lag = (rate_hz + c.sum_len * kLowestPitchHz - 1) / (c.sum_len * kLowestPitchHz);
  if (c.max_lag > FrameCues::kMaxLag) c.max_lag = FrameCues::kMaxLag;
  if (c.min_lag < 1) c.min_lag = 1;
  return c;
}

struct CueRateTable {
  CueRate row[kRateCount];
};

constexpr CueRateTable cue_rate_table() {
  CueRateTable t{};
  for (int i = 0; i < kRateCount; ++i) t.row[i] = cue_rate(kRateRows[i].rate_hz);
  return t;
}

// One row per rate profile, in the order of kRateRows (ascending rate).
constexpr CueRateTable kCueRates = cue_rate_table();

}  // namespace

void FrameCues::start(int rate_hz, int frame_samples, CueArithmetic arithmetic) {
  // A rate the library does not take has the nearest lower profile's (or
  // the lowest's) decimation and lags.
  const CueRate *c = &kCueRates.row[0];
  for (const CueRate &r : kCueRates.row) {
    if (r.rate_hz <= rate_hz) c = &r;
  }
  sum_len_ = c->sum_len;
  min_lag_ = c->min_lag;
  max_lag_ = c->max_lag;
  sub_len_ = frame_samples / kSubBlocks;  // a constant power of two: a shift
  if (sub_len_ < 1) sub_len_ = 1;
  // Sub-blocks of four whole runs (8, 16, 32 and 48 kHz) are taken whole.
  fast_len_ = 0;
  exact_levels_ = arithmetic == CueArithmetic::kReference;
  if (arithmetic == CueArithmetic::kFast && sub_len_ == kRuns * sum_len_ &&
      (sub_len_ == 16 || sub_len_ == 32 || sub_len_ == 64 || sub_len_ == 96)) {
    fast_len_ = sub_len_;
  }
  reset();
}

void FrameCues::reset() {
  sub_count_ = 0;
  sub_energy_ = 0;
  staged_runs_ = 0;
  for (int32_t &e : subs_) e = 0;
  subs_next_ = 0;
  sum_count_ = 0;
  sum_ = 0;
  hist_len_ = 0;
  hist_total_ = 0;
  for (float &p : recent_periodicity_) p = 0;
  for (int64_t &e : recent_end_) e = 0;
  // Frames before the stream's start count as computed, with 0.
  for (bool &d : recent_done_) d = true;
  for (float &c : recent_change_) c = 0;
  for (int64_t &e : recent_energy_) e = 0;
  for (bool &k : recent_level_known_) k = false;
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

void FrameCues::make_room(int n) {
  if (hist_len_ + n > kHistory) {
    // Keep the newest frames' windows and lags, at the start (n is at most
    // kRuns, so they lie at or after kKeep: no overlap).
    memcpy(hist_, hist_ + hist_len_ - kKeep, kKeep * sizeof hist_[0]);
    hist_len_ = kKeep;
  }
}

void FrameCues::push_sum(int32_t sum) {
  make_room(1);
  hist_[hist_len_++] = sum;
  ++hist_total_;
}

void FrameCues::push_sub(int32_t energy) {
  subs_[subs_next_] = energy;
  subs_next_ = subs_next_ + 1 == kSubBlocks ? 0 : subs_next_ + 1;
}

// One sub-block of S samples in four whole runs: its energy returned and
// its summed samples to sums (SSE2 where the target has it, see target.h).
// The same integer sums as take_general, which the tests compare it with
// (blocks cut any way, at the rates with and without whole runs).
template <int S>
inline int32_t FrameCues::sub_block(const int16_t *p, int32_t *sums) {
  static_assert(S % kRuns == 0, "a sub-block holds whole runs");
#if VELMORA_SSE2_CUES
  return sse2::cue_sub_block<S>(p, sums);
#else
  int32_t energy = 0;
  for (int j = 0; j < S; ++j) {
    const int16_t v = static_cast<int16_t>(p[j] >> 3);
    energy += v * v;
  }
  for (int r = 0; r < kRuns; ++r) {
    int32_t sum = 0;
    for (int k = 0; k < S / kRuns; ++k) sum += p[r * (S / kRuns) + k];
    sums[r] = sum;
  }
  return energy;
#endif
}

// Whole sub-blocks of S samples from x (at a sub-block's start), their
// summed samples straight into hist_, as many at a time as it has room for;
// returns the samples taken.
template <int S>
int64_t FrameCues::whole_sub_blocks(const int16_t *x, int64_t n) {
  static_assert((kSubBlocks & (kSubBlocks - 1)) == 0, "the ring's index is masked");
  static_assert((kRuns & (kRuns - 1)) == 0, "the room is counted by a shift");
  // Counted by subtraction, not division (ARMv5TE has no divide).
  int next = subs_next_;
  const int16_t *p = x;
  for (int64_t left = n; left >= S;) {
    make_room(kRuns);
    int32_t *out = hist_ + hist_len_;
    int32_t *const end = out + ((kHistory - hist_len_) & ~(kRuns - 1));
    for (; out != end && left >= S; out += kRuns, p += S, left -= S) {
      subs_[next] = sub_block<S>(p, out);
      next = (next + 1) & (kSubBlocks - 1);
    }
    const int pushed = static_cast<int>(out - (hist_ + hist_len_));
    hist_len_ += pushed;
    hist_total_ += pushed;
  }
  subs_next_ = next;
  return p - x;
}

// Whole runs of `len` samples from x (D > 0: len is D, known to the
// compiler, which unrolls the sum), each pushed as one summed sample;
// returns the samples taken.
template <int D>
int64_t FrameCues::whole_runs(const int16_t *x, int64_t n, int len) {
  if (D > 0) len = D;
  int64_t taken = 0;
  for (; n - taken >= len; taken += len) {
    const int16_t *p = x + taken;
    int32_t s = 0;
    for (int k = 0; k < len; ++k) s += p[k];
    push_sum(s);
  }
  return taken;
}

void FrameCues::take(const int16_t *x, int64_t n) {
  if (fast_len_ == 0) {
    take_general(x, n);
    return;
  }
  // Whole sub-blocks straight from x; the samples of a sub-block cut by the
  // block's or a frame's end gathered in stage_ and taken when it is whole.
  position_ += n;
  while (n > 0) {
    if (sub_count_ > 0 || n < fast_len_) {
      const int k = n < fast_len_ - sub_count_ ? static_cast<int>(n) : fast_len_ - sub_count_;
      for (int j = 0; j < k; ++j) stage_[sub_count_ + j] = x[j];
      sub_count_ += k;
      x += k;
      n -= k;
      if (sub_count_ == fast_len_) {
        staged_sub_block();
        sub_count_ = 0;
      }
      continue;
    }
    int64_t done = 0;
    switch (fast_len_) {
      case 16:
        done = whole_sub_blocks<16>(x, n);
        break;
      case 32:
        done = whole_sub_blocks<32>(x, n);
        break;
      case 64:
        done = whole_sub_blocks<64>(x, n);
        break;
      default:
        done = whole_sub_blocks<96>(x, n);
        break;
    }
    x += done;
    n -= done;
  }
}

void FrameCues::staged_sub_block() {
  int32_t sums[kRuns];
  int32_t energy = 0;
  switch (fast_len_) {
    case 16:
      energy = sub_block<16>(stage_, sums);
      break;
    case 32:
      energy = sub_block<32>(stage_, sums);
      break;
    case 64:
      energy = sub_block<64>(stage_, sums);
      break;
    default:
      energy = sub_block<96>(stage_, sums);
      break;
  }
  push_sub(energy);
  for (int r = staged_runs_; r < kRuns; ++r) push_sum(sums[r]);
  staged_runs_ = 0;
}

void FrameCues::flush_staged_runs() {
  const int run = fast_len_ / kRuns;
  for (; (staged_runs_ + 1) * run <= sub_count_; ++staged_runs_) {
    int32_t sum = 0;
    for (int k = 0; k < run; ++k) sum += stage_[staged_runs_ * run + k];
    push_sum(sum);
  }
}

void FrameCues::take_general(const int16_t *x, int64_t n) {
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
      push_sub(sub_energy_);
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

// y[t] = h[t] >> shift for t < n, each within 12 bits (and so 16).
void FrameCues::scale_window(const int32_t *h, int n, int shift, int16_t *y) {
  int t = 0;
#if VELMORA_SSE2_CUES
  t = sse2::narrow_shifted(h, n, shift, y);
#endif
  for (; t < n; ++t) y[t] = static_cast<int16_t>(h[t] >> shift);
}

float FrameCues::periodicity(int64_t end) const {
  const int span = kWindow + max_lag_;
  const int64_t first = hist_total_ - hist_len_;  // stream index of hist_[0]
  if (end - span < first || end - span < 0) return 0;
  // The window and its lags scaled to 12 bits, so that the products of a
  // window sum in 32 bits (64 * 2^22).
  const int32_t *h = hist_ + (end - span - first);
  // The shift from the highest bit set in any magnitude (that of the
  // largest), in a loop without branches.
  int32_t bits = 0;
  for (int t = 0; t < span; ++t) {
    const int32_t m = h[t] >> 31;
    bits |= (h[t] ^ m) - m;
  }
  if (bits == 0) return 0;
  int shift = 0;
  while ((bits >> shift) >= 2048) ++shift;
  int16_t y[kWindow + kMaxLag];
  scale_window(h, span, shift, y);
  const int16_t *w = y + max_lag_;
  int32_t e0 = 0;
  for (int t = 0; t < kWindow; ++t) e0 += w[t] * w[t];
  if (e0 <= 0) return 0;
  // The lagged window's energy at every lag, slid from lag to lag on the
  // squares.
  int32_t sq[kWindow + kMaxLag];
  for (int t = 0; t < span; ++t) sq[t] = y[t] * y[t];
  int32_t el[kMaxLag + 1];
  {
    const int32_t *q = sq + max_lag_;  // the squares of w
    int32_t e = 0;
    for (int t = 0; t < kWindow; ++t) e += q[t - min_lag_];
    el[min_lag_] = e;
    for (int lag = min_lag_ + 1; lag <= max_lag_; ++lag) {
      e += q[-lag] - q[kWindow - lag];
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

double FrameCues::exact_level_db(int f) {
  const int k = f % kEnergies;
  if (!recent_level_known_[k]) {
    recent_level_db_[k] = 10.0 * log10(static_cast<double>(recent_energy_[k]));
    recent_level_known_[k] = true;
  }
  return recent_level_db_[k];
}

float FrameCues::exact_modulation() {
  // Each slot's change as the frame that last wrote it had it, from
  // 10 log10 of the levels, summed in the slots' order.
  float m = 0;
  for (int slot = 0; slot < kModulationFrames; ++slot) {
    const int f = frames_ - (frames_ + kModulationFrames - slot) % kModulationFrames;
    float change = 0;
    if (f > 0) {
      change = static_cast<float>(fabs(exact_level_db(f) - exact_level_db(f - 1)));
      if (change > kChangeCapDb) change = kChangeCapDb;
    }
    m += change;
  }
  return m / kModulationFrames;
}

void FrameCues::compute_periodicity(int j) {
  if (recent_done_[j]) return;
  recent_periodicity_[j] = periodicity(recent_end_[j]);
  recent_done_[j] = true;
}

float FrameCues::smoothed_periodicity(float pending) const {
  // Summed in the slots' order, as smoothed_periodicity() does.
  float p = 0;
  for (int j = 0; j < kSmoothFrames; ++j) {
    p += recent_done_[j] ? recent_periodicity_[j] : pending;
  }
  return p / kSmoothFrames;
}

float FrameCues::smoothed_periodicity() const {
  float p = 0;
  for (float x : recent_periodicity_) p += x;
  return p / kSmoothFrames;
}

const CueValues &FrameCues::finish_frame(int64_t end_sample, CueDetail detail) {
  take_block(end_sample);
  if (fast_len_ != 0) flush_staged_runs();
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
  const int64_t floor = int64_t{16} * kSubBlocks * sub_len_;
  const int64_t energy = total > floor ? total : floor;
  recent_energy_[frames_ % kEnergies] = energy;
  recent_level_known_[frames_ % kEnergies] = false;
  // The changes from the engine's integer estimate of log2 (within 0.0006
  // dB of each level); a mean within kModulationMarginDb of the bound is
  // computed again exactly, from the levels' logarithms, so that whether it
  // exceeds the bound is always as exact.
  const int64_t log2_q30 = decision_detail::log2_estimate_q30(static_cast<uint64_t>(energy));
  const double level_db = kDbPerLog2 * static_cast<double>(log2_q30) / kQ30;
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
  if (exact_levels_ || fabsf(v.modulation - kModulationMinDb) <= kModulationMarginDb) {
    v.modulation = exact_modulation();
  }

  const int slot = frames_ % kSmoothFrames;
  recent_end_[slot] = hist_total_;
  recent_done_[slot] = false;
  recent_periodicity_[slot] = 0;
  ++frames_;
  const bool passes = v.crest < kCrestMax && v.modulation > kModulationMinDb;
  bool evidence = false;
  if (detail == CueDetail::kFull) {
    for (int j = 0; j < kSmoothFrames; ++j) compute_periodicity(j);
    evidence = passes && smoothed_periodicity() > kPeriodicityMin;
  } else if (detail == CueDetail::kEvidence && passes) {
    // The periodicity of the frames not yet computed, newest first, only
    // until the smoothed value is known to be above the bound or not: each
    // lies between 0 and 1 and float sums grow with their terms, so the
    // mean with the rest counted 0 above the bound is evidence, and the mean
    // with the rest counted 1 not above it is none.
    for (int k = 0;; ++k) {
      if (smoothed_periodicity(0.0f) > kPeriodicityMin) {
        evidence = true;
        break;
      }
      if (!(smoothed_periodicity(1.0f) > kPeriodicityMin)) break;
      // Some frame is not yet computed (else the two means are equal).
      while (recent_done_[(slot + kSmoothFrames - k) % kSmoothFrames]) ++k;
      compute_periodicity((slot + kSmoothFrames - k) % kSmoothFrames);
    }
  }
  v.periodicity = recent_periodicity_[slot];
  v.smoothed_periodicity = smoothed_periodicity();
  v.evidence = evidence;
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
