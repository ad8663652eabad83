// Command line of velmora-vad.
#ifndef VELMORA_TOOL_OPTIONS_H
#define VELMORA_TOOL_OPTIONS_H

#include <string>
#include <vector>

#include "input/input_options.h"
#include "output/output_options.h"
#include "run/detector_settings.h"
#include "sample_rules.h"
#include "velmora/decisions.h"

namespace vtool {

// Limits of the option values (those of the detector settings are the C
// option table's, velmora/options.h; the channels in input_options.h).
inline constexpr int kMaxJobs = 256;
inline constexpr int kMaxRunnersUp = 1000;
// Times in seconds (--score-from, --calibrate, --from, --to): up to about
// eleven days of audio.
inline constexpr double kMaxSeconds = 1e6;
// The detector's and the segment rules' limits and defaults are the C
// layer's (velmora/options.h), read by the option table.

// The command line: the inputs, each layer's part, scoring and tuning.
struct Options {
  std::vector<std::string> inputs;  // "-" is standard input
  DetectorSettings detector;
  SegmentRules segments;
  InputOptions input;
  OutputOptions output;

  // Files processed at the same time (-j); 0 until parse_options sets it.
  int jobs = 0;

  // Scoring against reference labels: one labels file per input, or a
  // folder of NAME.txt/.rttm/.csv/.lab; frames before score_from seconds
  // are left out.
  std::vector<std::string> references;
  std::string reference_dir;
  double score_from = 0;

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

// The --help text.
std::string usage_text();

}  // namespace vtool

#endif  // VELMORA_TOOL_OPTIONS_H
