// Command line of velmora-vad.
#ifndef VELMORA_TOOL_OPTIONS_H
#define VELMORA_TOOL_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "sample_rules.h"
#include "velmora/decisions.h"

namespace vtool {

enum class Api { kHandle, kEngine };
enum class OutputFormat { kText, kCsv, kJson, kAudacity, kRttm };

// Hangover codes that force every block's decision.
inline constexpr int kHangoverForceVoice = 999;
inline constexpr int kHangoverForceSilence = -999;

// Limits of the option values.
inline constexpr double kThresholdMinDb = -100.0;
inline constexpr double kThresholdMaxDb = 100.0;
inline constexpr int kHangoverMaxFrames = 998;
inline constexpr int kAttenuationMaxDb = 96;
inline constexpr int kMaxChannels = 32;
inline constexpr int kMaxJobs = 256;
inline constexpr int kMaxRunnersUp = 1000;
// Times in seconds (--score-from, --calibrate, --from, --to): up to about
// eleven days of audio.
inline constexpr double kMaxSeconds = 1e6;
// The post-processing durations' limit, kMaxPostprocessMs, is in
// sample_rules.h (shared with the Python package).

struct Options {
  std::vector<std::string> inputs;  // "-" is standard input
  OutputFormat format = OutputFormat::kText;
  bool frames = false;
  std::string plot_path;  // empty: no plot

  std::optional<double> threshold_db;
  std::optional<int> hangover_frames;  // also the two forcing codes
  std::optional<int> attenuation_db;
  // Block size: exactly one of these is used; 20 ms when neither is given.
  std::optional<double> block_ms;
  std::optional<int> block_bytes;

  Api api = Api::kHandle;
  std::optional<int> channel;  // 1-based

  // Raw PCM (--raw): 16-bit little-endian samples at this rate and count.
  bool raw = false;
  int raw_rate = 0;
  int raw_channels = 0;

  // Files processed at the same time (-j); 0 until parse_options sets it.
  int jobs = 0;

  // Scoring against reference labels: one labels file per input, or a
  // folder of NAME.txt/.rttm/.csv/.lab; frames before score_from seconds
  // are left out.
  std::vector<std::string> references;
  std::string reference_dir;
  double score_from = 0;

  // Settings chosen from each input's levels (--auto), measured over its
  // first calibrate_s seconds (0: all of it).
  bool auto_settings = false;
  double calibrate_s = 0;
  // Relative adjustments of that choice (velmora_vad_decider_set_auto_offsets).
  int attenuation_offset_db = 0;
  double threshold_offset_db = 0;
  double hangover_offset_ms = 0;
  // With --auto: without the cues beyond level (--no-cues).
  bool no_cues = false;

  // Post-processing of the segments (off by default).
  double min_speech_ms = 0;
  double min_silence_ms = 0;
  double pad_ms = 0;
  bool no_warmup = false;

  // The segments' audio: voiced and unvoiced samples concatenated, one file
  // per segment in a folder.
  std::string voiced_out;
  std::string unvoiced_out;
  std::string split_dir;
  bool force = false;  // --force: --split replaces segment files already there

  // The plot's window in seconds (to: 0 is the end).
  double plot_from = 0;
  double plot_to = 0;

  // `velmora-vad tune`: the settings search.
  bool tune = false;
  std::string objective = "f1";
  int runners_up = 10;
  bool absolute = false;  // absolute settings instead of offsets over --auto's choice

  bool help = false;
  bool version = false;
};

// Parses argv[1..argc-1] and checks every value, including the block length
// at every rate the detector may run at; throws UsageError.
Options parse_options(int argc, const char *const *argv);

// Block length in samples at rate from the options (20 ms by default).
int block_samples_for(const Options &opts, int rate);

// The --help text.
std::string usage_text();

}  // namespace vtool

#endif  // VELMORA_TOOL_OPTIONS_H
