// Reference speech spans: reading Audacity label tracks, RTTM files and the
// tool's own CSV segment lists, and writing segments in the first two.
#ifndef VELMORA_ANALYSIS_LABELS_H
#define VELMORA_ANALYSIS_LABELS_H

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "label_rows.h"

namespace vtool {

enum class LabelFormat {
  kAudacity,  // START<TAB>END[<TAB>LABEL] per line (Audacity's label track export)
  kRttm,      // SPEAKER FILE CHANNEL START DURATION ... (NIST RTTM)
  kCsv,       // FILE,START_S,END_S with an optional header (this tool's --format csv,
              // with or without the scores table after the segments)
  kJson,      // this tool's --format json: files[].file, files[].segments[].start/end
};

// Label files larger than this are refused before they are read.
inline constexpr uint64_t kMaxLabelFileBytes = uint64_t{64} << 20;

// Throws InputError "NAME:LINE: problem" for text that is not UTF-8 or
// plain text: a UTF-16 or UTF-32 byte-order mark, or any NUL byte.
void check_label_text(std::string_view text, const std::string &name);

// The format of a labels file: from its extension (.rttm, .csv, .json; .txt
// and .lab are Audacity), otherwise from its first line that holds data.
LabelFormat detect_label_format(const std::string &path, const std::string &text);

// Parses the spans of text in format. RTTM and CSV files may describe several
// recordings: when they do, only the rows of recording (the RTTM file field,
// or the CSV file field, compared by their names without directory and
// extension) are taken; an empty recording takes every row. Throws
// InputError "NAME:LINE: problem" (name as given) for text check_label_text
// refuses, a malformed line, a time that is not a finite non-negative number
// or an end before its start; bytes that are not printable are shown escaped.
std::vector<TimeSpan> parse_labels(const std::string &text, LabelFormat format,
                                   const std::string &name, const std::string &recording = "");

// Reads and parses a labels file (refused unread when larger than
// kMaxLabelFileBytes); throws InputError naming the file.
std::vector<TimeSpan> read_labels(const std::string &path, const std::string &recording = "");

// The rows of text in format, each with the recording it names (none for
// Audacity tracks and CSV without a file column); checked as parse_labels
// checks them.
std::vector<LabelRow> parse_label_rows(const std::string &text, LabelFormat format,
                                       const std::string &name);
// The rows of a labels file, read as read_labels reads it.
std::vector<LabelRow> read_label_rows(const std::string &path);

// The spans sorted by start, overlapping and touching ones merged, empty ones
// dropped.
std::vector<TimeSpan> merge_spans(std::vector<TimeSpan> spans);

// One output line (with its newline) of a speech span.
std::string audacity_line(double start_s, double end_s, const std::string &label);
std::string rttm_line(const std::string &recording, double start_s, double end_s);

}  // namespace vtool

#endif  // VELMORA_ANALYSIS_LABELS_H
