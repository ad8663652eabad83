// The tool's options, each once: its name, the kind and limits of its value,
// its default and its lines of --help, and what it sets in Options. The
// parser (options.cpp) and the --help text (and so the man page, which
// help2man makes from it) are both read from this table.
#ifndef VELMORA_TOOL_OPTION_TABLE_H
#define VELMORA_TOOL_OPTION_TABLE_H

#include <span>
#include <string>
#include <string_view>

#include "cli/options.h"

namespace vtool {

enum class ValueKind {
  kFlag,      // no value
  kInteger,   // a whole number from min to max
  kNumber,    // a finite number from min to max, in unit
  kHangover,  // frames from min to max, or a forcing code (999/voice, -999/silence)
  kChoice,    // one of the words of choices
  kFile,      // a file name, not empty
  kFolder,    // a folder, not empty
  kText,      // any text, checked by the setter
};

// The --help section an option is listed in, in the order of the text.
enum class HelpSection { kOutput, kScoring, kAuto, kPostprocess, kTuning, kDetector, kRaw, kOther };

// A value as the parser has read and checked it.
struct OptionValue {
  const std::string &name;  // as given: "-j" or "--jobs"
  const std::string &text;
  long integer;        // kInteger, kHangover
  double number;       // kNumber
  int choice;          // kChoice: the value beside the word
};

// A word a kChoice option takes and the value it stands for.
struct Choice {
  const char *word;
  int value;
};

struct OptionSpec {
  const char *name = nullptr;        // "--attenuation"
  const char *short_name = nullptr;  // "-j", or nullptr
  const char *alias = nullptr;       // an older name still taken ("--api"), or nullptr
  const char *value_name = nullptr;  // "DB" in the help (kChoice: the words); nullptr for a flag
  ValueKind kind = ValueKind::kFlag;
  // kInteger, kNumber, kHangover: the limits; kText: those of the number it
  // holds (--objective's MAX and MIN), checked by the setter.
  double min = 0, max = 0;
  const char *unit = nullptr;  // after the range in messages, or nullptr
  std::span<const Choice> choices = {};  // kChoice: every word taken, old ones too
  HelpSection section = HelpSection::kOther;
  // The lines of --help: "@MIN@", "@MAX@" and "@DEFAULT@" stand for the
  // row's limits and default.
  const char *help = nullptr;
  // Instead of help: the option whose entry lists this one beside it and
  // describes both.
  const char *help_with = nullptr;
  std::string (*shown_default)() = nullptr;  // the text of @DEFAULT@, or nullptr
  void (*set)(Options &, const OptionValue &) = nullptr;
};

// Every option, in the order of --help.
std::span<const OptionSpec> option_table();

// The option named `name` (long, short or its alias), or nullptr.
const OptionSpec *find_option(std::string_view name);

// The range of a kInteger, kNumber or kHangover option (and --objective's
// number) as the messages give it, numbers as the C layer writes them.
std::string range_text(const OptionSpec &spec);

// A number as every message writes it (velmora_vad_number_text).
std::string number_text(double v);

// A whole-string integer, or a whole-string finite number (not NaN, not
// infinite); UsageError naming the option and its range otherwise.
long parse_integer(const std::string &name, const std::string &value, const std::string &range);
double parse_number(const std::string &name, const std::string &value, const std::string &range);

}  // namespace vtool

#endif  // VELMORA_TOOL_OPTION_TABLE_H
