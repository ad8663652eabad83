// `velmora-vad tune`: the settings search over labelled inputs, the winner
// checked by real runs, and the plot.
#ifndef VELMORA_TOOL_TUNE_COMMAND_H
#define VELMORA_TOOL_TUNE_COMMAND_H

#include <optional>
#include <string>
#include <vector>

#include "tune_report.h"
#include "tuning.h"

namespace vtool {

struct TuneCommand {
  ObjectiveSpec objective;
  TuneRange range = full_tune_range();
  ScoringRules rules;
  int threads = 1;
  std::size_t runners_up = 10;  // settings listed after the best
};

// Searches, ranks and runs the best setting and the rate's defaults over
// every input. Throws InputError naming the input.
TuneResult run_tune(const std::vector<TuneInput> &inputs, const TuneCommand &cmd,
                    std::optional<SettingsTable> *table_out = nullptr);

}  // namespace vtool

#endif  // VELMORA_TOOL_TUNE_COMMAND_H
