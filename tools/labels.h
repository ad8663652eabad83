// Reference speech spans: reading Audacity label tracks, RTTM files and the
// tool's own CSV segment lists, and writing segments in the first two.
#ifndef VELMORA_TOOL_LABELS_H
#define VELMORA_TOOL_LABELS_H

#include <string>
#include <vector>

namespace vtool {

// A span of time in seconds, [start, end).
struct TimeSpan {
  double start = 0;
  double end = 0;
};

enum class LabelFormat {
  kAudacity,  // START<TAB>END[<TAB>LABEL] per line (Audacity's label track export)
  kRttm,      // SPEAKER FILE CHANNEL START DURATION ... (NIST RTTM)
  kCsv,       // FILE,START_S,END_S with an optional header (this tool's --format csv)
};

// The format of a labels file: from its extension (.rttm, .csv; .txt and
// .lab are Audacity), otherwise from its first line that holds data.
LabelFormat detect_label_format(const std::string &path, const std::string &text);

// Parses the spans of text in format. RTTM and CSV files may describe several
// recordings: when they do, only the rows of recording (the RTTM file field,
// or the CSV file field, compared by their names without directory and
// extension) are taken; an empty recording takes every row. Throws
// InputError "NAME:LINE: problem" (name as given) for a malformed line, a
// time that is not a finite non-negative number or an end before its start.
std::vector<TimeSpan> parse_labels(const std::string &text, LabelFormat format,
                                   const std::string &name, const std::string &recording = "");

// Reads and parses a labels file; throws InputError naming the file.
std::vector<TimeSpan> read_labels(const std::string &path, const std::string &recording = "");

// The spans sorted by start, overlapping and touching ones merged, empty ones
// dropped.
std::vector<TimeSpan> merge_spans(std::vector<TimeSpan> spans);

// A file name without its directory and its last extension ("a/b.c.wav" ->
// "b.c"): how recordings are named in RTTM files.
std::string recording_name(const std::string &path);

// One output line (with its newline) of a speech span.
std::string audacity_line(double start_s, double end_s, const std::string &label);
std::string rttm_line(const std::string &recording, double start_s, double end_s);

}  // namespace vtool

#endif  // VELMORA_TOOL_LABELS_H
