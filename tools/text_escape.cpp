/*
 * Turns arbitrary bytes into text that each output format can hold. utf8_sequence() decides which
 * bytes form a character; valid_utf8() and printable() walk the string with it, replacing or
 * spelling out the rest. The JSON and XML functions run valid_utf8() first, so they only have to
 * handle ASCII specials and can copy bytes from 0x80 up unchanged. csv_field() only quotes and
 * leaves the bytes as they are.
 */
#include "text_escape.h"

#include <cstdio>

namespace vtool {
namespace {

constexpr const char *kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at s[i], or 0 (shortest forms only, no
// surrogates, at most U+10FFFF).
std::size_t utf8_sequence(const std::string &s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t len = 0;
  // Limits for the second byte, narrowed for four lead bytes: E0 and F0 raise lo against overlong
  // forms, ED lowers hi against surrogates, and F4 lowers it against values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must precede the reads below, which would otherwise pass the end of a cut-off sequence.
  if (i + len > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  }
  return len;
}

}  // namespace

std::string valid_utf8(const std::string &s) {
  std::string o;
  o.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence(s, i);
    if (n == 0) {
      o += kReplacement;
      // Skips one byte only, so a valid character right after a broken sequence survives: E2 82 41
      // gives two replacements and "A".
      ++i;
    } else {
      o.append(s, i, n);
      i += n;
    }
  }
  return o;
}

std::string printable(const std::string &s) {
  std::string o;
  o.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = utf8_sequence(s, i);
    if (n == 0 || c < 0x20 || c == 0x7F || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      o += c == '\\' ? std::string("\\\\") : std::string(buf);
      ++i;
    } else {
      o.append(s, i, n);
      i += n;
    }
  }
  return o;
}

std::string json_string(const std::string &s) {
  std::string o = "\"";
  for (unsigned char c : valid_utf8(s)) {
    switch (c) {
      case '"':
        o += "\\\"";
        break;
      case '\\':
        o += "\\\\";
        break;
      case '\n':
        o += "\\n";
        break;
      case '\r':
        o += "\\r";
        break;
      case '\t':
        o += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          o += buf;
        } else {
          o += static_cast<char>(c);
        }
    }
  }
  return o + "\"";
}

std::string xml_text(const std::string &s) {
  std::string o;
  for (unsigned char c : valid_utf8(s)) {
    switch (c) {
      case '&':
        o += "&amp;";
        break;
      case '<':
        o += "&lt;";
        break;
      case '>':
        o += "&gt;";
        break;
      case '"':
        o += "&quot;";
        break;
      default:
        // Line breaks are replaced as well; of the control characters only the tab passes.
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
          o += kReplacement;
        } else {
          o += static_cast<char>(c);
        }
    }
  }
  return o;
}

std::string csv_field(const std::string &s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string o = "\"";
  for (char c : s) {
    // Doubles inner quotes: a"b becomes "a""b".
    if (c == '"') o += '"';
    o += c;
  }
  return o + "\"";
}

}  // namespace vtool
