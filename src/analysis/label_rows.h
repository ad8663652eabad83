// What every labels reader shares: spans and the rows that name their
// recording, the choice of one recording's rows, and the text itself (a
// UTF-8 byte-order mark skipped, LF, CRLF and CR line ends alike, times
// checked and every problem reported with its line).
#ifndef VELMORA_ANALYSIS_LABEL_ROWS_H
#define VELMORA_ANALYSIS_LABEL_ROWS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vtool {

// A span of time in seconds, [start, end).
struct TimeSpan {
  double start = 0;
  double end = 0;
};

// A span with the recording it belongs to (RTTM, CSV and JSON name one;
// empty where the file does not).
struct LabelRow {
  std::string recording;
  TimeSpan span;
};

// A file name without its directory and its last extension ("a/b.c.wav" ->
// "b.c"): how recordings are named in RTTM files.
std::string recording_name(const std::string &path);

// The spans of recording (compared by recording_name) when the rows name
// several recordings, otherwise all of them; throws InputError naming the
// file when the rows hold none of recording's.
std::vector<TimeSpan> choose_recording(const std::vector<LabelRow> &rows,
                                       const std::string &recording, const std::string &name);

// The text after a UTF-8 byte-order mark, if it has one.
std::string_view without_bom(std::string_view text);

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

// 1-based number of the line holding byte `pos` of text (counted from the
// text's start, a byte-order mark included), as Lines counts lines.
int line_at(std::string_view text, std::size_t pos);

// Where in a labels file a problem is: "NAME:LINE: problem".
class LabelSite {
 public:
  LabelSite(const std::string &name, int line) : name_(name), line_(line) {}
  [[noreturn]] void fail(const std::string &problem) const;
  // A time in seconds: finite and not negative. `what` names the field.
  double seconds(const std::string &field, const char *what) const;
  // [start, end), refused when end is before start.
  TimeSpan span(double start, double end) const;

 private:
  const std::string &name_;
  int line_;
};

}  // namespace vtool

#endif  // VELMORA_ANALYSIS_LABEL_ROWS_H
