// What a run writes, checked before it reads anything: no output is one of
// the files it reads (inputs, reference labels) or another output, compared
// as files (device and inode, symbolic and hard links included) rather than
// by name; every output can be created; and the segment files of --split
// are named apart per input and overwrite nothing unless --force is given.
#ifndef VELMORA_TOOL_OUTPUT_GUARD_H
#define VELMORA_TOOL_OUTPUT_GUARD_H

#include <string>
#include <vector>

#include "options.h"

namespace vtool {

// The name each input's segment files start with in the --split folder:
// the input's name without folder and extension ("stdin" for standard
// input), followed by "-N" (its position) when another input has that name.
std::vector<std::string> split_names(const std::vector<std::string> &inputs);

// Throws UsageError, in one line naming the output and the file it clashes
// with (and both roles), or the output that cannot be written and why.
void check_outputs(const Options &opts);

}  // namespace vtool

#endif  // VELMORA_TOOL_OUTPUT_GUARD_H
