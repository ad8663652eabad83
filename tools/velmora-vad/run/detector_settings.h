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

// Blocks of 20 ms unless --block-ms or --block-bytes says otherwise.
inline constexpr double kDefaultBlockMs = 20.0;

// The detector settings: those given (each unset keeps the library's default,
// or --auto's choice), the block length, the path, and --auto with its
// adjustments. --auto's choice is the decider's, made before the run.
struct DetectorSettings {
  std::optional<double> threshold_db;
  std::optional<int> hangover_frames;  // also the two forcing codes
  std::optional<int> attenuation_db;
  // Block size: exactly one of these is used; 20 ms when neither is given.
  std::optional<double> block_ms;
  std::optional<int> block_bytes;
  DetectorPath detector_path = DetectorPath::kHandle;

  // Settings chosen from each input's levels (--auto), measured over its
  // first calibrate_s seconds (0: all of it).
  bool auto_settings = false;
  double calibrate_s = 0;
  // Relative adjustments of that choice (velmora_vad_decider_set_auto_offsets).
  int attenuation_offset_db = 0;
  double threshold_offset_db = 0;
  double hangover_offset_ms = 0;
  // With --auto: without the speech model (--no-model), and its line
  // (--speech-threshold; the library's default when unset).
  bool no_model = false;
  std::optional<double> speech_threshold;
};

// Post-processing of the segments (off by default), and the warm-up's voice
// removed.
struct SegmentRules {
  double min_speech_ms = 0;
  double min_silence_ms = 0;
  double pad_ms = 0;
  // Any of the three given (0 included): then they are set as given, and
  // the automatic settings do not choose them.
  bool given = false;
  bool no_warmup = false;
};

// Block length in samples at rate (20 ms by default).
int block_samples_for(const DetectorSettings &settings, int rate);

}  // namespace vtool

#endif  // VELMORA_TOOL_DETECTOR_SETTINGS_H
