// Where each input's reference labels are: --reference files matched to the
// inputs, or a --reference-dir holding NAME.txt, NAME.rttm, NAME.csv or
// NAME.lab (or NAME.json) for input NAME.wav.
#ifndef VELMORA_TOOL_REFERENCE_FILES_H
#define VELMORA_TOOL_REFERENCE_FILES_H

#include <cstddef>
#include <string>
#include <vector>

#include "labels.h"

namespace vtool {

// The --reference files of each input: a file whose rows name recordings
// (RTTM, CSV and JSON with their file field) goes to the inputs of those
// names, whatever the order of the options; a file that names none (an
// Audacity track, CSV without a file column) to the input at its position.
// Standard input is named "standard input", as the tool's own output names
// it, and also takes a file naming no input at its position. Throws UsageError for a file naming none of the inputs (with the
// names it holds), an input two files claim and an input no file is for.
std::vector<std::string> match_references(const std::vector<std::string> &files,
                                          const std::vector<std::string> &inputs);

struct ReferenceSource {
  std::vector<std::string> files;  // one per input (match_references)
  std::string dir;
  bool given() const { return !files.empty() || !dir.empty(); }
};

// The labels file of input `path` (index i); throws InputError when the
// directory holds none.
std::string reference_path(const ReferenceSource &ref, const std::string &path, std::size_t i);

// The reference spans of input `path`; throws InputError naming the labels
// file.
std::vector<TimeSpan> load_reference(const ReferenceSource &ref, const std::string &path,
                                     std::size_t i);

}  // namespace vtool

#endif  // VELMORA_TOOL_REFERENCE_FILES_H
