// Reference spans from this tool's own JSON output (--format json): the
// segments of each entry of "files", each row naming its file.
#ifndef VELMORA_ANALYSIS_LABELS_JSON_H
#define VELMORA_ANALYSIS_LABELS_JSON_H

#include <string>
#include <string_view>
#include <vector>

#include "label_rows.h"

namespace vtool {

// Parses {"files": [{"file": NAME, "segments": [{"start": S, "end": E},
// ...]}, ...], ...}; other members are skipped, entries without segments
// (a file that failed) add none. Throws InputError "NAME:LINE: problem"
// (lines counted as Lines counts them) for text that is not such a document.
std::vector<LabelRow> parse_json_rows(std::string_view text, const std::string &name);

}  // namespace vtool

#endif  // VELMORA_ANALYSIS_LABELS_JSON_H
