// Command-line parsing: long options with a separate or "="-joined value,
// every value checked for range before any file is read. The options, their
// values' kinds and limits are those of the table (option_table.cpp).
#include "cli/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "cli/option_table.h"
#include "cli/tool_error.h"
#include "input/detector_input.h"
#include "text_escape.h"

namespace vtool {
namespace {

// The value of `spec`, checked for its kind and limits.
void set_option(Options &o, const OptionSpec &spec, const std::string &name,
                const std::string &value) {
  // name and text are references to the caller's strings, which may be temporaries, so they are
  // good only until set returns. The three numeric fields start at 0, and each case below fills at
  // most the one that belongs to its kind.
  OptionValue v{.name = name, .text = value, .integer = 0, .number = 0, .choice = 0};
  // The limits of a whole number (whole in the table).
  const long lo = static_cast<long>(spec.min), hi = static_cast<long>(spec.max);
  switch (spec.kind) {
    case ValueKind::kFlag:
    case ValueKind::kText:
      break;
    case ValueKind::kInteger: {
      const std::string range = range_text(spec);
      v.integer = parse_integer(name, value, range);
      // Both limits are themselves allowed.
      if (v.integer < lo || v.integer > hi) {
        throw UsageError(name + " " + value + " is out of range (" + range + ")");
      }
      break;
    }
    case ValueKind::kHangover: {
      const std::string range = range_text(spec);
      // The two words have to be matched before parse_integer, which would refuse them as not
      // being integers.
      if (value == "voice" || value == "silence") {
        v.integer = value == "voice" ? kHangoverForceVoice : kHangoverForceSilence;
        break;
      }
      v.integer = parse_integer(name, value, range);
      // A forcing code may also be written as its number, and is then accepted even where it lies
      // outside min to max.
      const bool forced = v.integer == kHangoverForceVoice || v.integer == kHangoverForceSilence;
      if (!forced && (v.integer < lo || v.integer > hi)) {
        throw UsageError(name + " " + value + " is out of range (" + range + ")");
      }
      break;
    }
    case ValueKind::kNumber: {
      const std::string range = range_text(spec);
      v.number = parse_number(name, value, range);
      // Negated so that a NaN, which fails every comparison, would be refused as well.
      if (!(v.number >= spec.min && v.number <= spec.max)) {
        throw UsageError(name + " " + value + " is out of range (" + range + ")");
      }
      break;
    }
    case ValueKind::kChoice: {
      std::string listed;
      bool found = false;
      for (const Choice &c : spec.choices) {
        // The first matching word decides the value. The loop still runs to the end, because the
        // message for an unknown word lists all the choices.
        if (value == c.word && !found) {
          v.choice = c.value;
          found = true;
        }
        listed += (listed.empty() ? "" : ", ") + std::string(c.word);
      }
      if (!found) throw UsageError(name + " '" + value + "' is not one of " + listed);
      break;
    }
    case ValueKind::kFile:
    case ValueKind::kFolder:
      // An empty value gets this far when it is joined, as in "--opt=", or passed as an empty
      // argument.
      if (value.empty()) {
        throw UsageError(
            name + (spec.kind == ValueKind::kFile ? " needs a file name" : " needs a folder"));
      }
      break;
  }
  // Reached only when the checks above have passed; a kText value arrives here unchecked, and its
  // setter may still refuse it. An option given twice calls its setter twice, in command-line
  // order.
  spec.set(o, v);
}

// The options that only make sense together, or not together.
void check_combination(const Options &o) {
  // These rules run once the whole command line is read, so the order of the options does not
  // matter. The first rule broken supplies the message.
  if (!o.references.empty() && !o.reference_dir.empty()) {
    throw UsageError("--reference and --reference-dir exclude each other");
  }
  if (o.tune && o.references.empty() && o.reference_dir.empty()) {
    throw UsageError("tune needs the reference labels: --reference LABELS or --reference-dir DIR");
  }
  if (o.tune && o.detector.auto_given) throw UsageError("tune and --auto exclude each other");
  if (o.detector.auto_given && o.detector.fixed) {
    throw UsageError("--auto and --fixed exclude each other");
  }
  // An offset counts as used only when it differs from 0, so an explicit offset of 0 passes the
  // rules below.
  const bool offsets = o.detector.attenuation_offset_db != 0 ||
                       o.detector.threshold_offset_db != 0 || o.detector.hangover_offset_ms != 0;
  if (offsets && o.tune) throw UsageError("tune searches the --*-offset options itself");
  if (o.detector.mode && o.tune) throw UsageError("tune searches its own offsets: no --mode");
  if ((offsets || o.detector.mode || o.detector.calibrate_s > 0) && o.detector.fixed) {
    throw UsageError(
        "--attenuation-offset, --threshold-offset, --hangover-offset, --mode and --calibrate "
        "adjust the automatic settings' choice: not with --fixed");
  }
  if (o.absolute && !o.tune) throw UsageError("--absolute is an option of tune");
  if (o.tune && !o.absolute && !o.output.plot_path.empty()) {
    throw UsageError("tune's --plot draws absolute settings: add --absolute");
  }
  if (o.detector.no_model && !o.detector.auto_settings)
    throw UsageError("--no-model applies to the automatic settings: not with --fixed");
  if (o.detector.speech_threshold && (!o.detector.auto_settings || o.detector.no_model))
    throw UsageError("--speech-threshold applies to the automatic settings' speech model: not "
                     "with --fixed or --no-model");
  if (o.tune &&
      (o.detector.attenuation_db || o.detector.threshold_db || o.detector.hangover_frames)) {
    throw UsageError("tune searches --attenuation, --threshold and --hangover itself");
  }
  if (o.tune && (o.segments.min_speech_ms || o.segments.min_silence_ms || o.segments.pad_ms)) {
    throw UsageError(
        "tune scores the detector's own segments: --min-speech, --min-silence and "
        "--pad do not apply (--no-warmup does)");
  }
  const bool label_format =
      o.output.format == OutputFormat::kAudacity || o.output.format == OutputFormat::kRttm;
  if (o.output.format == OutputFormat::kAudacity && o.inputs.size() > 1) {
    throw UsageError(
        "--format audacity writes one label track: give one input (rttm names "
        "each input)");
  }
  if (label_format && (o.output.frames || o.tune)) {
    throw UsageError(std::string(o.tune ? "tune" : "--frames") +
                     " prints text, csv or json, not --format audacity or rttm");
  }
  // The end is compared only when it is above 0. Equal times are refused too: from 5 to 5 would be
  // an empty span.
  if (o.output.plot_to > 0 && o.output.plot_to <= o.output.plot_from) {
    throw UsageError("--to must be after --from");
  }
  if (o.detector.block_ms && o.detector.block_bytes) {
    throw UsageError("--block-ms and --block-bytes exclude each other");
  }
  if (o.input.raw && (o.input.raw_rate == 0 || o.input.raw_channels == 0)) {
    throw UsageError("--raw needs --rate HZ and --channels N (the input has no header)");
  }
  // When both the rate and the channels are set without --raw, the message names only --rate.
  if (!o.input.raw && (o.input.raw_rate != 0 || o.input.raw_channels != 0)) {
    throw UsageError(std::string(o.input.raw_rate ? "--rate" : "--channels") +
                     " describes raw PCM: add --raw (inputs with a header give their own)");
  }
}

}  // namespace

// Checks only the form of the number. The range is text for the message, and the caller compares
// the limits.
long parse_integer(const std::string &name, const std::string &value, const std::string &range) {
  if (value.empty()) throw UsageError(name + " needs a value");
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would look
  // like a failure here.
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(value.c_str(), &end, 10);
  // end points at the first character not consumed: "12x" stops at "x". With no digits at all it
  // stays at the start, which is not '\0' because the empty value was refused above.
  if (*end != '\0' || errno == ERANGE) {
    throw UsageError(name + ": '" + printable(value) + "' is not an integer (" + range + ")");
  }
  return v;
}

double parse_number(const std::string &name, const std::string &value, const std::string &range) {
  if (value.empty()) throw UsageError(name + " needs a value");
  errno = 0;
  char *end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  // A value too small for a normal double (1e-320) is a number, near 0.
  const bool overflow = errno == ERANGE && std::fabs(v) > 1.0;
  // strtod accepts the words "inf" and "nan" without an error, so isfinite has to refuse them.
  // "1e999" is caught as overflow.
  if (*end != '\0' || end == value.c_str() || overflow || !std::isfinite(v)) {
    throw UsageError(name + ": '" + printable(value) + "' is not a number (" + range + ")");
  }
  return v;
}

Options parse_options(int argc, const char *const *argv) {
  Options o;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The word is a command only as the first argument; anywhere later, "tune" is an input file
    // name.
    if (i == 1 && arg == "tune") {
      o.tune = true;
    } else if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
      o.inputs.push_back(arg);
    } else if (arg == "--") {
      // From here on arguments starting with "-" are inputs too, though a plain "-" still means
      // standard input.
      only_files = true;
    } else if (const OptionSpec *spec = find_option(arg)) {
      // "--opt" or "--opt VALUE".
      if (spec->kind != ValueKind::kFlag && i + 1 >= argc) throw UsageError(arg + " needs a value");
      // The next argument is taken as the value whatever it looks like, so a negative number such
      // as "-3" needs no "=". The index moves on only for options that take a value.
      set_option(o, *spec, arg, spec->kind == ValueKind::kFlag ? std::string() : argv[++i]);
    } else {
      // "--opt=VALUE", "-j=N" or "-jN".
      const std::size_t eq = arg.find('=');
      const bool is_long = arg.rfind("--", 0) == 0;
      std::string name = eq == std::string::npos ? arg : arg.substr(0, eq);
      std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
      // A short name is two characters, so "=" separates the value only at index 2. "-j=4" keeps
      // name "-j" and value "4" from the split above, while "-j4" has no "=" and is cut here into
      // the same pair.
      if (!is_long && eq != 2) {
        name = arg.substr(0, 2);
        value = arg.substr(2);
      }
      spec = find_option(name);
      // A flag takes no joined value, so "--help=1" ends here, and short flags cannot be run
      // together.
      if (!spec || spec->kind == ValueKind::kFlag || (is_long && eq == std::string::npos)) {
        throw UsageError("unknown option '" + arg + "' (see --help)");
      }
      set_option(o, *spec, name, value);
    }
  }
  check_combination(o);
  // hardware_concurrency may return 0 when the count is unknown, which gives one job. A large
  // count is capped: 300 cores give 256 jobs.
  if (o.jobs == 0) {
    const unsigned cores = std::thread::hardware_concurrency();
    o.jobs = cores == 0 ? 1 : static_cast<int>(cores > kMaxJobs ? kMaxJobs : cores);
  }
  // Help and version need no inputs, so they return before the input checks, but after the value
  // and combination checks.
  if (o.help || o.version) return o;
  if (o.inputs.empty()) throw UsageError("no input files (see --help)");
  int stdin_count = 0;
  // Standard input can be read through only once, so "-" may appear a single time among the
  // inputs.
  for (const std::string &in : o.inputs) stdin_count += in == "-" ? 1 : 0;
  if (stdin_count > 1) throw UsageError("standard input '-' given more than once");
  return o;
}

}  // namespace vtool
