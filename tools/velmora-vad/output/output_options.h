// What the tool writes: the report's format, the per-frame trace, the plot
// and the segments' audio.
#ifndef VELMORA_TOOL_OUTPUT_OPTIONS_H
#define VELMORA_TOOL_OUTPUT_OPTIONS_H

#include <string>

namespace vtool {

enum class OutputFormat { kText, kCsv, kJson, kAudacity, kRttm };

struct OutputOptions {
  OutputFormat format = OutputFormat::kText;
  bool frames = false;
  // The trace has the speech model's probability as its last column (the
  // model is in force with the detector settings).
  bool probability = false;
  std::string plot_path;  // empty: no plot
  // The plot's window in seconds (to: 0 is the end).
  double plot_from = 0;
  double plot_to = 0;

  // The segments' audio: voiced and unvoiced samples concatenated, one file
  // per segment in a folder.
  std::string voiced_out;
  std::string unvoiced_out;
  std::string split_dir;
  bool force = false;  // --force: --split replaces segment files already there
};

}  // namespace vtool

#endif  // VELMORA_TOOL_OUTPUT_OPTIONS_H
