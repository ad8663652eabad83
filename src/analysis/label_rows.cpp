/*
 * Cuts label text into numbered lines, turns fields into checked times and picks the spans of one
 * recording. A line-based reader takes lines from Lines, puts the line number into a LabelSite and
 * passes fields through seconds() and then span(), so a bad value throws InputError with its line.
 * line_at() gives the same numbering to a reader that works by byte offset. The finished rows go
 * to choose_recording(), which compares bare recording names.
 */
#include "label_rows.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "input_error.h"
#include "text_escape.h"

namespace vtool {

std::string recording_name(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  // A dot in first place is kept, so ".wav" stays ".wav" instead of becoming empty.
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

std::vector<TimeSpan> choose_recording(const std::vector<LabelRow> &rows,
                                       const std::string &recording, const std::string &name) {
  std::set<std::string> names;
  for (const LabelRow &r : rows) names.insert(recording_name(r.recording));
  const std::string wanted = recording_name(recording);
  // With one distinct name or none, every row is taken even if recording differs, so only rows
  // naming several can fail below.
  const bool all = recording.empty() || names.size() <= 1;
  std::vector<TimeSpan> out;
  for (const LabelRow &r : rows) {
    if (all || recording_name(r.recording) == wanted) out.push_back(r.span);
  }
  if (!all && out.empty()) {
    std::string list;
    for (const std::string &n : names) list += (list.empty() ? "" : ", ") + n;
    throw InputError(name + ": no spans for recording '" + printable(wanted) + "' (the file has " +
                     printable(list) + ")");
  }
  return out;
}

std::string_view without_bom(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

Lines::Lines(std::string_view text) : text_(without_bom(text)) {}

bool Lines::next(std::string *line) {
  if (pos_ >= text_.size()) return false;
  std::size_t end = text_.find_first_of("\r\n", pos_);
  if (end == std::string_view::npos) end = text_.size();
  line->assign(text_.substr(pos_, end - pos_));
  pos_ = end;
  // A CR and an LF right after it end one line: "a\r\nb" gives two lines, "a\n\nb" three, the
  // middle one empty.
  if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
  if (pos_ < text_.size() && text_[pos_] == '\n' && (end == pos_ || text_[end] == '\r')) ++pos_;
  ++number_;
  return true;
}

int line_at(std::string_view text, std::size_t pos) {
  int line = 1;
  for (std::size_t i = 0; i < pos && i < text.size(); ++i) {
    // A CR ends a line unless an LF follows (CRLF ends it at the LF).
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

void LabelSite::fail(const std::string &problem) const {
  throw InputError(name_ + ":" + std::to_string(line_) + ": " + problem);
}

double LabelSite::seconds(const std::string &field, const char *what) const {
  // strtod() reports a range error through errno and does not clear it on success. The empty field
  // needs its own test because there end already points at the terminator.
  errno = 0;
  char *end = nullptr;
  const double v = std::strtod(field.c_str(), &end);
  if (field.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
    fail(std::string(what) + " '" + printable(field) + "' is not a number");
  }
  if (v < 0) fail(std::string(what) + " " + printable(field) + " is negative");
  return v;
}

TimeSpan LabelSite::span(double start, double end) const {
  // Equal times pass and give an empty span.
  if (end < start) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "end %.6g is before start %.6g", end, start);
    fail(buf);
  }
  return {start, end};
}

}  // namespace vtool
