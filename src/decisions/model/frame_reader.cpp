// Reading and decimation for the speech model (frame_reader.h).
#include "frame_reader.h"

#include <string.h>

namespace velmora {
namespace speech {
namespace {

// Whole runs of K inputs each (one channel): out[i] = the mean of run i.
// K is a constant, so the sum of a run is straight-line code.
template <int K>
void mono_runs(const int16_t *in, int runs, int32_t inverse, int16_t *out) {
  for (int i = 0; i < runs; ++i) {
    int32_t sum = 0;
    for (int k = 0; k < K; ++k) sum += in[k];
    out[i] = static_cast<int16_t>((sum * inverse) >> 15);
    in += K;
  }
}

void mono_runs_of(int factor, const int16_t *in, int runs, int32_t inverse, int16_t *out) {
  switch (factor) {
    case 1:
      memcpy(out, in, static_cast<size_t>(runs) * sizeof *out);
      break;
    case 2: mono_runs<2>(in, runs, inverse, out); break;
    case 3: mono_runs<3>(in, runs, inverse, out); break;
    case 4: mono_runs<4>(in, runs, inverse, out); break;
    case 5: mono_runs<5>(in, runs, inverse, out); break;
    default: mono_runs<kMaxFactor>(in, runs, inverse, out); break;
  }
}
static_assert(kMaxFactor == 6, "mono_runs_of has a case for every factor");

// 32768 / n rounded down for the inputs a decimated sample averages (no
// division at run time).
struct InverseTable {
  int32_t v[2 * kMaxFactor + 1];
};
constexpr InverseTable make_inverse_table() {
  InverseTable t{};
  for (int n = 1; n <= 2 * kMaxFactor; ++n) t.v[n] = 32768 / n;
  return t;
}
constexpr InverseTable kInverseQ15 = make_inverse_table();

// 65536 / f rounded up, for whole runs of f inputs.
constexpr InverseTable make_reciprocal_table() {
  InverseTable t{};
  for (int f = 1; f <= 2 * kMaxFactor; ++f) t.v[f] = (65536 + f - 1) / f;
  return t;
}
constexpr InverseTable kReciprocalQ16 = make_reciprocal_table();
static_assert(2 * kFrame * kMaxFactor * int64_t{65536} < (int64_t{1} << 31), "no overflow");

}  // namespace

void FrameReader::start(int frame_samples) {
  factor_ = decimation_factor(frame_samples);
  for (int16_t &v : history_) v = 0;
  written_ = kFrame;
  run_ = 0;
  run_sum_ = 0;
  taken_ = 0;
  block_position_ = 0;
  left_ = right_ = nullptr;
  block_n_ = 0;
}

void FrameReader::begin_block(int64_t position, const int16_t *left, const int16_t *right,
                              size_t n) {
  block_position_ = position;
  left_ = left;
  right_ = right;
  block_n_ = n;
  taken_ = position;
  // The mean of factor inputs, or of 2 * factor with two channels, as a Q15
  // product rounded down: never beyond the 16-bit range.
  inverse_q15_ = kInverseQ15.v[right == nullptr ? factor_ : 2 * factor_];
}

void FrameReader::take_to(int64_t end) {
  const int64_t block_end = block_position_ + static_cast<int64_t>(block_n_);
  if (end > block_end) end = block_end;
  if (end <= taken_) return;
  const auto from = static_cast<size_t>(taken_ - block_position_);
  take(left_ + from, right_ == nullptr ? nullptr : right_ + from, static_cast<int>(end - taken_));
  taken_ = end;
}

void FrameReader::take(const int16_t *left, const int16_t *right, int n) {
  int i = 0;
  while (i < n) {
    make_room();
    if (run_ == 0 && right == nullptr) {
      // Whole runs at once, up to the history's end.
      const int room = 2 * kFrame - written_;
      int runs = room;
      if (room * factor_ > n - i) {
        // (n - i) / factor_ without a division: below room * factor_, at
        // most 2 * kFrame * kMaxFactor, where the rounded-up reciprocal is
        // exact; then held to the truth.
        runs = ((n - i) * kReciprocalQ16.v[factor_]) >> 16;
        if (runs * factor_ > n - i) --runs;
      }
      if (runs > 0) {
        mono_runs_of(factor_, left + i, runs, inverse_q15_, history_ + written_);
        written_ += runs;
        i += runs * factor_;
        continue;
      }
    }
    // One input at a time: a run split between blocks, or two channels.
    run_sum_ += right == nullptr ? left[i] : left[i] + right[i];
    ++i;
    if (++run_ == factor_) {
      history_[written_++] = static_cast<int16_t>((run_sum_ * inverse_q15_) >> 15);
      run_ = 0;
      run_sum_ = 0;
    }
  }
}

}  // namespace speech
}  // namespace velmora
