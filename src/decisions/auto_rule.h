// The automatic settings' rule: from the levels measured through the
// detector's own filter, the caller's offsets and the settings in force to
// the settings. One pure function, so that the rule can be studied, reused
// (tune's offset search) and replaced on its own.
#ifndef VELMORA_DECISIONS_AUTO_RULE_H
#define VELMORA_DECISIONS_AUTO_RULE_H

#include <stdint.h>

namespace velmora {

// The percentiles of the frame levels the rule reads, in percent.
inline constexpr int kAutoNoisePercent = 5;
inline constexpr int kAutoSpeechPercent = 95;

// What was measured, and the settings in force.
struct AutoRuleInput {
  // Frame levels in dB re full scale at the reference attenuation
  // (VELMORA_VAD_AUTO_REFERENCE_ATTENUATION_DB), to 0.1 dB: the
  // kAutoNoisePercent and kAutoSpeechPercent percentiles.
  double noise_db;
  double speech_db;
  int64_t frames;  // frames measured, at least 1
  int rate_hz;
  int frame_samples;  // the detector's frame at rate_hz
  // The caller's offsets (velmora_vad_decider_set_auto_offsets).
  int attenuation_offset_db;
  double threshold_offset_db;
  double hangover_offset_ms;
  // The first choice of a stream, or a later one with the settings in force
  // and whether the detector's latest decision is voice.
  bool first;
  int attenuation_db;
  int hangover_frames;
  bool voice;
};

// What the rule chooses: the settings to be in force. The segment rules are
// in milliseconds, 0 for none.
struct AutoRuleOutput {
  int attenuation_db;  // 1 to VELMORA_VAD_AUTO_ATTENUATION_MAX_DB
  double threshold_db;
  int hangover_frames;  // 0 to VELMORA_VAD_HANGOVER_MAX_FRAMES
  double min_speech_ms;
  double min_silence_ms;
  double pad_ms;
  bool separated;  // speech clearly above the noise: the choice is not a guess
  bool too_quiet;  // the noise lies under what the detector can measure
};

AutoRuleOutput choose_auto_settings(const AutoRuleInput &in);

}  // namespace velmora

#endif  // VELMORA_DECISIONS_AUTO_RULE_H
