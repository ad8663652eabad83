// The keyword arguments of the package's detectors and segment functions,
// listed once: each keyword's Python name, the row of the library's option
// table (velmora/options.h) that gives its range, default and unit, and
// silero-vad's name for it where silero-vad has one. Vad, speech_timestamps
// and VADIterator take them as **options; KEYWORDS exposes the list to
// Python (the package's stub file is checked against it).
#ifndef VELMORA_PY_KEYWORDS_H
#define VELMORA_PY_KEYWORDS_H

#include <pybind11/pybind11.h>

#include <array>
#include <optional>
#include <string>

#include "velmora/decisions.h"

namespace vpy {

namespace py = pybind11;

// The keywords, in the order of the list.
enum class Key {
  kMode,          // aggressiveness preset 0..3 over the automatic choice
  kAuto,          // the automatic settings
  kAttenuation,   // dB
  kThresholdDb,   // the detector's threshold, dB
  kHangover,      // frames
  kInputGain,     // "handle" or "none"
  kThreshold,     // the speech model's line (silero-vad's threshold)
  kSpeechModel,   // the speech model on or off
  kBlockMs,       // segment functions only from here
  kMinSpeechMs,
  kMinSilenceMs,
  kPadMs,
  kMaxSpeechMs,
  kNoWarmup,
  kCount
};
constexpr size_t kKeyCount = static_cast<size_t>(Key::kCount);

enum class Kind { kInt, kReal, kBool, kChoice };

// Where a keyword is taken.
enum Use : unsigned { kDetector = 1, kSegments = 2, kBoth = 3 };

struct Keyword {
  Key key;
  const char *name;      // the Python keyword
  const char *option;    // row of velmora/options.h, or nullptr
  const char *silero;    // silero-vad's keyword for it, or nullptr
  double silero_scale;   // silero's value times this is ours (seconds to ms)
  Kind kind;
  Use use;
  bool default_none;     // the default is None (left to the library or the
                         // automatic choice), not the option's default
};

const Keyword &keyword(Key key);

// The options given, checked: each present value is in its row's range.
struct Options {
  std::array<std::optional<double>, kKeyCount> value;
  std::optional<std::string> input_gain;
  const std::optional<double> &operator[](Key k) const { return value[static_cast<size_t>(k)]; }
  std::optional<double> &operator[](Key k) { return value[static_cast<size_t>(k)]; }
  // The value given, or the keyword's default (the option table's).
  double value_or_default(Key k) const;
};

// Reads keyword arguments (ours or silero-vad's names; None is "not given")
// for a call taking use; TypeError (py::type_error) for an unknown keyword,
// one given twice or a value of the wrong type, ValueError for a value out
// of range, with the range from the option table.
Options parse_options(const py::kwargs &kwargs, Use use);

// ValueError when value is outside key's range.
void check_range(Key key, double value);

// The row of velmora/options.h named name; nullptr when the library has no
// such row.
const VelmoraVadOption *option_row(const char *name);

// The library's number and range texts (velmora_vad_number_text,
// velmora_vad_option_range_text).
std::string number_text(double v);
std::string range_text(const VelmoraVadOption *o);

// ValueError: "<name> <value> <unit> is out of range (<range>)".
[[noreturn]] void out_of_range(const char *name, double value, const VelmoraVadOption *o);

// The list for Python: a tuple of (name, option, silero name, scale, kind,
// segment functions only, default), defaults as Python values.
py::tuple keywords_for_python();

}  // namespace vpy

#endif  // VELMORA_PY_KEYWORDS_H
