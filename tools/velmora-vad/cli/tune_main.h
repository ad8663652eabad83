// `velmora-vad tune` on the command line: the inputs and their labels read
// through the tool's audio input, the search run, the result printed and
// the heat map drawn.
#ifndef VELMORA_TOOL_TUNE_MAIN_H
#define VELMORA_TOOL_TUNE_MAIN_H

#include "cli/options.h"

namespace vtool {

// Returns the exit status: 0, or kExitBadInput (with one line on stderr)
// for a bad input, labels file, objective or unwritable output.
int tune_main(const Options &opts);

}  // namespace vtool

#endif  // VELMORA_TOOL_TUNE_MAIN_H
