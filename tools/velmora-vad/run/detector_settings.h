// What the command line asks of the detector for each input, and the segment
// rules the decisions layer applies after it; StreamDetector configures a
// decider from them.
#ifndef VELMORA_TOOL_DETECTOR_SETTINGS_H
#define VELMORA_TOOL_DETECTOR_SETTINGS_H

#include <optional>

namespace vtool {

// The library path the samples take (--api): the handle family's (mono, the
// 1.8 input gain) or the engine's (two channels in their own buffers).
enum class DetectorPath { kHandle, kEngine };

// Hangover codes that force every block's decision.
inline constexpr int kHangoverForceVoice = 999;
inline constexpr int kHangoverForceSilence = -999;

// Blocks of VELMORA_VAD_DEFAULT_BLOCK_MS unless --block-ms or --block-bytes
// says otherwise.

// The detector settings: those given (each unset keeps the library's default,
// or --auto's choice), the block length, the path, and --auto with its
// adjustments. --auto's choice is the decider's, made before the run.
struct DetectorSettings {
  std::optional<double> threshold_db;
  std::optional<int> hangover_frames;  // also the two forcing codes
  std::optional<int> attenuation_db;
  // Block size: exactly one of these is used; the default when neither is.
  std::optional<double> block_ms;
  std::optional<int> block_bytes;
  DetectorPath detector_path = DetectorPath::kHandle;

  // Settings chosen from each input's levels (the default; --fixed turns
  // them off), measured over its first calibrate_s seconds (0: all of it).
  // auto_given: --auto was given (the choice is then reported on stderr).
  bool auto_settings = true;
  bool auto_given = false;
  bool fixed = false;
  double calibrate_s = 0;
  // An aggressiveness preset over the choice (--mode 0-3), when given.
  std::optional<int> mode;
  // Relative adjustments of that choice (velmora_vad_decider_set_auto_offsets).
  int attenuation_offset_db = 0;
  double threshold_offset_db = 0;
  double hangover_offset_ms = 0;
  // With --auto: without the speech model (--no-model), and its line
  // (--speech-threshold; the library's default when unset).
  bool no_model = false;
  std::optional<double> speech_threshold;
};

// Post-processing of the segments as given (those not given: the C option
// table's defaults, or none with --fixed), and the warm-up's voice removed.
struct SegmentRules {
  std::optional<double> min_speech_ms;
  std::optional<double> min_silence_ms;
  std::optional<double> pad_ms;
  double max_speech_ms = 0;  // 0: no limit
  bool no_warmup = false;
};

// Block length in samples at rate (20 ms by default).
int block_samples_for(const DetectorSettings &settings, int rate);

}  // namespace vtool

#endif  // VELMORA_TOOL_DETECTOR_SETTINGS_H
