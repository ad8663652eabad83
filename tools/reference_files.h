// Where each input's reference labels are: --reference files in input
// order, or a --reference-dir holding NAME.txt, NAME.rttm, NAME.csv or
// NAME.lab (or NAME.json) for input NAME.wav.
#ifndef VELMORA_TOOL_REFERENCE_FILES_H
#define VELMORA_TOOL_REFERENCE_FILES_H

#include <cstddef>
#include <string>
#include <vector>

#include "labels.h"

namespace vtool {

struct ReferenceSource {
  std::vector<std::string> files;  // one per input, in order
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
