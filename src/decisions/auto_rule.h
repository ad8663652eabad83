// The automatic settings' rule: from the levels measured through the
// detector's own filter to the settings. One pure function, so that the rule
// can be studied and replaced on its own.
#ifndef VELMORA_DECISIONS_AUTO_RULE_H
#define VELMORA_DECISIONS_AUTO_RULE_H

#include <stdint.h>

namespace velmora {

// What was measured: frame levels in dB re full scale at the reference
// attenuation (VELMORA_VAD_AUTO_REFERENCE_ATTENUATION_DB), to 0.1 dB.
struct AutoRuleInput {
  double noise_db;   // the 5th percentile of the frame levels
  double speech_db;  // the 95th percentile
  int64_t frames;    // frames measured, at least 1
  int rate_hz;
  int frame_samples;  // the detector's frame at rate_hz
};

// What the rule chooses. The segment rules are in milliseconds, 0 for none.
struct AutoRuleOutput {
  int attenuation_db;  // 1 to 96
  double threshold_db;
  int hangover_frames;  // 0 to VELMORA_VAD_HANGOVER_MAX_FRAMES
  double min_speech_ms;
  double min_silence_ms;
  double pad_ms;
  bool separated;  // speech clearly above the noise: the choice is not a guess
};

AutoRuleOutput choose_auto_settings(const AutoRuleInput &in);

}  // namespace velmora

#endif  // VELMORA_DECISIONS_AUTO_RULE_H
