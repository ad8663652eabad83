// A small reader for the one document shape the tool writes: members it does
// not need are skipped without being kept, so memory follows the segments.
#include "labels_json.h"

#include <cstdlib>

#include "input_error.h"
#include "text_escape.h"

namespace vtool {
namespace {

// Nesting deeper than this is refused (the tool writes four levels).
constexpr int kMaxDepth = 64;

// Reads by recursive descent with one cursor, pos_: a method that reads a value leaves the cursor
// just after it, and a mismatch throws. The text behind both views and the name belong to the
// caller and must outlive the object.
class JsonLabels {
 public:
  JsonLabels(std::string_view text, const std::string &name)
      : whole_(text), t_(without_bom(text)), name_(name) {}

  // A document without "files" gives no rows and is not an error.
  std::vector<LabelRow> document() {
    expect('{');
    members([&](const std::string &key) {
      if (key == "files") {
        elements([&] { file_entry(); });
      } else {
        skip(1);
      }
    });
    blanks();
    if (pos_ < t_.size()) fail("text after the document");
    return rows_;
  }

 private:
  // Where pos is, as every labels reader numbers lines.
  LabelSite site(std::size_t pos) const {
    // line_at() wants offsets in the whole text, so the length of a skipped byte-order mark is
    // added: position 10 becomes 13.
    return LabelSite(name_, line_at(whole_, pos + (whole_.size() - t_.size())));
  }
  [[noreturn]] void fail(const std::string &problem) const {
    site(pos_).fail(problem + " (expected this tool's --format json output)");
  }
  void blanks() {
    while (pos_ < t_.size() &&
           (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool peek(char c) {
    // Skips blanks but leaves c itself unread; the caller steps over it.
    blanks();
    return pos_ < t_.size() && t_[pos_] == c;
  }
  void expect(char c) {
    if (!peek(c)) fail(std::string("expected '") + c + "'");
    ++pos_;
  }
  // Calls on_member(key) at each member's value.
  template <typename F>
  void members(F on_member) {
    // The caller has already read the opening brace, and on_member must read its value whole.
    // After a comma another key is required, so {"a":1,} is refused.
    if (peek('}')) {
      ++pos_;
      return;
    }
    for (;;) {
      const std::string key = string();
      expect(':');
      on_member(key);
      if (peek(',')) {
        ++pos_;
        continue;
      }
      expect('}');
      return;
    }
  }
  template <typename F>
  void elements(F on_element) {
    // Unlike members(), this reads its own opening bracket.
    expect('[');
    if (peek(']')) {
      ++pos_;
      return;
    }
    for (;;) {
      on_element();
      if (peek(',')) {
        ++pos_;
        continue;
      }
      expect(']');
      return;
    }
  }
  void file_entry() {
    expect('{');
    std::string file;
    std::vector<TimeSpan> spans;
    members([&](const std::string &key) {
      if (key == "file") {
        file = string();
      } else if (key == "segments") {
        elements([&] { spans.push_back(segment()); });
      } else {
        skip(2);
      }
    });
    // Rows are made only now because "segments" may come before "file".
    for (const TimeSpan &s : spans) rows_.push_back({file, s});
  }
  TimeSpan segment() {
    expect('{');
    // -1 marks a missing time; it cannot come from the text, as seconds() refuses negative values.
    double start = -1, end = -1;
    members([&](const std::string &key) {
      if (key == "start") {
        start = seconds("start");
      } else if (key == "end") {
        end = seconds("end");
      } else {
        skip(3);
      }
    });
    if (start < 0 || end < 0) fail("a segment without \"start\" and \"end\"");
    return site(pos_).span(start, end);
  }
  double seconds(const char *what) {
    blanks();
    const std::size_t from = pos_;
    // Only gathers characters a number may use; LabelSite::seconds() judges them. A null gathers
    // none and is refused as an empty field.
    while (pos_ < t_.size() &&
           std::string_view("+-0123456789.eE").find(t_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    return site(from).seconds(std::string(t_.substr(from, pos_ - from)), what);
  }
  std::string string() {
    expect('"');
    std::string s;
    while (pos_ < t_.size() && t_[pos_] != '"') {
      char c = t_[pos_++];
      if (c == '\\') {
        // A lone backslash at the end of the text leads to the unterminated string error below.
        if (pos_ >= t_.size()) break;
        c = t_[pos_++];
        switch (c) {
          case 'n':
            s += '\n';
            break;
          case 't':
            s += '\t';
            break;
          case 'r':
            s += '\r';
            break;
          case 'b':
            s += '\b';
            break;
          case 'f':
            s += '\f';
            break;
          case 'u':
            s += code_point();
            break;
          default:
            // Covers the escaped quote, backslash and slash, which stand for themselves; an
            // unknown escape also just loses its backslash.
            s += c;
            break;
        }
      } else {
        s += c;
      }
    }
    if (pos_ >= t_.size()) fail("unterminated string");
    ++pos_;
    return s;
  }
  // \uXXXX (the tool writes only control characters this way) as UTF-8.
  std::string code_point() {
    if (pos_ + 4 > t_.size()) fail("a short \\u escape");
    const std::string hex(t_.substr(pos_, 4));
    char *endp = nullptr;
    const long v = std::strtol(hex.c_str(), &endp, 16);
    if (*endp != '\0') fail("a bad \\u escape");
    pos_ += 4;
    std::string o;
    // One, two or three bytes by size: 00E9 takes the middle branch, where 0xC0 | 3 gives C3 and
    // 0x80 | 0x29 gives A9.
    if (v < 0x80) {
      o += static_cast<char>(v);
    } else if (v < 0x800) {
      o += static_cast<char>(0xC0 | (v >> 6));
      o += static_cast<char>(0x80 | (v & 0x3F));
    } else {
      o += static_cast<char>(0xE0 | (v >> 12));
      o += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      o += static_cast<char>(0x80 | (v & 0x3F));
    }
    return o;
  }
  // Any value, not kept.
  void skip(int depth) {
    // Callers pass the level they are at and each nested value adds one, so the recursion, and
    // with it the stack, stays bounded.
    if (depth > kMaxDepth) fail("nested too deeply");
    blanks();
    if (pos_ >= t_.size()) fail("unexpected end");
    const char c = t_[pos_];
    if (c == '{') {
      // members() starts after the brace but elements() at the bracket, so only this branch steps
      // forward.
      ++pos_;
      members([&](const std::string &) { skip(depth + 1); });
    } else if (c == '[') {
      elements([&] { skip(depth + 1); });
    } else if (c == '"') {
      string();
    } else {
      const std::size_t from = pos_;
      // A bare token runs to the next separator: "1.5," gives 1.5. Besides the three words,
      // whatever strtod() reads to its end passes.
      while (pos_ < t_.size() &&
             std::string_view(",]} \t\r\n").find(t_[pos_]) == std::string_view::npos) {
        ++pos_;
      }
      const std::string_view token = t_.substr(from, pos_ - from);
      if (token.empty()) fail("a value is missing");
      if (token != "true" && token != "false" && token != "null") {
        const std::string n(token);
        char *endp = nullptr;
        std::strtod(n.c_str(), &endp);
        if (*endp != '\0') {
          pos_ = from;
          fail("'" + printable(n.substr(0, 40)) + "' is not a value");
        }
      }
    }
  }

  std::string_view whole_, t_;
  const std::string &name_;
  std::size_t pos_ = 0;
  std::vector<LabelRow> rows_;
};

}  // namespace

// The reader lives only for this call and the rows own their strings, so nothing returned points
// into text.
std::vector<LabelRow> parse_json_rows(std::string_view text, const std::string &name) {
  return JsonLabels(text, name).document();
}

}  // namespace vtool
