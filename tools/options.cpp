// Command-line parsing: long options with a separate or "="-joined value,
// every value checked for range before any file is read.
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "audio_input.h"
#include "labels.h"
#include "text_escape.h"
#include "tool_error.h"
#include "tuning.h"

namespace vtool {
namespace {

// Whole-string integer, or UsageError naming the option and its range.
long parse_long(const std::string &opt, const std::string &value, const std::string &range) {
  // Empty text needs its own test: strtol converts nothing, leaves end at the terminator and
  // returns 0, which would pass the check below as a valid number.
  if (value.empty()) throw UsageError(opt + " needs a value");
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(value.c_str(), &end, 10);
  // end stops at the first character that is not part of the number, so "12x", "1.5" and "0x10"
  // are refused, while "010" is plain ten. ERANGE is the only sign of an overflow, hence errno is
  // cleared before the call.
  if (*end != '\0' || errno == ERANGE) {
    throw UsageError(opt + ": '" + printable(value) + "' is not an integer (" + range + ")");
  }
  return v;
}

// Whole-string finite number (not NaN, not infinite), or UsageError naming
// the option and its range.
double parse_double(const std::string &opt, const std::string &value, const std::string &range) {
  if (value.empty()) throw UsageError(opt + " needs a value");
  errno = 0;
  char *end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  // A value too small for a normal double (1e-320) is a number, near 0.
  const bool overflow = errno == ERANGE && std::fabs(v) > 1.0;
  // strtod reads "inf" and "nan" without setting errno, so the isfinite test has to catch them;
  // 1e999 comes back huge with ERANGE set and counts as overflow.
  if (*end != '\0' || end == value.c_str() || overflow || !std::isfinite(v)) {
    throw UsageError(opt + ": '" + printable(value) + "' is not a number (" + range + ")");
  }
  return v;
}

// Both bounds are inclusive. The comparison is made on the long, before the cast, so a value too
// large for int is refused instead of wrapping into the range; lo and hi must themselves fit an
// int.
int parse_int_in(const std::string &opt, const std::string &value, long lo, long hi) {
  const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
  const long v = parse_long(opt, value, range);
  if (v < lo || v > hi) throw UsageError(opt + " " + value + " is out of range (" + range + ")");
  return static_cast<int>(v);
}

// Returns either a frame count or one of the two force codes. The codes are matched before the
// range check because 999 and -999 lie outside it, and the words "voice" and "silence" are only
// other spellings of them.
int parse_hangover(const std::string &opt, const std::string &value) {
  if (value == "voice") return kHangoverForceVoice;
  if (value == "silence") return kHangoverForceSilence;
  const std::string range =
      "0 to " + std::to_string(kHangoverMaxFrames) + ", or 999/voice, -999/silence";
  const long v = parse_long(opt, value, range);
  if (v == kHangoverForceVoice || v == kHangoverForceSilence) return static_cast<int>(v);
  if (v < 0 || v > kHangoverMaxFrames) {
    throw UsageError(opt + " " + value + " is out of range (" + range + ")");
  }
  return static_cast<int>(v);
}

// The block length in milliseconds must give 1 to kMaxBlockSamples samples
// at every rate the detector may run at, so that no file fails on it.
std::string block_ms_range() {
  // Relies on supported_rates() being in ascending order: the lowest rate decides the shortest
  // block and the highest rate the longest.
  const std::vector<int> rates = supported_rates();
  const int lowest = rates.front(), highest = rates.back();
  char range[160];
  // Blocks are rounded down to whole samples, so the upper limit is where one sample too many
  // would begin, hence the + 1 and "below". With rates from 8000 to 48000 Hz and at most 16383
  // samples this gives 1000 / 8000 = 0.125 ms and 1000 * 16384 / 48000 = 341.333 ms.
  std::snprintf(range, sizeof range, "%g to below %g ms: 1 sample at %d Hz to %d at %d Hz",
                1000.0 / lowest, 1000.0 * (kMaxBlockSamples + 1) / highest, lowest,
                kMaxBlockSamples, highest);
  return range;
}

// Needs o.block_ms set by the caller. Testing the two extreme rates covers those between, as the
// sample count grows with the rate: 0.1 ms is 0.8 samples at 8000 Hz, rounds down to 0 and is
// refused. If --block-bytes came earlier, block_samples_for answers from that instead, and
// parse_options refuses the pair after its loop.
void check_block_ms(const std::string &value, const Options &o) {
  const std::vector<int> rates = supported_rates();
  if (!(*o.block_ms > 0.0) || block_samples_for(o, rates.front()) < 1 ||
      block_samples_for(o, rates.back()) > kMaxBlockSamples) {
    throw UsageError("--block-ms " + value + " is out of range (" + block_ms_range() + ")");
  }
}

// %g drops trailing zeros, so 1000.0 prints as "1000", but it keeps six significant digits: a
// limit of 1000000 would appear as "1e+06".
std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

// A length in bytes fixes the sample count whatever the rate, while one in milliseconds scales
// with it. 640 bytes are 320 samples at every rate; the default of 20 ms is 160 samples at 8000 Hz
// and 320 at 16000 Hz. The parser has made sure that a byte count is even and at least 2.
int block_samples_for(const Options &opts, int rate) {
  if (opts.block_bytes) return *opts.block_bytes / 2;
  return block_samples_at(opts.block_ms.value_or(20.0), rate);
}

// The text is a raw string with @NAME@ fields filled in at the end, so those limits follow the
// constants the parser checks against. Other ranges, such as those of --threshold, --hangover and
// --block-ms, are written out in the string and have to be edited by hand when their constants
// change.
std::string usage_text() {
  std::string text = R"(Usage: velmora-vad [OPTIONS] FILE...
       velmora-vad tune --reference LABELS... | --reference-dir DIR [OPTIONS] FILE...

Runs the Velmora voice activity detector over audio files, block by block as
an audio client does, and prints the voice segments as they are decided.

FILE is any file libsndfile reads (WAV, FLAC, AIFF, OGG, CAF, AU, W64, ...),
a named pipe or a device, or "-" for standard input; the format is detected
from the data. Integer encodings are converted to 16 bits, float data from
its +-1.0 full scale (beyond it clipped, with a warning). A truncated file is
processed as far as it goes, with a warning. The detector runs at
  @RATES@ Hz;
a file at any other rate from @MIN_RATE@ to @MAX_RATE@ Hz is resampled (libsoxr) to
the nearest of them by the difference in Hz, the higher one when halfway
(14000 Hz goes to 16000), and a note says so on stderr. Every file starts
from a freshly configured detector.

Output:
  --format text|csv|json|audacity|rttm
                          text (default): one "START END" line per voice
                          segment, in seconds (with several files, preceded
                          by "FILE: "), then a summary line; csv:
                          file,start_s,end_s rows under one header; json:
                          one document, each file written when it ends;
                          audacity: an Audacity label track
                          (START<TAB>END<TAB>voice); rttm: NIST RTTM
                          SPEAKER lines named after the input
  --frames                per-frame trace instead (text, csv) or in addition
                          (json): frame end time, level and background level
                          in dB (after attenuation and filter), score,
                          threshold, hangover count, decision
  --plot FILE.svg         draw the waveform envelope with the voice segments
                          shaded and the per-frame score against the
                          threshold; with several inputs, FILE-1.svg, ...;
                          with --reference the reference spans beside them
  --from S, --to S        draw only this window of the plot, in seconds (0 to
                          @MAX_SECONDS@)
  --voiced-out FILE.wav   the voiced samples (as the detector is fed them)
                          concatenated; with several inputs FILE-1.wav, ...
  --unvoiced-out FILE.wav the unvoiced samples concatenated
  --split DIR             one WAV per segment: DIR/NAME-0001.wav, ... (NAME-2-0001.wav,
                          ... for the 2nd input when two inputs share a name);
                          refused when DIR already holds such files
  --force                 let --split replace the segment files in DIR
  No output is ever written onto an input, a labels file or another output
  (the same file by any name), and each appears only once complete.

Scoring against reference labels (10 ms frames, each taking the decision of
the block holding its midpoint):
  --reference LABELS      the reference speech of the input: an Audacity
                          label track, RTTM or this tool's CSV or JSON (UTF-8
                          with or without a byte-order mark, any line ends, at
                          most @MAX_LABEL_MB@ MB); give one per input, in order
  --reference-dir DIR     or a folder with NAME.txt, .rttm, .csv, .lab or
                          .json for each input NAME.wav
  --score-from S          leave the first S seconds out of the score (the
                          warm-up), 0 to @MAX_SECONDS@ s
  Prints precision, recall, F1, false alarms (non-speech called voice), false
  alarms farther than 0.3 s from speech, misses and segment counts, per file
  and pooled.

Settings from the input itself:
  --auto                  choose attenuation, threshold, hangover and min
                          silence from the input's level distribution through
                          the detector's filter (noise floor and speech
                          level), those not given, and drop the warm-up's
                          voice; says what it chose on stderr. A file is
                          measured in a pass of its own first; the choice
                          follows the background as it changes (standard
                          input from its start). Voice is let through only
                          with speech cues beyond level (periodicity, click
                          crest, syllable modulation: 15-50 % more time; see
                          docs/decisions.md)
  --no-cues               with --auto: the level gate alone, without the cues
  --attenuation-offset DB, --threshold-offset DB, --hangover-offset MS
                          with --auto: added to what it chooses (as tune
                          prints them), so that settings learned on some
                          recordings carry to others at other levels
  --calibrate S           measure only the first S seconds first (standard
                          input: a lead-in held in memory, then run), 0 to
                          @MAX_SECONDS@ s

Post-processing of the segments, after the detector (off by default, as
silero-vad's get_speech_timestamps):
  --min-silence MS        bridge silences shorter than this
  --min-speech MS         drop segments not longer than this
  --pad MS                widen segments by this on each side (sharing the
                          silence between close ones)
  --no-warmup             no voice for the warm-up's first frames and their
                          hangover
  MS is 0 to @MAX_PP_MS@ ms.

Tuning (velmora-vad tune, needs --reference or --reference-dir): searches
offsets over what --auto chooses for each input (@OFFSETS@), scored with the warm-up's
voice removed as --auto does; the best few are run for real as --auto runs
them, and the best of those printed as one line of options ("options: --auto
..."), with the runners-up and the scores per file.
  --absolute              search absolute settings instead: attenuation 1 to
                          96 dB, every whole threshold from -100 to 100 dB and
                          hangover 0 to 45 frames, printed as options and as
                          the calls a client makes (legacy and instance); --plot
                          draws F1 over attenuation and threshold at the best
                          hangover
  --objective f1|recall-at-fa=MAX|precision-at-recall=MIN
                          best pooled F1 (default), best recall with false
                          alarms at most MAX (0 to 1), or best precision with
                          recall at least MIN
  --runners-up N          settings listed after the best (default 10)
  -j N                    threads for the search

Detector settings (applied after the rate is configured):
  --threshold DB          decision threshold, -100 to 100 dB (default: the
                          rate's, -4 to -10 dB); the detector truncates it
                          toward zero, 0 is honoured
  --hangover FRAMES       frames of voice kept after the score drops, 0 to 998
                          (default 45); 999 or "voice" reports every block as
                          voice, -999 or "silence" every block as no voice
  --attenuation DB        input attenuation, the sensitivity setting, 0 to
                          96 dB (default 36): the input is scaled down by it
                          before the detector's filter, so a lower value
                          makes quiet input count more; 0 is the bypass:
                          every block is voice
  --block-ms MS           block length in milliseconds (default 20), rounded
                          down to whole samples: 0.125 to 341.3 ms (1 sample
                          at 8000 Hz to 16383 samples at 48000 Hz)
  --block-bytes N         block length in bytes of 16-bit mono PCM, even,
                          2 to 32766 (per channel with --api engine)
  --api handle|engine     handle (default): mono blocks through
                          VoiceActivityDetectionExe, as an Android client
                          does; a stereo file is mixed to (L+R)>>1 first.
                          engine: Zorva_VOR, a stereo file's two channels in
                          separate buffers. Both paths are configured the same
                          way and both apply the handle's fixed input gain of
                          1.8 (Q14 29491, wrapping above 18204), so their
                          results compare directly
  --channel N             use only channel N (1 = left); files with more than
                          two channels need it

Raw PCM (no header), as sox's -t raw:
  --raw                   read every input as raw 16-bit little-endian PCM;
                          needs --rate and --channels
  --rate HZ               its sampling rate, @MIN_RATE@ to @MAX_RATE@ Hz (resampled
                          when not one of the detector's rates)
  --channels N            its channel count, 1 to @MAX_CHANNELS@

  -j N, --jobs N          process N files at a time (default: the number of
                          cores); the output is the same, in input order
  -h, --help              this text
  --version               the tool's version

Every run begins with the detector's warm-up: its first 26 frames are
reported as voice, followed by the hangover.

SIGINT ends the run with what was decided so far (an open segment ends at
the last sample read).

Exit status: 0 on success, 2 on bad options or bad input or when output
cannot be written (one line on stderr naming the file and the problem; the
other files are still processed), 130 when interrupted.
)";
  // The limits and the detector's rates, from where they are defined.
  std::string rates;
  const std::vector<int> supported = supported_rates();
  for (std::size_t k = 0; k < supported.size(); ++k) {
    // The separator goes in front of each rate but the first, " or " before the last one: three
    // rates read "8000, 16000 or 48000".
    if (k > 0) rates += k + 1 == supported.size() ? " or " : ", ";
    rates += std::to_string(supported[k]);
  }
  // A default-constructed range, so the help shows the search limits that hold when nobody alters
  // them.
  const OffsetRange g;
  const auto span = [](int lo, int hi, const char *unit) {
    char buf[64];
    // %+d prints the sign of positive numbers too, so that the range reads as a shift and not as a
    // setting: -6 and 6 become "-6 to +6".
    std::snprintf(buf, sizeof buf, "%+d to %+d %s", lo, hi, unit);
    return std::string(buf);
  };
  const std::string offsets = "attenuation " + span(g.attenuation_min, g.attenuation_max, "dB") +
                              ",\nthreshold " + span(g.threshold_min, g.threshold_max, "dB") +
                              ", hangover " + span(g.hangover_min, g.hangover_max, "frames");
  // A new placeholder in the text needs an entry here, otherwise it is printed as it stands. The
  // label limit is kept in bytes, and the shift by 20 turns 64 << 20 back into 64.
  const std::pair<const char *, std::string> fields[] = {
      {"@RATES@", rates},
      {"@MIN_RATE@", std::to_string(kMinResampleRate)},
      {"@MAX_RATE@", std::to_string(kMaxResampleRate)},
      {"@MAX_CHANNELS@", std::to_string(kMaxChannels)},
      {"@MAX_SECONDS@", number_text(kMaxSeconds)},
      {"@MAX_LABEL_MB@", std::to_string(kMaxLabelFileBytes >> 20)},
      {"@MAX_PP_MS@", number_text(kMaxPostprocessMs)},
      {"@OFFSETS@", offsets},
  };
  for (const auto &[name, value] : fields) {
    // Replaces each occurrence, since fields such as @MAX_SECONDS@ appear several times. The
    // search starts again from the beginning after each replacement, so a value must not contain
    // its own placeholder or the loop would not end.
    for (std::size_t at; (at = text.find(name)) != std::string::npos;) {
      text.replace(at, std::strlen(name), value);
    }
  }
  return text;
}

// Works in two phases. The loop takes the arguments in order, checks each value by itself and
// stores it; a repeated option overwrites its earlier value, except --reference, which collects.
// The rules between options come after the loop, when everything is known, so they do not depend
// on the order on the command line. The first problem throws UsageError, and the caller then gets
// no options at all.
Options parse_options(int argc, const char *const *argv) {
  Options o;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // The word is a command only in first place. Anywhere later it is an input, and a file of that
    // name given first can be written as "./tune" or put after "--".
    if (i == 1 && arg == "tune") {
      o.tune = true;
      continue;
    }
    // A lone "-" is standard input and so counts as an input, not as an option. After "--" even
    // names that begin with a dash are taken as files.
    if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
      o.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }
    // Options without a value.
    static const std::pair<const char *, bool Options::*> kFlags[] = {
        {"-h", &Options::help},           {"--help", &Options::help},
        {"--version", &Options::version}, {"--frames", &Options::frames},
        {"--raw", &Options::raw},         {"--auto", &Options::auto_settings},
        {"--force", &Options::force},     {"--no-warmup", &Options::no_warmup},
        {"--absolute", &Options::absolute}, {"--no-cues", &Options::no_cues}};
    bool flag = false;
    // Flags must match as a whole. "--raw=1" therefore finds nothing here, is split at its "="
    // further down and ends as an unknown option.
    for (const auto &[text, member] : kFlags) {
      if (arg == text) {
        o.*member = true;
        flag = true;
      }
    }
    if (flag) continue;
    // -jN as well as -j N.
    if (arg.size() > 2 && arg.rfind("-j", 0) == 0 && arg[2] != '=') {
      // "-j8" arrives here with "8" as its value. "-j" alone and "-j=8" are left to the general
      // code below, and "--jobs" does not match because its second character is a dash.
      o.jobs = parse_int_in("-j", arg.substr(2), 1, kMaxJobs);
      continue;
    }

    // Options with a value: "--opt VALUE" or "--opt=VALUE".
    std::string name = arg;
    std::string value;
    bool joined = false;
    const std::size_t eq = arg.find('=');
    // Only the first "=" splits, so a value may hold more of them: "--objective=recall-at-fa=0.05"
    // gives the value "recall-at-fa=0.05".
    if (eq != std::string::npos && (arg.rfind("--", 0) == 0 || arg.rfind("-j=", 0) == 0)) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      joined = true;
    }
    // Names are looked up before a value is taken, so a misspelt last option is reported as
    // unknown and not as lacking a value. Each name listed here also needs a branch in the chain
    // below or a row in kDurations; with neither it would be accepted and its value dropped
    // without a message.
    static const char *const kValued[] = {"--format",
                                          "--plot",
                                          "--threshold",
                                          "--hangover",
                                          "--attenuation",
                                          "--block-ms",
                                          "--block-bytes",
                                          "--api",
                                          "--channel",
                                          "--rate",
                                          "--channels",
                                          "--jobs",
                                          "-j",
                                          "--reference",
                                          "--reference-dir",
                                          "--score-from",
                                          "--calibrate",
                                          "--min-speech",
                                          "--min-silence",
                                          "--pad",
                                          "--voiced-out",
                                          "--unvoiced-out",
                                          "--split",
                                          "--from",
                                          "--to",
                                          "--objective",
                                          "--runners-up",
                                          "--attenuation-offset",
                                          "--threshold-offset",
                                          "--hangover-offset"};
    bool known = false;
    for (const char *k : kValued) known = known || name == k;
    if (!known) throw UsageError("unknown option '" + arg + "' (see --help)");
    if (!joined) {
      if (i + 1 >= argc) throw UsageError(name + " needs a value");
      // The next argument is taken whatever it looks like, which is what lets "--threshold -5"
      // work. It also means that "--plot --frames" reads "--frames" as the file name, which the
      // extension check then refuses. Advancing i keeps the loop from seeing the value again.
      value = argv[++i];
    }

    if (name == "--format") {
      if (value == "text") {
        o.format = OutputFormat::kText;
      } else if (value == "csv") {
        o.format = OutputFormat::kCsv;
      } else if (value == "json") {
        o.format = OutputFormat::kJson;
      } else if (value == "audacity") {
        o.format = OutputFormat::kAudacity;
      } else if (value == "rttm") {
        o.format = OutputFormat::kRttm;
      } else {
        throw UsageError("--format '" + value + "' is not one of text, csv, json, audacity, rttm");
      }
    } else if (name == "--plot") {
      if (value.empty()) throw UsageError("--plot needs a file name");
      // The length test comes first because size() - 4 would wrap around for a shorter name and
      // make substr throw. Such names get an empty extension and are refused like any other wrong
      // one.
      const std::string ext = value.size() >= 4 ? value.substr(value.size() - 4) : "";
      if (ext != ".svg" && ext != ".SVG") {
        throw UsageError("--plot '" + value + "': the plot is written as SVG, name it FILE.svg");
      }
      o.plot_path = value;
    } else if (name == "--threshold") {
      const std::string range = "-100 to 100 dB";
      const double v = parse_double(name, value, range);
      if (v < kThresholdMinDb || v > kThresholdMaxDb) {
        throw UsageError("--threshold " + value + " is out of range (" + range + ")");
      }
      // Kept with its fraction and held in an optional, so that a given 0 differs from no
      // threshold at all.
      o.threshold_db = v;
    } else if (name == "--hangover") {
      o.hangover_frames = parse_hangover(name, value);
    } else if (name == "--attenuation") {
      o.attenuation_db = parse_int_in(name, value, 0, kAttenuationMaxDb);
    } else if (name == "--block-ms") {
      // Stored before it is checked, because check_block_ms reads the length from o; value is
      // passed along only for the message.
      o.block_ms = parse_double(name, value, block_ms_range());
      check_block_ms(value, o);
    } else if (name == "--block-bytes") {
      const int v = parse_int_in(name, value, 2, kMaxBlockBytes);
      // block_samples_for halves this number, and an odd one would lose half a sample in the
      // division.
      if (v % 2 != 0) throw UsageError("--block-bytes " + value + " is odd (16-bit samples)");
      o.block_bytes = v;
    } else if (name == "--api") {
      if (value == "handle") {
        o.api = Api::kHandle;
      } else if (value == "engine") {
        o.api = Api::kEngine;
      } else {
        throw UsageError("--api '" + value + "' is not one of handle, engine");
      }
    } else if (name == "--channel") {
      o.channel = parse_int_in(name, value, 1, kMaxChannels);
    } else if (name == "--rate") {
      // Bounded here only by what an int holds; whether the rate is usable is judged after the
      // loop. The lower bound of 1 keeps 0 free to mean "not given", and the same goes for
      // --channels.
      o.raw_rate = parse_int_in(name, value, 1, 2147483647);
    } else if (name == "--channels") {
      o.raw_channels = parse_int_in(name, value, 1, kMaxChannels);
    } else if (name == "--jobs" || name == "-j") {
      o.jobs = parse_int_in(name, value, 1, kMaxJobs);
    } else if (name == "--reference") {
      if (value.empty()) throw UsageError("--reference needs a file name");
      o.references.push_back(value);
    } else if (name == "--reference-dir") {
      if (value.empty()) throw UsageError("--reference-dir needs a folder");
      o.reference_dir = value;
    } else if (name == "--voiced-out" || name == "--unvoiced-out" || name == "--split") {
      if (value.empty()) throw UsageError(name + " needs a file name");
      (name == "--voiced-out"     ? o.voiced_out
       : name == "--unvoiced-out" ? o.unvoiced_out
                                  : o.split_dir) = value;
    } else if (name == "--objective") {
      o.objective = value;
    } else if (name == "--runners-up") {
      o.runners_up = parse_int_in(name, value, 0, kMaxRunnersUp);
    } else if (name == "--attenuation-offset") {
      o.attenuation_offset_db =
          parse_int_in(name, value, -VELMORA_VAD_AUTO_ATTENUATION_OFFSET_MAX_DB,
                       VELMORA_VAD_AUTO_ATTENUATION_OFFSET_MAX_DB);
    } else if (name == "--threshold-offset" || name == "--hangover-offset") {
      // The two options differ only in their limit and target, dB for one and milliseconds for the
      // other. The limit is cut to a whole number for the message, so the text states it exactly
      // only while both constants are whole.
      const double max = name == "--threshold-offset" ? VELMORA_VAD_AUTO_THRESHOLD_OFFSET_MAX_DB
                                                      : VELMORA_VAD_AUTO_HANGOVER_OFFSET_MAX_MS;
      const std::string limit = std::to_string(static_cast<long>(max));
      const std::string range = "-" + limit + " to " + limit;
      const double v = parse_double(name, value, range);
      if (v < -max || v > max) {
        throw UsageError(name + " " + value + " is out of range (" + range + ")");
      }
      (name == "--threshold-offset" ? o.threshold_offset_db : o.hangover_offset_ms) = v;
    } else {
      // The remaining options take a duration, within its range.
      struct Duration {
        const char *name;
        double Options::*member;
        double max;
        const char *unit;
      };
      // Each row ties an option to its member, upper limit and unit, so one loop can check and
      // store all of them. A new duration needs a row here and its name in kValued.
      static const Duration kDurations[] = {
          {"--score-from", &Options::score_from, kMaxSeconds, "s"},
          {"--calibrate", &Options::calibrate_s, kMaxSeconds, "s"},
          {"--from", &Options::plot_from, kMaxSeconds, "s"},
          {"--to", &Options::plot_to, kMaxSeconds, "s"},
          {"--min-speech", &Options::min_speech_ms, kMaxPostprocessMs, "ms"},
          {"--min-silence", &Options::min_silence_ms, kMaxPostprocessMs, "ms"},
          {"--pad", &Options::pad_ms, kMaxPostprocessMs, "ms"}};
      for (const Duration &d : kDurations) {
        if (name != d.name) continue;
        const std::string range = "0 to " + number_text(d.max) + " " + d.unit;
        const double v = parse_double(name, value, range);
        // Written as a negated range test, which a NaN would fail as well, although parse_double
        // has already refused that.
        if (!(v >= 0 && v <= d.max)) {
          throw UsageError(name + " " + value + " is out of range (" + range + ")");
        }
        o.*d.member = v;
      }
    }
  }
  if (!o.references.empty() && !o.reference_dir.empty()) {
    throw UsageError("--reference and --reference-dir exclude each other");
  }
  // Labels and inputs are paired by position, the second --reference with the second file, so a
  // differing count would leave no way to tell which belongs to which.
  if (!o.references.empty() && o.references.size() != o.inputs.size()) {
    throw UsageError("--reference given " + std::to_string(o.references.size()) + " times for " +
                     std::to_string(o.inputs.size()) +
                     " inputs: give one labels file per input, in order");
  }
  if (o.tune && o.references.empty() && o.reference_dir.empty()) {
    throw UsageError("tune needs the reference labels: --reference LABELS or --reference-dir DIR");
  }
  if (o.tune && o.auto_settings) throw UsageError("tune and --auto exclude each other");
  // An offset of 0 is the same as none, so "--threshold-offset 0" passes even without --auto.
  const bool offsets =
      o.attenuation_offset_db != 0 || o.threshold_offset_db != 0 || o.hangover_offset_ms != 0;
  // Has to come before the next check: tune and --auto have just been found to exclude each other,
  // so with tune the other message would advise adding an option that tune refuses.
  if (offsets && o.tune) throw UsageError("tune searches the --*-offset options itself");
  if (offsets && !o.auto_settings) {
    throw UsageError(
        "--attenuation-offset, --threshold-offset and --hangover-offset adjust --auto's choice: "
        "add --auto");
  }
  if (o.absolute && !o.tune) throw UsageError("--absolute is an option of tune");
  if (o.tune && !o.absolute && !o.plot_path.empty()) {
    throw UsageError("tune's --plot draws absolute settings: add --absolute");
  }
  if (o.no_cues && !o.auto_settings) throw UsageError("--no-cues applies to --auto");
  // Tests whether the settings were given, not their values, so "--threshold 0" is refused with
  // tune as well. The post-processing durations below are compared with 0 instead, and an explicit
  // 0 passes there.
  if (o.tune && (o.attenuation_db || o.threshold_db || o.hangover_frames)) {
    throw UsageError("tune searches --attenuation, --threshold and --hangover itself");
  }
  if (o.tune && (o.min_speech_ms > 0 || o.min_silence_ms > 0 || o.pad_ms > 0)) {
    throw UsageError(
        "tune scores the detector's own segments: --min-speech, --min-silence and "
        "--pad do not apply (--no-warmup does)");
  }
  const bool label_format = o.format == OutputFormat::kAudacity || o.format == OutputFormat::kRttm;
  if (o.format == OutputFormat::kAudacity && o.inputs.size() > 1) {
    throw UsageError(
        "--format audacity writes one label track: give one input (rttm names "
        "each input)");
  }
  // When both --frames and tune are given, the message names tune.
  if (label_format && (o.frames || o.tune)) {
    throw UsageError(std::string(o.tune ? "tune" : "--frames") +
                     " prints text, csv or json, not --format audacity or rttm");
  }
  // A plot_to of 0 counts as no end given, so --from may stand alone. Equal bounds are refused,
  // since the window would be empty.
  if (o.plot_to > 0 && o.plot_to <= o.plot_from) {
    throw UsageError("--to must be after --from");
  }
  if (o.block_ms && o.block_bytes) {
    throw UsageError("--block-ms and --block-bytes exclude each other");
  }
  if (o.raw && (o.raw_rate == 0 || o.raw_channels == 0)) {
    throw UsageError("--raw needs --rate HZ and --channels N (the input has no header)");
  }
  if (!o.raw && (o.raw_rate != 0 || o.raw_channels != 0)) {
    // Names the option that was actually given, --rate when both were.
    throw UsageError(std::string(o.raw_rate ? "--rate" : "--channels") +
                     " describes raw PCM: add --raw (inputs with a header give their own)");
  }
  // A rate the detector runs at passes without regard to the resampling limits; they apply only to
  // rates that have to be converted.
  if (o.raw && !is_supported_rate(o.raw_rate) &&
      (o.raw_rate < kMinResampleRate || o.raw_rate > kMaxResampleRate)) {
    throw UsageError("--rate " + std::to_string(o.raw_rate) + " is out of range (" +
                     std::to_string(kMinResampleRate) + " to " + std::to_string(kMaxResampleRate) +
                     ")");
  }
  if (o.jobs == 0) {
    // hardware_concurrency() may return 0 when the count is not known, and then one file is run at
    // a time. A machine with more cores than kMaxJobs is held to the limit that -j has.
    const unsigned cores = std::thread::hardware_concurrency();
    o.jobs = cores == 0 ? 1 : static_cast<int>(cores > kMaxJobs ? kMaxJobs : cores);
  }
  // Help and version need no input files, so only the checks below are waived for them. An invalid
  // combination above is still an error, even with --help on the same line.
  if (o.help || o.version) return o;
  if (o.inputs.empty()) throw UsageError("no input files (see --help)");
  int stdin_count = 0;
  // Standard input can be read through only once, so a second "-" would have nothing left to read.
  // A file really called "-" can be given as "./-".
  for (const std::string &in : o.inputs) stdin_count += in == "-" ? 1 : 0;
  if (stdin_count > 1) throw UsageError("standard input '-' given more than once");
  return o;
}

}  // namespace vtool
