// Frame levels for the automatic settings: a histogram in 0.1 dB bins from
// -200 to +20 dB, over every level added (a whole signal) or over the last
// `window` levels (a stream: the oldest level leaves as a new one comes),
// in fixed memory.
#ifndef VELMORA_DECISIONS_LEVEL_TRACKER_H
#define VELMORA_DECISIONS_LEVEL_TRACKER_H

#include <stdint.h>

namespace velmora {

class LevelTracker {
 public:
  static constexpr double kLowestDb = -200.0;
  static constexpr double kHighestDb = 20.0;
  static constexpr double kBinDb = 0.1;
  static constexpr int kBins = 2201;
  // The longest window, in frames.
  static constexpr int kMaxWindow = 256;

  // Empty; window 0 keeps every level, 1 to kMaxWindow the latest ones.
  void clear(int window);
  // Adds a level (NaN is left out; others are clamped into the range).
  void add(double level_db);
  // Empty with the given window, then the levels `recent` holds (windowed),
  // oldest first.
  void restart_from(const LevelTracker &recent, int window);
  // Levels held.
  int64_t count() const { return count_; }
  // The level below which a share q (0 to 1) of the levels held lie, to the
  // bin (the bin's lower edge); kLowestDb when empty.
  double percentile(double q) const;

 private:
  void add_bin(uint16_t bin);
  uint32_t bins_[kBins];
  uint16_t ring_[kMaxWindow];  // bins of the latest levels, when windowed
  int window_;
  int next_;  // the ring's slot for the next level
  int64_t count_;
};

}  // namespace velmora

#endif  // VELMORA_DECISIONS_LEVEL_TRACKER_H
