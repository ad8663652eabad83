// Reference speech spans: reading Audacity label tracks, RTTM files and the
// tool's own CSV segment lists, and writing segments in the first two.
#ifndef VELMORA_TOOL_LABELS_H
#define VELMORA_TOOL_LABELS_H

#include <stdint.h>

#include <string>
#include <string_view>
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
  kCsv,       // FILE,START_S,END_S with an optional header (this tool's --format csv,
              // with or without the scores table after the segments)
  kJson,      // this tool's --format json: files[].file, files[].segments[].start/end
};

// Label files larger than this are refused before they are read.
inline constexpr uint64_t kMaxLabelFileBytes = uint64_t{64} << 20;

// The lines of a label file's text: a UTF-8 byte-order mark skipped, lines
// ended by LF, CRLF or CR (old Mac editors) alike.
class Lines {
 public:
  explicit Lines(std::string_view text);
  // The next line without its end; false after the last.
  bool next(std::string *line);
  // 1-based number of the line next() gave last.
  int number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int number_ = 0;
};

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

// A span with the recording it belongs to (RTTM, CSV and JSON name one).
struct LabelRow {
  std::string recording;
  TimeSpan span;
};

// The spans of recording (compared by recording_name) when the rows name
// several recordings, otherwise all of them; throws InputError naming the
// file when the rows hold none of recording's.
std::vector<TimeSpan> choose_recording(const std::vector<LabelRow> &rows,
                                       const std::string &recording, const std::string &name);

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
