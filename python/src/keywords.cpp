/*
 * Ties each Python keyword to its option row, silero-vad name, value type and permitted use in one
 * table, and reads keyword arguments by it. parse_options finds the table row for a name, converts
 * the value to a double, checks it against the option row's limits and stores it under the key's
 * index. The error texts and keywords_for_python come from the same table, so a new keyword shows
 * up in them by itself. Wrong names and types raise TypeError, values out of range ValueError.
 * Code here that handles Python objects needs the interpreter lock held.
 */
#include "keywords.h"

#include <cmath>
#include <vector>

namespace vpy {
namespace {

// The list. Ranges, defaults and units come from the option rows named.
constexpr Keyword kKeywords[] = {
    {Key::kMode, "mode", "mode", nullptr, 1, Kind::kInt, kBoth, true},
    {Key::kAuto, "auto", "auto", nullptr, 1, Kind::kBool, kBoth, false},
    {Key::kAttenuation, "attenuation", "attenuation_db", nullptr, 1, Kind::kInt, kBoth, true},
    {Key::kThresholdDb, "threshold_db", "threshold_db", nullptr, 1, Kind::kReal, kBoth, true},
    {Key::kHangover, "hangover", "hangover_frames", nullptr, 1, Kind::kInt, kBoth, true},
    {Key::kInputGain, "input_gain", nullptr, nullptr, 1, Kind::kChoice, kBoth, false},
    {Key::kThreshold, "threshold", "speech_threshold", "threshold", 1, Kind::kReal, kBoth, false},
    {Key::kSpeechModel, "speech_model", "model", nullptr, 1, Kind::kBool, kBoth, true},
    {Key::kBlockMs, "block_ms", "block_ms", nullptr, 1, Kind::kReal, kSegments, false},
    {Key::kMinSpeechMs, "min_speech_ms", "min_speech_ms", "min_speech_duration_ms", 1,
     Kind::kReal, kSegments, false},
    {Key::kMinSilenceMs, "min_silence_ms", "min_silence_ms", "min_silence_duration_ms", 1,
     Kind::kReal, kSegments, false},
    {Key::kPadMs, "pad_ms", "pad_ms", "speech_pad_ms", 1, Kind::kReal, kSegments, false},
    {Key::kMaxSpeechMs, "max_speech_ms", "max_speech_ms", "max_speech_duration_s", 1000,
     Kind::kReal, kSegments, false},
    {Key::kNoWarmup, "no_warmup", nullptr, nullptr, 1, Kind::kBool, kSegments, true},
};
// This checks the number of rows but not their order. keyword() uses the key as an index, so the
// rows must also stand in the order of Key's values, or a key would get another keyword's limits.
static_assert(sizeof kKeywords / sizeof kKeywords[0] == kKeyCount, "one row per key");

// The first name is the default that keywords_for_python reports.
constexpr const char *kInputGains[] = {"handle", "none"};

// The speech model's line until the library's table has a row for it: the
// keyword is then checked against the model's scale (0 to 1) and has no
// effect.
const VelmoraVadOption kSpeechThresholdPending = {
    "speech_threshold", "", 0.0, 1.0, 0.5, 0,
    "the speech model's line (no effect: this build has no speech model)", 0.0, 1.0, nullptr, 0};

// Looks a name up among our names and silero-vad's, and tells by *silero which matched, since that
// decides the scaling. "threshold" is both and counts as ours. When nothing matches, *silero is
// left as the caller set it.
const Keyword *find(const std::string &name, bool *silero) {
  for (const Keyword &k : kKeywords) {
    if (name == k.name) {
      *silero = false;
      return &k;
    }
    if (k.silero && name == k.silero && name != k.name) {
      *silero = true;
      return &k;
    }
  }
  return nullptr;
}

std::string names_of(Use use) {
  std::string s;
  for (const Keyword &k : kKeywords) {
    if ((k.use & use) == 0) continue;
    s += (s.empty() ? "" : ", ") + std::string(k.name);
  }
  std::string silero;
  for (const Keyword &k : kKeywords) {
    // Skips a silero-vad name equal to ours, so that "threshold" is not listed twice.
    if ((k.use & use) == 0 || !k.silero || std::string(k.silero) == k.name) continue;
    silero += (silero.empty() ? "" : ", ") + std::string(k.silero);
  }
  if (!silero.empty()) s += " (or silero-vad's " + silero + ")";
  return s;
}

// The option row of a keyword.
const VelmoraVadOption *row_of(const Keyword &k) {
  // input_gain and no_warmup have no option row; for them the callers skip the range check.
  if (!k.option) return nullptr;
  const VelmoraVadOption *o = option_row(k.option);
  if (!o && k.key == Key::kThreshold) return &kSpeechThresholdPending;
  return o;
}

// Python's bool is a subclass of int, so True would pass for the integer 1 unless it is told apart
// by this test.
bool is_bool(const py::handle &v) { return PyBool_Check(v.ptr()); }

double int_value(const py::handle &v) {
  return py::int_(py::reinterpret_borrow<py::object>(v)).cast<double>();
}

double float_value(const py::handle &v) {
  return py::float_(py::reinterpret_borrow<py::object>(v)).cast<double>();
}

// Converts v by the keyword's kind, strictly: kInt takes 20 but not 20.0 or True, kBool takes only
// True and False (as 1 and 0), and kReal takes 20 or 20.5 but not True or the string "20". The
// error names the keyword as the caller wrote it.
double number_of(const char *given, const py::handle &v, Kind kind) {
  // An int, or a number that is one (numpy's integers), not a bool.
  const bool integer = !is_bool(v) && !PyFloat_Check(v.ptr()) && PyIndex_Check(v.ptr());
  if (kind == Kind::kInt) {
    if (!integer) {
      throw py::type_error(std::string(given) + " must be an int, not " +
                           std::string(py::str(py::type::handle_of(v).attr("__name__"))));
    }
    // Inexact as a double only far beyond every row's range.
    return int_value(v);
  }
  if (kind == Kind::kBool) {
    if (!is_bool(v)) {
      throw py::type_error(std::string(given) + " must be True or False, not " +
                           std::string(py::repr(v)));
    }
    return v.cast<bool>() ? 1 : 0;
  }
  if (integer) return int_value(v);
  // A float, or a number that converts to one (numpy's floats).
  if (is_bool(v) || !PyNumber_Check(v.ptr())) {
    throw py::type_error(std::string(given) + " must be a number, not " +
                         std::string(py::str(py::type::handle_of(v).attr("__name__"))));
  }
  return float_value(v);
}

}  // namespace

const Keyword &keyword(Key key) { return kKeywords[static_cast<size_t>(key)]; }

const VelmoraVadOption *option_row(const char *name) { return velmora_vad_option(name); }

std::string number_text(double v) {
  // The first call, without a buffer, only measures the text; the added 1 is room for the ending
  // NUL. range_text works the same way.
  std::vector<char> buf(velmora_vad_number_text(v, nullptr, 0) + 1);
  velmora_vad_number_text(v, buf.data(), buf.size());
  return buf.data();
}

std::string range_text(const VelmoraVadOption *o) {
  std::vector<char> buf(velmora_vad_option_range_text(o, nullptr, 0) + 1);
  velmora_vad_option_range_text(o, buf.data(), buf.size());
  return buf.data();
}

void out_of_range(const char *name, double value, const VelmoraVadOption *o) {
  const std::string unit = o->unit && *o->unit ? std::string(" ") + o->unit : "";
  throw py::value_error(std::string(name) + " " + number_text(value) + unit +
                        " is out of range (" + range_text(o) + ")");
}

void check_range(Key key, double value) {
  const Keyword &k = keyword(key);
  const VelmoraVadOption *o = row_of(k);
  // Written as a negated "inside" test because comparisons with NaN are false: NaN is refused
  // here, where a test for below or above would let it through.
  if (o && !(value >= o->min && value <= o->max)) out_of_range(k.name, value, o);
}

// The key must have an option row, since the result of row_of is used without a null test. kAuto
// names one, and kThreshold has a stand-by row.
double Options::value_or_default(Key k) const {
  if ((*this)[k]) return *(*this)[k];
  return row_of(keyword(k))->default_value;
}

Options parse_options(const py::kwargs &kwargs, Use use) {
  Options opts;
  std::array<const char *, kKeyCount> given_as{};
  for (const auto &item : kwargs) {
    const std::string name = py::str(item.first);
    bool silero = false;
    const Keyword *k = find(name, &silero);
    if (!k || (k->use & use) == 0) {
      throw py::type_error("unexpected keyword argument '" + name + "': the settings are " +
                           names_of(use));
    }
    const size_t i = static_cast<size_t>(k->key);
    const char *given = silero ? k->silero : k->name;
    // Python already rejects a repeated name, so this catches one setting given under both its
    // names. It comes before the None test, so min_speech_ms=None with min_speech_duration_ms=250
    // is refused too.
    if (given_as[i]) {
      throw py::type_error(std::string(given) + " and " + given_as[i] +
                           " are the same setting: give one");
    }
    given_as[i] = given;
    const py::handle v = item.second;
    // None counts as left out: no value is stored, and the default applies later.
    if (v.is_none()) continue;
    if (k->kind == Kind::kChoice) {
      if (!py::isinstance<py::str>(v)) {
        throw py::type_error(std::string(given) + " must be a str, not " +
                             std::string(py::repr(v)));
      }
      const std::string s = v.cast<std::string>();
      bool known = false;
      for (const char *c : kInputGains) known = known || s == c;
      if (!known) {
        throw py::value_error(std::string(given) + " '" + s + "' is not one of 'handle', 'none'");
      }
      opts.input_gain = s;
      continue;
    }
    double x = number_of(given, v, k->kind);
    const VelmoraVadOption *o = row_of(*k);
    if (silero) {
      // silero-vad's "no limit" for the longest segment is infinity; ours is 0.
      if (k->key == Key::kMaxSpeechMs && x == INFINITY) x = 0;
      // The limits are in our unit, so the value is scaled before the check:
      // max_speech_duration_s=30 becomes 30 * 1000 = 30000. Infinity was turned into 0 above,
      // because scaling would leave it infinite and out of range.
      const double ours = x * k->silero_scale;
      if (o && !(ours >= o->min && ours <= o->max)) {
        // With a scale of 1 both units show the same number. Otherwise the message gives the
        // caller's number and the converted one, so that it can be compared with the range.
        if (k->silero_scale == 1) out_of_range(given, x, o);
        const std::string unit = o->unit && *o->unit ? std::string(" ") + o->unit : "";
        throw py::value_error(std::string(given) + " " + number_text(x) + " (" +
                              number_text(ours) + unit + ") is out of range (" + range_text(o) +
                              ")");
      }
      x = ours;
    } else if (o && !(x >= o->min && x <= o->max)) {
      out_of_range(given, x, o);
    }
    // Stored in our unit whichever name was used, so readers of Options need not know about
    // silero-vad's names.
    opts.value[i] = x;
  }
  return opts;
}

py::tuple keywords_for_python() {
  py::list out;
  for (const Keyword &k : kKeywords) {
    const VelmoraVadOption *o = row_of(k);
    // Stays None for a row marked default_none and for a keyword without an option row. Otherwise
    // the default takes the keyword's Python type, so a kInt default of 20.0 would appear as 20.
    py::object def = py::none();
    if (k.kind == Kind::kChoice) {
      def = py::str(kInputGains[0]);
    } else if (!k.default_none && o) {
      if (k.kind == Kind::kBool) {
        def = py::bool_(o->default_value != 0);
      } else if (k.kind == Kind::kInt) {
        def = py::int_(static_cast<long>(o->default_value));
      } else {
        def = py::float_(o->default_value);
      }
    }
    const char *kind = k.kind == Kind::kInt    ? "int"
                       : k.kind == Kind::kReal ? "float"
                       : k.kind == Kind::kBool ? "bool"
                                               : "str";
    // The reader takes these fields by position, so their order is part of the interface; the last
    // but one is True for keywords that only the segment calls accept.
    out.append(py::make_tuple(k.name, k.option ? py::object(py::str(k.option)) : py::none(),
                              k.silero ? py::object(py::str(k.silero)) : py::none(),
                              k.silero_scale, kind, k.use == kSegments, def));
  }
  return py::tuple(out);
}

}  // namespace vpy
