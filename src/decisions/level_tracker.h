// Frame levels for the automatic settings: a histogram in 0.1 dB bins from
// -200 to +20 dB, over every level added (a whole signal) or over the last
// `window` levels (a stream: the oldest level leaves as a new one comes),
// in fixed memory. The two percentiles the rule reads (auto_rule.h) are
// kept current as levels come and go, by a cursor each that moves
// over the bins from where it stood; percentile() counts through the bins
// afresh, for any share.
#ifndef VELMORA_DECISIONS_LEVEL_TRACKER_H
#define VELMORA_DECISIONS_LEVEL_TRACKER_H

#include <stdint.h>

#include "auto_rule.h"

namespace velmora {

class LevelTracker {
 public:
  static constexpr double kLowestDb = -200.0;
  static constexpr double kHighestDb = 20.0;
  static constexpr double kBinDb = 0.1;
  static constexpr int kBins = 2201;
  // The longest window, in frames.
  static constexpr int kMaxWindow = 256;
  // The percentiles kept current, in percent: the rule's.
  static constexpr int kNoisePercent = kAutoNoisePercent;
  static constexpr int kSpeechPercent = kAutoSpeechPercent;

  // Empty; window 0 keeps every level, 1 to kMaxWindow the latest ones.
  void clear(int window);
  // Adds a level: bin 0 to kBins - 1 (level kLowestDb + bin * kBinDb and up).
  void add(int bin);
  // Empty with the given window, then the levels `recent` holds (windowed),
  // oldest first.
  void restart_from(const LevelTracker &recent, int window);
  // Levels held.
  int64_t count() const { return count_; }
  // The level below which a share q (0 to 1) of the levels held lie, to the
  // bin (the bin's lower edge); kLowestDb when empty. The rank is
  // floor(q * (count - 1)).
  double percentile(double q) const;
  // The noise and speech percentiles (percentile(0.05) and percentile(0.95)),
  // kept current.
  double noise_db() const { return level_of(noise_); }
  double speech_db() const { return level_of(speech_); }

 private:
  // The bin of a percentile, the levels held in the bins below it, and its
  // rank floor(percent * (count - 1) / 100) as rank + part / 100.
  struct Cursor {
    int bin;
    int64_t below;
    int64_t rank;
    int part;
  };
  static double level_of(const Cursor &c);
  void add_bin(int bin);
  void remove_bin(int bin);
  // The rank of one level more.
  static void advance(Cursor &c, int percent);
  // Moves c to the bin of the level of its rank.
  void settle(Cursor &c) const;
  void reset_cursors();

  uint32_t bins_[kBins];
  uint16_t ring_[kMaxWindow];  // bins of the latest levels, when windowed
  int window_;
  int next_;  // the ring's slot for the next level
  int64_t count_;
  Cursor noise_;
  Cursor speech_;
};

}  // namespace velmora

#endif  // VELMORA_DECISIONS_LEVEL_TRACKER_H
