// Label files are small (kMaxLabelFileBytes at most): each is read whole,
// checked for its text encoding, then taken line by line (LF, CRLF or CR
// ends); every problem is reported with the line it is on.
#include "labels.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "input_error.h"
#include "labels_json.h"
#include "text_escape.h"

namespace vtool {
namespace {

std::string lower(std::string s) {
  // tolower() is undefined for most negative values, which a plain char above 0x7F can be, hence
  // the cast.
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string extension_of(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "v1.2/labels" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return lower(path.substr(dot + 1));
}

std::string trim(const std::string &s) {
  const std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Splits at runs of blanks (spaces and tabs).
std::vector<std::string> split_blanks(const std::string &line) {
  std::vector<std::string> out;
  // Stream extraction splits at other whitespace too, so a line of form feeds gives no fields at
  // all.
  std::istringstream in(line);
  std::string f;
  while (in >> f) out.push_back(f);
  return out;
}

// Splits a CSV record; fields may be quoted, with "" for a quote.
std::vector<std::string> split_csv(const std::string &line, bool *ok) {
  // Walks the line once, with quoted telling whether a comma is data or a separator: "a,b",1,2
  // gives a,b then 1 then 2. Fields are trimmed even when they were quoted, and at least one field
  // comes back, even for an empty line. A quoted field must close on its own line, since the
  // caller passes single lines.
  std::vector<std::string> out;
  std::string f;
  bool quoted = false;
  *ok = true;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Looks one character ahead, so a doubled quote is taken as a pair before its first half can
      // close the field.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        f += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        f += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.push_back(trim(f));
      f.clear();
    } else {
      f += c;
    }
  }
  if (quoted) *ok = false;
  out.push_back(trim(f));
  return out;
}

// Fields are split at any blanks, not just tabs, and whatever follows the second is ignored as the
// label. The rows carry an empty recording name.
std::vector<LabelRow> parse_audacity(std::string_view text, const std::string &name) {
  std::vector<LabelRow> out;
  Lines lines(text);
  for (std::string raw; lines.next(&raw);) {
    const std::string line = trim(raw);
    // Blank lines, and the frequency lines of spectral selections ("\ F0 F1").
    if (line.empty() || line[0] == '\\') continue;
    const LabelSite at(name, lines.number());
    const std::vector<std::string> f = split_blanks(line);
    if (f.size() < 2) at.fail("expected START<TAB>END[<TAB>LABEL], got '" + printable(line) + "'");
    out.push_back({"", at.span(at.seconds(f[0], "start"), at.seconds(f[1], "end"))});
  }
  return out;
}

std::vector<LabelRow> parse_rttm(std::string_view text, const std::string &name) {
  std::vector<LabelRow> rows;
  Lines lines(text);
  for (std::string raw; lines.next(&raw);) {
    const std::string line = trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    const LabelSite at(name, lines.number());
    const std::vector<std::string> f = split_blanks(line);
    // Other record types (SPKR-INFO, LEXEME, NOSCORE, ...) carry no speech
    // span; a line of other blanks (a vertical tab, a form feed) none at all.
    if (f.empty() || f[0] != "SPEAKER") continue;
    if (f.size() < 5)
      at.fail("expected SPEAKER FILE CHANNEL START DURATION ..., got '" + printable(line) + "'");
    const double start = at.seconds(f[3], "start");
    const double duration = at.seconds(f[4], "duration");
    // The file gives a length, the row keeps an end: start 1.5 and duration 2 become [1.5, 3.5).
    rows.push_back({f[1], at.span(start, start + duration)});
  }
  return rows;
}

// The first line that is neither blank nor a comment decides between header and data. A header
// fixes the columns for the whole file; without one, each row sets them from its own field count.
std::vector<LabelRow> parse_csv(std::string_view text, const std::string &name) {
  std::vector<LabelRow> rows;
  // Column positions: from the header when there is one; otherwise
  // FILE,START,END (or START,END).
  int file_col = -1, start_col = -1, end_col = -1;
  bool header_seen = false, first = true;
  Lines lines(text);
  for (std::string raw; lines.next(&raw);) {
    const std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    const LabelSite at(name, lines.number());
    bool ok = true;
    const std::vector<std::string> f = split_csv(line, &ok);
    if (!ok) at.fail("unterminated quoted field");
    // The tool's scored output: the scores table follows the segments.
    if (!first && header_seen && f.size() > 1 && f[0] == "file" && f[1] == "f1") break;
    if (first) {
      first = false;
      const auto col = [&f](const char *n) {
        const auto it = std::find(f.begin(), f.end(), n);
        return it == f.end() ? -1 : static_cast<int>(it - f.begin());
      };
      // Any one of these names marks the line as a header, so a header with file but no times
      // reaches the error below instead of being read as data.
      if (col("start_s") >= 0 || col("file") >= 0 || col("start") >= 0) {
        header_seen = true;
        file_col = col("file");
        start_col = col("start_s") >= 0 ? col("start_s") : col("start");
        end_col = col("end_s") >= 0 ? col("end_s") : col("end");
        if (start_col < 0 || end_col < 0) {
          at.fail(
              "the header has no start_s and end_s columns (a frame trace is not a "
              "segment list)");
        }
        continue;
      }
    }
    if (!header_seen) {
      if (f.size() == 2) {
        file_col = -1, start_col = 0, end_col = 1;
      } else if (f.size() == 3) {
        file_col = 0, start_col = 1, end_col = 2;
      } else {
        at.fail("expected FILE,START_S,END_S, got '" + printable(line) + "'");
      }
    }
    // The highest column in use: with columns 0, 1 and 2 a row needs at least 3 fields. This keeps
    // the indexing below in range; extra fields are ignored.
    const int need = std::max({file_col, start_col, end_col});
    if (static_cast<int>(f.size()) <= need) {
      at.fail("expected " + std::to_string(need + 1) + " fields, got " + std::to_string(f.size()));
    }
    rows.push_back({file_col >= 0 ? f[file_col] : std::string(),
                    at.span(at.seconds(f[start_col], "start"), at.seconds(f[end_col], "end"))});
  }
  return rows;
}

}  // namespace

// A known extension settles the format without a look at the text; otherwise the first line
// holding data does. Text with no such line counts as Audacity.
LabelFormat detect_label_format(const std::string &path, const std::string &text) {
  const std::string ext = extension_of(path);
  if (ext == "rttm") return LabelFormat::kRttm;
  if (ext == "csv") return LabelFormat::kCsv;
  if (ext == "txt" || ext == "lab") return LabelFormat::kAudacity;
  if (ext == "json") return LabelFormat::kJson;
  Lines lines(text);
  for (std::string raw; lines.next(&raw);) {
    const std::string line = trim(raw);
    if (!line.empty() && (line[0] == '{' || line[0] == '[')) return LabelFormat::kJson;
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '\\') continue;
    const std::vector<std::string> f = split_blanks(line);
    if (f.empty()) continue;
    if (f[0] == "SPEAKER" || f[0] == "SPKR-INFO" || f[0] == "NOSCORE" || f[0] == "LEXEME") {
      return LabelFormat::kRttm;
    }
    // A tab rules CSV out, because an Audacity label may itself hold commas: 0.5, 1.2 and "yes,
    // please" separated by tabs are a label track.
    if (line.find(',') != std::string::npos && line.find('\t') == std::string::npos) {
      return LabelFormat::kCsv;
    }
    break;
  }
  return LabelFormat::kAudacity;
}

void check_label_text(std::string_view text, const std::string &name) {
  const auto starts = [&](std::string_view bom) { return text.substr(0, bom.size()) == bom; };
  using namespace std::string_view_literals;
  // UTF-32 is tested first because its little-endian mark FF FE 00 00 begins with UTF-16's FF FE.
  // The sv suffix keeps the zero bytes in the lengths; a plain literal would be cut at the first
  // one.
  const char *wide = starts("\x00\x00\xFE\xFF"sv) || starts("\xFF\xFE\x00\x00"sv) ? "UTF-32"
                     : starts("\xFE\xFF"sv) || starts("\xFF\xFE"sv)               ? "UTF-16"
                                                                                  : nullptr;
  if (wide != nullptr) {
    throw InputError(name + ":1: the file is " + wide +
                     " text (byte-order mark): save it as UTF-8 or plain text");
  }
  const std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return;
  // The line as Lines counts it.
  Lines lines(text.substr(0, nul));
  int line = 1;
  for (std::string l; lines.next(&l);) line = lines.number();
  const std::string_view before = text.substr(0, nul);
  // Lines gives no line after a final line end, so a NUL that opens a new line needs one more:
  // "a\n" before it counts 1 and becomes 2.
  if (!before.empty() && (before.back() == '\n' || before.back() == '\r')) ++line;
  throw InputError(name + ":" + std::to_string(line) + ": NUL byte at offset " +
                   std::to_string(nul) +
                   " (a labels file is UTF-8 or plain text; UTF-16 and UTF-32 are refused)");
}

std::vector<LabelRow> parse_label_rows(const std::string &text, LabelFormat format,
                                       const std::string &name) {
  // This must come before the parsers: times are checked through C strings, where a NUL inside a
  // field would pass for its end.
  check_label_text(text, name);
  switch (format) {
    case LabelFormat::kRttm:
      return parse_rttm(text, name);
    case LabelFormat::kCsv:
      return parse_csv(text, name);
    case LabelFormat::kJson:
      return parse_json_rows(text, name);
    case LabelFormat::kAudacity:
      break;
  }
  return parse_audacity(text, name);
}

std::vector<TimeSpan> parse_labels(const std::string &text, LabelFormat format,
                                   const std::string &name, const std::string &recording) {
  return choose_recording(parse_label_rows(text, format, name), recording, name);
}

std::vector<TimeSpan> read_labels(const std::string &path, const std::string &recording) {
  return choose_recording(read_label_rows(path), recording, printable(path));
}

std::vector<LabelRow> read_label_rows(const std::string &path) {
  const std::string shown = printable(path);
  struct stat st {};
  // A failed stat() is no error yet; the open below reports why the file cannot be read.
  const bool known = stat(path.c_str(), &st) == 0;
  if (known && S_ISDIR(st.st_mode)) {
    throw InputError(shown + ": cannot read the labels file (it is a directory)");
  }
  const auto too_big = [&]() {
    return InputError(shown + ": the labels file is larger than " +
                      std::to_string(kMaxLabelFileBytes >> 20) + " MB: not read");
  };
  if (known && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > kMaxLabelFileBytes) {
    throw too_big();
  }
  // Opening the stream need not set errno, so a stale value is cleared first and EIO stands in
  // when none is left.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw InputError(shown + ": cannot open the labels file (" +
                     std::strerror(errno != 0 ? errno : EIO) + ")");
  }
  // A pipe or device has no size to check first: read up to the limit.
  std::string text;
  if (known && S_ISREG(st.st_mode)) text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  // A short last block makes read() fail yet still holds data, so gcount() decides: 70000 bytes
  // arrive as 65536 and then 4464.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    // Tested for regular files as well, since one may grow after stat(). The text passes the limit
    // by one buffer at most.
    if (text.size() > kMaxLabelFileBytes) throw too_big();
  }
  // Only bad() marks an I/O error; reaching the end of the file sets the other failure bits.
  if (in.bad()) throw InputError(shown + ": read error");
  // The format comes from the raw path, while messages use the escaped one.
  return parse_label_rows(text, detect_label_format(path, text), shown);
}

std::vector<TimeSpan> merge_spans(std::vector<TimeSpan> spans) {
  // Sorting first means a span can only join the last one in out.
  std::sort(spans.begin(), spans.end(),
            [](const TimeSpan &a, const TimeSpan &b) { return a.start < b.start; });
  std::vector<TimeSpan> out;
  for (const TimeSpan &s : spans) {
    if (!(s.end > s.start)) continue;
    if (!out.empty() && s.start <= out.back().end) {
      // max() keeps a long span from being cut by one inside it: [1, 9) and [2, 3) stay [1, 9),
      // while [1, 3) and [3, 5) become [1, 5).
      out.back().end = std::max(out.back().end, s.end);
    } else {
      out.push_back(s);
    }
  }
  return out;
}

std::string audacity_line(double start_s, double end_s, const std::string &label) {
  char buf[96];
  // The label is appended outside buf, so its length is not bound by the buffer.
  std::snprintf(buf, sizeof buf, "%.6f\t%.6f\t", start_s, end_s);
  return buf + label + "\n";
}

std::string rttm_line(const std::string &recording, double start_s, double end_s) {
  // RTTM fields are blank-separated: blanks in the name would split it.
  std::string name = recording;
  for (char &c : name) {
    if (c == ' ' || c == '\t') c = '_';
  }
  char buf[96];
  // The number after the start is a duration: 1.0 to 2.5 is written as 1.000 1.500. parse_rttm()
  // finds the two at fields 3 and 4, counted from 0.
  std::snprintf(buf, sizeof buf, " 1 %.3f %.3f <NA> <NA> speech <NA> <NA>\n", start_s,
                end_s - start_s);
  return "SPEAKER " + name + buf;
}

}  // namespace vtool
