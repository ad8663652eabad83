// Names and messages in the machine-readable outputs: any bytes, made valid
// for JSON, XML (the plot) and CSV.
#ifndef VELMORA_TOOL_TEXT_ESCAPE_H
#define VELMORA_TOOL_TEXT_ESCAPE_H

#include <string>

namespace vtool {

// The string with every byte that is not part of a valid UTF-8 sequence
// replaced by U+FFFD.
std::string valid_utf8(const std::string &s);

// Text for a message on the terminal: valid UTF-8 kept; control characters
// and bytes outside UTF-8 shown as \xNN, and the backslash doubled.
std::string printable(const std::string &s);

// A JSON string literal, quotes included: valid UTF-8, control characters
// escaped.
std::string json_string(const std::string &s);

// Text for XML character data and attribute values: valid UTF-8, markup
// characters escaped, control characters (which XML cannot hold) replaced
// by U+FFFD.
std::string xml_text(const std::string &s);

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string csv_field(const std::string &s);

}  // namespace vtool

#endif  // VELMORA_TOOL_TEXT_ESCAPE_H
