// The periodicity of periodicity.h, scalar.
#include "periodicity.h"

#include "log2_table.h"

namespace velmora {
namespace speech {

void Periodicity::start() {
  // The zeros stand for the samples before the stream, so the first frame's lagged sums read
  // defined values.
  for (int16_t &s : history_) s = 0;
}

int32_t Periodicity::next(const int16_t *low) {
  int16_t *y = history_ + kMaxLag;
  for (int i = 0; i < kLowSamples; ++i) y[i] = low[i];
  int64_t energy = 0;
  for (int i = 0; i < kLowSamples; ++i) energy += y[i] * y[i];
  // The delayed stretch's energy for the first lag, then slid one sample a
  // lag.
  int64_t delayed = 0;
  for (int i = -kMinLag; i < kLowSamples - kMinLag; ++i) delayed += y[i] * y[i];
  int64_t best = 0;
  int64_t best_delayed = 1;
  for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
    int64_t c = 0;
    for (int i = 0; i < kLowSamples; ++i) c += y[i] * y[i - lag];
    // Lags compete on raw correlation, and the strict comparison keeps the shortest one on a tie.
    // The winner's delayed energy is saved with it because the ratio below needs that same
    // stretch.
    if (c > best) {
      best = c;
      best_delayed = delayed;
    }
    const int32_t in = y[-lag - 1];
    const int32_t out = y[kLowSamples - lag - 1];
    delayed += in * in - out * out;
  }
  // This comes before the early return, so a silent frame still becomes the next frame's history.
  for (int i = 0; i < kMaxLag; ++i) history_[i] = history_[kLowSamples + i];
  if (best <= 0 || energy <= 0) return kNone;
  // Halving the summed logarithms gives the geometric mean: a correlation of 1024 with both
  // energies 4096 gives 2560 - 3072 = -512, a ratio of 1/4.
  const int32_t p = log2_q8(static_cast<uint64_t>(best)) -
                    ((log2_q8(static_cast<uint64_t>(energy)) +
                      log2_q8(static_cast<uint64_t>(best_delayed))) >> 1);
  return p < kNone ? kNone : (p > 0 ? 0 : p);
}

}  // namespace speech
}  // namespace velmora
