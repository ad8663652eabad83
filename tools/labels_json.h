// Reference spans from this tool's own JSON output (--format json): the
// segments of each entry of "files", chosen by recording as the other
// label formats choose them.
#ifndef VELMORA_TOOL_LABELS_JSON_H
#define VELMORA_TOOL_LABELS_JSON_H

#include <string>
#include <string_view>
#include <vector>

#include "labels.h"

namespace vtool {

// Parses {"files": [{"file": NAME, "segments": [{"start": S, "end": E},
// ...]}, ...], ...}; other members are skipped, entries without segments
// (a file that failed) add none. With several files, only those whose name
// matches recording (without folder and extension) are taken. Throws
// InputError "NAME:LINE: problem" for text that is not such a document.
std::vector<TimeSpan> parse_json_labels(std::string_view text, const std::string &name,
                                        const std::string &recording);

}  // namespace vtool

#endif  // VELMORA_TOOL_LABELS_JSON_H
