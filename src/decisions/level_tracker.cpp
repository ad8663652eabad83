/*
 * Counts levels in bins and keeps two percentile cursors in step, so reading one needs no scan.
 * clear() must come first, since the fields have no initial values. Each add() updates the
 * histogram, then the cursors' ranks, and lastly settles both cursors on their bins.
 */
#include "level_tracker.h"

#include <string.h>

#include "rounding.h"

namespace velmora {

void LevelTracker::clear(int window) {
  memset(bins_, 0, sizeof bins_);
  window_ = window < 0 ? 0 : window > kMaxWindow ? kMaxWindow : window;
  next_ = 0;
  count_ = 0;
  reset_cursors();
}

void LevelTracker::reset_cursors() {
  noise_ = {0, 0, 0, 0};
  speech_ = {0, 0, 0, 0};
}

void LevelTracker::add(int bin) {
  // In a full window one level leaves as another enters, so the count and both ranks stay put.
  const bool replaces = window_ > 0 && count_ == window_;
  if (window_ > 0) {
    if (replaces) remove_bin(ring_[next_]);
    ring_[next_] = static_cast<uint16_t>(bin);
    next_ = next_ + 1 == window_ ? 0 : next_ + 1;
  }
  add_bin(bin);
  // A first level has rank 0, which the cleared cursors already hold.
  if (!replaces && count_ > 1) {
    advance(noise_, kNoisePercent);
    advance(speech_, kSpeechPercent);
  }
  settle(noise_);
  settle(speech_);
}

// Integer carry avoids rounding drift: at 95 percent, the third level takes part from 95 to 190,
// leaving rank 1, part 90.
void LevelTracker::advance(Cursor &c, int percent) {
  c.part += percent;
  if (c.part >= 100) {
    c.part -= 100;
    ++c.rank;
  }
}

void LevelTracker::add_bin(int bin) {
  ++bins_[bin];
  ++count_;
  if (bin < noise_.bin) ++noise_.below;
  if (bin < speech_.bin) ++speech_.below;
}

void LevelTracker::remove_bin(int bin) {
  --bins_[bin];
  --count_;
  if (bin < noise_.bin) --noise_.below;
  if (bin < speech_.bin) --speech_.below;
}

void LevelTracker::settle(Cursor &c) const {
  // The cursor's bin holds the level of the rank when the levels below it
  // are at most the rank and those up to its end are more.
  while (c.bin > 0 && c.below > c.rank) {
    --c.bin;
    c.below -= bins_[c.bin];
  }
  while (c.bin < kBins - 1 && c.below + bins_[c.bin] <= c.rank) {
    c.below += bins_[c.bin];
    ++c.bin;
  }
}

double LevelTracker::level_of(const Cursor &c) {
  return kLowestDb + static_cast<double>(c.bin) * kBinDb;
}

void LevelTracker::restart_from(const LevelTracker &recent, int window) {
  // Clears before reading, so `recent` must be another tracker.
  clear(window);
  const int held = static_cast<int>(recent.count_);
  for (int k = 0; k < held; ++k) {
    // The held levels end just before next_, in the ring's order.
    int at = recent.next_ - held + k;
    // With window 4, next_ 1 and 4 held, k = 0 gives -3, hence slot 1, the oldest.
    if (at < 0) at += recent.window_;
    add(recent.ring_[at]);
  }
}

double LevelTracker::percentile(double q) const {
  if (count_ == 0) return kLowestDb;
  const auto rank = static_cast<int64_t>(floor_of(q * static_cast<double>(count_ - 1)));
  int64_t seen = 0;
  for (int i = 0; i < kBins; ++i) {
    seen += bins_[i];
    if (seen > rank) return kLowestDb + static_cast<double>(i) * kBinDb;
  }
  return kHighestDb;
}

}  // namespace velmora
