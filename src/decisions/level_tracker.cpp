/*
 * Levels are counted in a histogram, so a percentile takes one walk over the bins and no sort.
 * With a window, a ring remembers the bin of each held level, and add_bin uses it to uncount the
 * oldest. Call clear or restart_from first, as no constructor sets the fields.
 */
#include "level_tracker.h"

#include <math.h>
#include <string.h>

#include "rounding.h"

namespace velmora {

void LevelTracker::clear(int window) {
  memset(bins_, 0, sizeof bins_);
  window_ = window < 0 ? 0 : window > kMaxWindow ? kMaxWindow : window;
  next_ = 0;
  count_ = 0;
}

void LevelTracker::add(double level_db) {
  if (isnan(level_db)) return;
  const double x = level_db < kLowestDb ? kLowestDb : level_db > kHighestDb ? kHighestDb : level_db;
  add_bin(static_cast<uint16_t>(floor_of((x - kLowestDb) / kBinDb)));
}

// `recent` must be another tracker, since clear empties this one before the copy.
void LevelTracker::restart_from(const LevelTracker &recent, int window) {
  clear(window);
  const int held = static_cast<int>(recent.count_);
  for (int k = 0; k < held; ++k) {
    // The held levels end just before next_, in the ring's order.
    int at = recent.next_ - held + k;
    if (at < 0) at += recent.window_;
    add_bin(recent.ring_[at]);
  }
}

void LevelTracker::add_bin(uint16_t bin) {
  if (window_ > 0) {
    if (count_ == window_) {
      --bins_[ring_[next_]];
      --count_;
    }
    ring_[next_] = bin;
    next_ = next_ + 1 == window_ ? 0 : next_ + 1;
  }
  ++bins_[bin];
  ++count_;
}

double LevelTracker::percentile(double q) const {
  if (count_ == 0) return kLowestDb;
  // Zero-based rank: 10 levels and q = 0.5 give 4, so the walk stops in the fifth lowest level's
  // bin.
  const auto rank = static_cast<int64_t>(floor_of(q * static_cast<double>(count_ - 1)));
  int64_t seen = 0;
  for (int i = 0; i < kBins; ++i) {
    seen += bins_[i];
    if (seen > rank) return kLowestDb + static_cast<double>(i) * kBinDb;
  }
  return kHighestDb;
}

}  // namespace velmora
