// Processing the inputs of one command line: each from its own detector,
// several at a time when the detector allows it, the output in input order.
#ifndef VELMORA_TOOL_FILE_RUNNER_H
#define VELMORA_TOOL_FILE_RUNNER_H

#include <string>

#include "cli/options.h"
#include "output/ordered_output.h"
#include "output/score_report.h"

namespace vtool {

inline constexpr const char *kProgram = "velmora-vad";

// "velmora-vad: SUBJECT: PROBLEM\n" (no subject: "velmora-vad: PROBLEM\n").
std::string error_line(const std::string &subject, const std::string &problem);

// Runs every input of opts; returns the exit status (0, or kExitBadInput
// when an input or a plot failed). Stops early once standard output fails.
// With reference labels each input's score goes to scores.
int run_files(const Options &opts, OrderedOutput &output, ScoreBoard *scores = nullptr);

}  // namespace vtool

#endif  // VELMORA_TOOL_FILE_RUNNER_H
