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
  bool absolute = false;        // absolute settings, not offsets over --auto's choice
  OffsetRange offsets;
};

// Searches, ranks and runs the best setting (or offsets, as --auto with them
// runs) and the rate's defaults over every input; table_out gets the table
// of an absolute search. Throws InputError naming the input.
TuneResult run_tune(const std::vector<TuneInput> &inputs, const TuneCommand &cmd,
                    std::optional<SettingsTable> *table_out = nullptr);

}  // namespace vtool

#endif  // VELMORA_TOOL_TUNE_COMMAND_H
