// Settings chosen from the input itself, without labels: the distribution
// of frame levels through the detector's own filter, measured at a small
// reference attenuation, places the noise floor just below the range the
// detector tracks its background in, with a threshold a little above it.
#ifndef VELMORA_TOOL_AUTO_SETTINGS_H
#define VELMORA_TOOL_AUTO_SETTINGS_H

#include <stdint.h>

#include <vector>

#include "tuning.h"

namespace vtool {

// The attenuation the levels are measured at: the smallest that is not the
// bypass, so that quiet input stays above the frame level's floor.
inline constexpr int kAutoReferenceAttenuation = 1;

// Histogram of frame levels in dB (0.1 dB bins).
class LevelHistogram {
 public:
  LevelHistogram();
  void add(double level_db);
  int64_t count() const { return count_; }
  // The level below which a share q (0 to 1) of the frames lie, to 0.1 dB.
  double percentile(double q) const;

 private:
  std::vector<int64_t> bins_;
  int64_t count_ = 0;
};

struct AutoSettings {
  Setting setting;
  double noise_db = 0;   // noise floor: the 5th percentile of the frame levels
  double speech_db = 0;  // speech level: the 95th percentile
  int64_t frames = 0;    // frames measured
  double seconds = 0;    // audio measured
  bool separated = true; // speech level clearly above the noise floor
};

// The choice for levels measured at kAutoReferenceAttenuation at rate.
AutoSettings choose_auto_settings(const LevelHistogram &levels, int rate);

// Measures the frame levels of input (at most max_samples per channel when
// max_samples > 0) and chooses. Throws InputError.
AutoSettings auto_settings_for(const TuneInput &input, int64_t max_samples = 0);

}  // namespace vtool

#endif  // VELMORA_TOOL_AUTO_SETTINGS_H
