// The option table and the --help text made from it.
#include "cli/option_table.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "cli/tool_error.h"
#include "input/detector_input.h"
#include "input/search_input.h"
#include "labels.h"
#include "tuning.h"
#include "velmora/options.h"

namespace vtool {

// Formats through the library's own function, so that limits and defaults read the same in the
// help and in error messages. The buffer is copied into the returned string before it goes out of
// scope.
std::string number_text(double v) {
  char buf[64];
  velmora_vad_number_text(v, buf, sizeof buf);
  return buf;
}

namespace {

// A row of the C layer's option table: what the setting means, its range
// and its default, for every front end alike.
const VelmoraVadOption &c_option(const char *name) {
  // The names are literals in this file, so a missing row is a mistake in the program and not in
  // the user's input. The limits in kOptions are looked up while that table is built, before main
  // runs, where an exception would find no handler.
  const VelmoraVadOption *o = velmora_vad_option(name);
  if (o == nullptr) std::abort();  // a row the library has always had
  return *o;
}
// A row of kOptions that takes its limits from here follows a change of the library's range
// without an edit in this file.
double tool_min(const char *name) { return c_option(name).tool_min; }
double tool_max(const char *name) { return c_option(name).tool_max; }
// For defaults that the C table holds as a number. A default that has to be asked of a detector
// comes from library_default instead.
std::string c_default(const char *name) { return number_text(c_option(name).default_value); }

// A setting of a new detector (at any rate): the library's defaults.
std::string library_default(int (*get)(const VelmoraVad *)) {
  // A detector is made just to be asked, and VadPtr releases it on return. The getter is a
  // parameter so that hangover and attenuation share this code; the threshold has no place here,
  // because its default depends on the rate.
  const VadPtr fresh(velmora_vad_new(velmora_vad_supported_rate(0)));
  // The rate comes from the library's own list, so a null is reported as a lack of memory and not
  // as a bad rate.
  if (!fresh) throw std::bad_alloc();
  return std::to_string(get(fresh.get()));
}

// The block length must also give 1 to kMaxBlockSamples whole samples at
// every rate the detector may run at, so that no file fails on it.
void set_block_ms(Options &o, const OptionValue &v) {
  // Stored before the check, because block_samples_for reads the length from the detector options.
  // When the check throws, the refused value is left in o, so a caller must not go on with it.
  o.detector.block_ms = v.number;
  const std::vector<int> rates = supported_rates();
  // The lowest rate gives the fewest samples and the highest the most, so testing these two covers
  // the rates between them; this needs supported_rates() in ascending order. With a lowest rate of
  // 8000 Hz, for example, 0.1 ms would be 0.8 samples, which rounds down to 0 and is refused.
  if (block_samples_for(o.detector, rates.front()) < 1 ||
      block_samples_for(o.detector, rates.back()) > kMaxBlockSamples) {
    // The lookup cannot give null, as the name is a row of kOptions. The message states the range
    // in milliseconds from that row, not the sample limits that were tested.
    throw UsageError(std::string(v.name) + " " + v.text + " is out of range (" +
                     range_text(*find_option("--block-ms")) + ")");
  }
}

// --objective's number: MAX (false alarms) or MIN (recall), 0 to 1.
void set_objective(Options &o, const OptionValue &v) {
  // Only a text with an '=' has a number to check; "f1" has none and goes straight through. In
  // "recall-at-fa=0.05" the '=' is at index 12 and "0.05" is parsed. The word before the '=' is
  // not checked in this function.
  const std::size_t eq = v.text.find('=');
  if (eq != std::string::npos) {
    const OptionSpec &spec = *find_option("--objective");
    const std::string range = range_text(spec);
    const double x = parse_number(v.name, v.text.substr(eq + 1), range);
    // A negated range test also refuses a NaN, for which both comparisons are false. The ends
    // belong to the range, so 0 and 1 pass.
    if (!(x >= spec.min && x <= spec.max)) {
      throw UsageError(std::string(v.name) + " " + v.text + " is out of range (" + range + ")");
    }
  }
  // The whole text is kept, not just the number, since the word before the '=' says which
  // objective is meant.
  o.objective = v.text;
}

// Only the last four characters count, and a shorter name gives an empty string, which is refused.
// "plot.svg" and "PLOT.SVG" pass, while "plot.Svg" does not.
void set_plot(Options &o, const OptionValue &v) {
  const std::string ext = v.text.size() >= 4 ? v.text.substr(v.text.size() - 4) : "";
  if (ext != ".svg" && ext != ".SVG") {
    throw UsageError("--plot '" + v.text + "': the plot is written as SVG, name it FILE.svg");
  }
  o.output.plot_path = v.text;
}

void set_block_bytes(Options &o, const OptionValue &v) {
  // A sample takes two bytes, so an odd length would cut one in half: 321 bytes would be 160.5
  // samples. The limits stand in the option's row; this setter adds only the evenness, which a
  // range cannot express.
  if (v.integer % 2 != 0) throw UsageError("--block-bytes " + v.text + " is odd (16-bit samples)");
  // Neither this setter nor set_block_ms touches the other's field, so a command line with both
  // options leaves both values in place.
  o.detector.block_bytes = static_cast<int>(v.integer);
}

using enum ValueKind;
using enum HelpSection;

// Choice carries its value as an int, so that one row type can serve different enums. The setter
// of a kChoice option casts back to the enum its list was built from; an option paired with the
// wrong list would still compile and would select a wrong value.
constexpr Choice kFormats[] = {{"text", static_cast<int>(OutputFormat::kText)},
                               {"csv", static_cast<int>(OutputFormat::kCsv)},
                               {"json", static_cast<int>(OutputFormat::kJson)},
                               {"audacity", static_cast<int>(OutputFormat::kAudacity)},
                               {"rttm", static_cast<int>(OutputFormat::kRttm)}};
// "handle" and "engine": the older words of --api.
constexpr Choice kStereo[] = {{"mix", static_cast<int>(DetectorPath::kHandle)},
                              {"apart", static_cast<int>(DetectorPath::kEngine)},
                              {"handle", static_cast<int>(DetectorPath::kHandle)},
                              {"engine", static_cast<int>(DetectorPath::kEngine)}};

// Built when the tool starts: the limits and defaults come from the C
// layer's table.
const OptionSpec kOptions[] = {
    // Output.
    {.name = "--format",
     .value_name = "text|csv|json|audacity|rttm",
     .kind = kChoice,
     .choices = kFormats,
     .section = kOutput,
     .help = "text (default): one \"START END\" line per voice\n"
             "segment, in seconds (with several files, preceded\n"
             "by \"FILE: \"), then a summary line; csv:\n"
             "file,start_s,end_s rows under one header; json:\n"
             "one document, each file written when it ends;\n"
             "audacity: an Audacity label track\n"
             "(START<TAB>END<TAB>voice); rttm: NIST RTTM\n"
             "SPEAKER lines named after the input",
     .set =
         [](Options &o, const OptionValue &v) {
           // The int was made from an OutputFormat in kFormats, so the cast restores the same
           // enumerator.
           o.output.format = static_cast<OutputFormat>(v.choice);
         }},
    {.name = "--frames",
     .kind = kFlag,
     .section = kOutput,
     .help = "per-frame trace instead (text, csv) or in addition\n"
             "(json): frame end time, level and background level\n"
             "in dB (after attenuation and filter), score,\n"
             "threshold, hangover count, decision",
     .set = [](Options &o, const OptionValue &) { o.output.frames = true; }},
    {.name = "--plot",
     .value_name = "FILE.svg",
     .kind = kFile,
     .section = kOutput,
     .help = "draw the waveform envelope with the voice segments\n"
             "shaded and the per-frame score against the\n"
             "threshold; with several inputs, FILE-1.svg, ...;\n"
             "with --reference the reference spans beside them",
     .set = set_plot},
    {.name = "--from",
     .value_name = "S",
     .kind = kNumber,
     .min = 0,
     .max = kMaxSeconds,
     .unit = "s",
     .section = kOutput,
     .help = "draw only this window of the plot, in seconds (@MIN@ to\n"
             "@MAX@)",
     .set = [](Options &o, const OptionValue &v) { o.output.plot_from = v.number; }},
    {.name = "--to",
     .value_name = "S",
     .kind = kNumber,
     .min = 0,
     .max = kMaxSeconds,
     .unit = "s",
     .section = kOutput,
     .help_with = "--from",
     .set = [](Options &o, const OptionValue &v) { o.output.plot_to = v.number; }},
    {.name = "--voiced-out",
     .value_name = "FILE.wav",
     .kind = kFile,
     .section = kOutput,
     .help = "the voiced samples (as the detector is fed them)\n"
             "concatenated; with several inputs FILE-1.wav, ...",
     .set = [](Options &o, const OptionValue &v) { o.output.voiced_out = v.text; }},
    {.name = "--unvoiced-out",
     .value_name = "FILE.wav",
     .kind = kFile,
     .section = kOutput,
     .help = "the unvoiced samples concatenated",
     .set = [](Options &o, const OptionValue &v) { o.output.unvoiced_out = v.text; }},
    {.name = "--split",
     .value_name = "DIR",
     .kind = kFile,
     .section = kOutput,
     .help = "one WAV per segment: DIR/NAME-0001.wav, ... (NAME-2-0001.wav,\n"
             "... for the 2nd input when two inputs share a name),\n"
             "DIR made when missing; refused when DIR already holds\n"
             "such files. These audio outputs keep the input's\n"
             "channels",
     .set = [](Options &o, const OptionValue &v) { o.output.split_dir = v.text; }},
    {.name = "--force",
     .kind = kFlag,
     .section = kOutput,
     .help = "let --split replace the segment files in DIR: the\n"
             "input's earlier ones beyond this run's are removed",
     .set = [](Options &o, const OptionValue &) { o.output.force = true; }},

    // Scoring.
    {.name = "--reference",
     .value_name = "LABELS",
     .kind = kFile,
     .section = kScoring,
     .help = "the reference speech of the input: an Audacity\n"
             "label track, RTTM or this tool's CSV or JSON (UTF-8\n"
             "with or without a byte-order mark, any line ends, at\n"
             "most @MAX_LABEL_MB@ MB). Labels naming their recordings\n"
             "(CSV, JSON, RTTM) go to the inputs of those names,\n"
             "in any order; others one per input, in order",
     .set = [](Options &o, const OptionValue &v) { o.references.push_back(v.text); }},
    {.name = "--reference-dir",
     .value_name = "DIR",
     .kind = kFolder,
     .section = kScoring,
     .help = "or a folder with NAME.txt, .rttm, .csv, .lab or\n"
             ".json for each input NAME.wav",
     .set = [](Options &o, const OptionValue &v) { o.reference_dir = v.text; }},
    {.name = "--score-from",
     .value_name = "S",
     .kind = kNumber,
     .min = 0,
     .max = kMaxSeconds,
     .unit = "s",
     .section = kScoring,
     .help = "leave the first S seconds out of the score (the\n"
             "warm-up), @MIN@ to @MAX@ s",
     .set = [](Options &o, const OptionValue &v) { o.score_from = v.number; }},

    // Settings from the input.
    {.name = "--auto",
     .kind = kFlag,
     .section = kAuto,
     .help = "the default: choose attenuation, threshold and\n"
             "hangover from the input's level distribution through\n"
             "the detector's filter (noise floor and speech\n"
             "level), those not given, and drop the warm-up's\n"
             "voice; given, it says what it chose on stderr. A file\n"
             "is measured in a pass of its own first; the choice\n"
             "follows the background as it changes (standard\n"
             "input from its start). Voice is let through only\n"
             "where the speech model's probability reaches\n"
             "--speech-threshold (docs/model.md)",
     .set =
         [](Options &o, const OptionValue &) {
           // Two flags, because the automatic settings are the default: auto_settings says that
           // they apply, auto_given that the option was typed, which is when the choice is
           // reported on stderr.
           o.detector.auto_settings = true;
           o.detector.auto_given = true;
         }},
    {.name = "--fixed",
     .kind = kFlag,
     .section = kAuto,
     .help = "the device's fixed settings instead (attenuation\n"
             "@DEFAULT_ATTENUATION@ dB, the rate's threshold, hangover @DEFAULT_HANGOVER@ frames, the\n"
             "warm-up's voice kept) and no segment rules but those\n"
             "given: the decisions of the device itself",
     .set =
         [](Options &o, const OptionValue &) {
           // auto_given is left alone here, and --auto leaves fixed alone, so a command line with
           // both options ends with both marks set, in either order. auto_settings itself follows
           // the setter that ran last.
           o.detector.auto_settings = false;
           o.detector.fixed = true;
         }},
    {.name = "--mode",
     .value_name = "N",
     .kind = kInteger,
     .min = VELMORA_VAD_MODE_MIN,
     .max = VELMORA_VAD_MODE_MAX,
     .section = kAuto,
     .help = "aggressiveness over the automatic choice, as\n"
             "py-webrtcvad's modes: @MIN@ (most voice) to @MAX@ (least)",
     .set = [](Options &o, const OptionValue &v) { o.detector.mode = static_cast<int>(v.integer); }},
    {.name = "--no-model",
     .kind = kFlag,
     .section = kAuto,
     .help = "the automatic settings' level gate alone, without\n"
             "the speech model (docs/model.md)",
     .set = [](Options &o, const OptionValue &) { o.detector.no_model = true; }},
    {.name = "--speech-threshold",
     .value_name = "P",
     .kind = kNumber,
     .min = VELMORA_VAD_SPEECH_THRESHOLD_MIN,
     .max = VELMORA_VAD_SPEECH_THRESHOLD_MAX,
     .section = kAuto,
     .help = "the speech model's probability line,\n"
             "@MIN@ to @MAX@ (default 0.5, like silero-vad's\n"
             "threshold): higher is stricter, fewer false alarms\n"
             "on music and noise, more speech missed",
     .set = [](Options &o, const OptionValue &v) { o.detector.speech_threshold = v.number; }},
    {.name = "--attenuation-offset",
     .value_name = "DB",
     .kind = kInteger,
     .min = tool_min("attenuation_offset_db"),
     .max = tool_max("attenuation_offset_db"),
     .unit = "dB",
     .section = kAuto,
     .help = "added to what the automatic settings choose (as tune\n"
             "prints them), so that settings learned on some\n"
             "recordings carry to others at other levels",
     .set =
         [](Options &o, const OptionValue &v) {
           // Whole dB only, unlike --threshold-offset and --hangover-offset, which keep a
           // fraction.
           o.detector.attenuation_offset_db = static_cast<int>(v.integer);
         }},
    {.name = "--threshold-offset",
     .value_name = "DB",
     .kind = kNumber,
     .min = tool_min("threshold_offset_db"),
     .max = tool_max("threshold_offset_db"),
     .unit = "dB",
     .section = kAuto,
     .help_with = "--attenuation-offset",
     .set = [](Options &o, const OptionValue &v) { o.detector.threshold_offset_db = v.number; }},
    {.name = "--hangover-offset",
     .value_name = "MS",
     .kind = kNumber,
     .min = tool_min("hangover_offset_ms"),
     .max = tool_max("hangover_offset_ms"),
     .unit = "ms",
     .section = kAuto,
     .help_with = "--attenuation-offset",
     .set = [](Options &o, const OptionValue &v) { o.detector.hangover_offset_ms = v.number; }},
    {.name = "--calibrate",
     .value_name = "S",
     .kind = kNumber,
     .min = 0,
     .max = kMaxSeconds,
     .unit = "s",
     .section = kAuto,
     .help = "measure only the first S seconds first (standard\n"
             "input: a lead-in held in memory, at most @MAX_LEAD_IN_MB@ MB,\n"
             "then run), @MIN@ to @MAX@ s",
     .set = [](Options &o, const OptionValue &v) { o.detector.calibrate_s = v.number; }},

    // Post-processing.
    {.name = "--min-silence",
     .value_name = "MS",
     .kind = kNumber,
     .min = tool_min("min_silence_ms"),
     .max = tool_max("min_silence_ms"),
     .unit = "ms",
     .section = kPostprocess,
     .help = "bridge silences shorter than this (default @DEFAULT@)",
     .shown_default = [] { return c_default("min_silence_ms"); },
     .set = [](Options &o, const OptionValue &v) { o.segments.min_silence_ms = v.number; }},
    {.name = "--min-speech",
     .value_name = "MS",
     .kind = kNumber,
     .min = tool_min("min_speech_ms"),
     .max = tool_max("min_speech_ms"),
     .unit = "ms",
     .section = kPostprocess,
     .help = "drop segments not longer than this (default @DEFAULT@)",
     .shown_default = [] { return c_default("min_speech_ms"); },
     .set = [](Options &o, const OptionValue &v) { o.segments.min_speech_ms = v.number; }},
    {.name = "--pad",
     .value_name = "MS",
     .kind = kNumber,
     .min = tool_min("pad_ms"),
     .max = tool_max("pad_ms"),
     .unit = "ms",
     .section = kPostprocess,
     .help = "widen segments by this on each side (sharing the\n"
             "silence between close ones; default @DEFAULT@)",
     .shown_default = [] { return c_default("pad_ms"); },
     .set = [](Options &o, const OptionValue &v) { o.segments.pad_ms = v.number; }},
    {.name = "--max-speech",
     .value_name = "MS",
     .kind = kNumber,
     .min = tool_min("max_speech_ms"),
     .max = tool_max("max_speech_ms"),
     .unit = "ms",
     .section = kPostprocess,
     .help = "split segments longer than this, at the longest\n"
             "silence inside or else at the limit (silero-vad's\n"
             "max_speech_duration_s; 0, the default: no limit)",
     .set = [](Options &o, const OptionValue &v) { o.segments.max_speech_ms = v.number; }},
    {.name = "--no-warmup",
     .kind = kFlag,
     .section = kPostprocess,
     .help = "no voice for the warm-up's first frames and their\n"
             "hangover",
     .set = [](Options &o, const OptionValue &) { o.segments.no_warmup = true; }},

    // Tuning.
    {.name = "--absolute",
     .kind = kFlag,
     .section = kTuning,
     .help = "search absolute settings instead: attenuation 1 to\n"
             "@MAX_ATTENUATION@ dB, every whole threshold from @MIN_THRESHOLD@ to "
             "@MAX_THRESHOLD@ dB and\n"
             "hangover 0 to @DEFAULT_HANGOVER@ frames, printed as options and as\n"
             "the calls a client makes (legacy and instance); --plot\n"
             "draws F1 over attenuation and threshold at the best\n"
             "hangover",
     .set = [](Options &o, const OptionValue &) { o.absolute = true; }},
    {.name = "--objective",
     .value_name = "f1|recall-at-fa=MAX|precision-at-recall=MIN",
     .kind = kText,
     .min = 0,
     .max = 1,
     .section = kTuning,
     .help = "best pooled F1 (default), best recall with false\n"
             "alarms at most MAX (@MIN@ to @MAX@), or best precision with\n"
             "recall at least MIN",
     .set = set_objective},
    {.name = "--runners-up",
     .value_name = "N",
     .kind = kInteger,
     .min = 0,
     .max = kMaxRunnersUp,
     .section = kTuning,
     .help = "settings listed after the best (default @DEFAULT@)",
     .shown_default = [] { return std::to_string(Options{}.runners_up); },
     .set = [](Options &o, const OptionValue &v) { o.runners_up = static_cast<int>(v.integer); }},

    // Detector settings.
    {.name = "--threshold",
     .value_name = "DB",
     .kind = kNumber,
     .min = tool_min("threshold_db"),
     .max = tool_max("threshold_db"),
     .unit = "dB",
     .section = kDetector,
     .help = "decision threshold, @MIN@ to @MAX@ dB (default: the\n"
             "rate's, @RATE_THRESHOLDS@ dB); the detector truncates it\n"
             "toward zero, 0 is honoured",
     .set = [](Options &o, const OptionValue &v) { o.detector.threshold_db = v.number; }},
    {.name = "--hangover",
     .value_name = "FRAMES",
     .kind = kHangover,
     .min = tool_min("hangover_frames"),
     .max = tool_max("hangover_frames"),
     .section = kDetector,
     .help = "frames of voice kept after the score drops, @MIN@ to @MAX@\n"
             "(default @DEFAULT@); @FORCE_VOICE@ or \"voice\" reports every block as\n"
             "voice, @FORCE_SILENCE@ or \"silence\" every block as no voice",
     .shown_default = [] { return library_default(velmora_vad_hangover); },
     .set = [](Options &o,
               const OptionValue &v) { o.detector.hangover_frames = static_cast<int>(v.integer); }},
    {.name = "--attenuation",
     .value_name = "DB",
     .kind = kInteger,
     .min = tool_min("attenuation_db"),
     .max = tool_max("attenuation_db"),
     .unit = "dB",
     .section = kDetector,
     .help = "input attenuation, the sensitivity setting, @MIN@ to\n"
             "@MAX@ dB (default @DEFAULT@): the input is scaled down by it\n"
             "before the detector's filter, so a lower value\n"
             "makes quiet input count more; 0 is the bypass:\n"
             "every block is voice",
     .shown_default = [] { return library_default(velmora_vad_attenuation); },
     .set = [](Options &o,
               const OptionValue &v) { o.detector.attenuation_db = static_cast<int>(v.integer); }},
    {.name = "--block-ms",
     .value_name = "MS",
     .kind = kNumber,
     .min = tool_min("block_ms"),
     .max = tool_max("block_ms"),
     .unit = "ms",
     .section = kDetector,
     .help = "block length in milliseconds (default @DEFAULT@), rounded\n"
             "down to whole samples: @MIN@ to @MAX@ ms (1 sample\n"
             "at @LOWEST_RATE@ Hz to @MAX_BLOCK_SAMPLES@ samples at @HIGHEST_RATE@ Hz)",
     .shown_default = [] { return c_default("block_ms"); },
     .set = set_block_ms},
    {.name = "--block-bytes",
     .value_name = "N",
     .kind = kInteger,
     .min = 2,
     .max = kMaxBlockBytes,
     .section = kDetector,
     .help = "block length in bytes of 16-bit mono PCM, even,\n"
             "@MIN@ to @MAX@ (per channel with --stereo apart)",
     .set = set_block_bytes},
    {.name = "--stereo",
     .alias = "--api",
     .value_name = "mix|apart",
     .kind = kChoice,
     .choices = kStereo,
     .section = kDetector,
     .help = "how a stereo input is decided: mix (default) mixes\n"
             "it to (L+R)>>1 first, as an Android client feeds the\n"
             "handle; apart gives the detector its two channels in\n"
             "separate buffers, as the engine takes them. Either\n"
             "way the same settings and input gain apply (the old\n"
             "--api handle|engine is the same option)",
     .set =
         [](Options &o, const OptionValue &v) {
           // The older words share the values of the newer ones in kStereo: "handle" stores the
           // same as "mix", and "engine" the same as "apart". Later code cannot tell from this
           // field which word was typed.
           o.detector.detector_path = static_cast<DetectorPath>(v.choice);
         }},
    {.name = "--channel",
     .value_name = "N",
     .kind = kInteger,
     .min = 1,
     .max = kMaxChannels,
     .section = kDetector,
     .help = "use only channel N (1 = left); files with more than\n"
             "two channels need it",
     .set = [](Options &o,
               const OptionValue &v) { o.input.channel = static_cast<int>(v.integer); }},

    // Raw PCM.
    {.name = "--raw",
     .kind = kFlag,
     .section = kRaw,
     .help = "read every input as raw 16-bit little-endian PCM;\n"
             "needs --rate and --channels",
     .set = [](Options &o, const OptionValue &) { o.input.raw = true; }},
    {.name = "--rate",
     .value_name = "HZ",
     .kind = kInteger,
     .min = tool_min("rate_hz"),
     .max = tool_max("rate_hz"),
     .unit = "Hz",
     .section = kRaw,
     .help = "its sampling rate, @MIN@ to @MAX@ Hz (resampled\n"
             "when not one of the detector's rates)",
     .set = [](Options &o,
               const OptionValue &v) { o.input.raw_rate = static_cast<int>(v.integer); }},
    {.name = "--channels",
     .value_name = "N",
     .kind = kInteger,
     .min = 1,
     .max = kMaxChannels,
     .section = kRaw,
     .help = "its channel count, @MIN@ to @MAX@",
     .set = [](Options &o,
               const OptionValue &v) { o.input.raw_channels = static_cast<int>(v.integer); }},

    // The rest.
    {.name = "--jobs",
     .short_name = "-j",
     .value_name = "N",
     .kind = kInteger,
     .min = 1,
     .max = kMaxJobs,
     .section = kOther,
     .help = "process N files at a time (default: the number of\n"
             "cores); the output is the same, in input order",
     .set = [](Options &o, const OptionValue &v) { o.jobs = static_cast<int>(v.integer); }},
    {.name = "--help",
     .short_name = "-h",
     .kind = kFlag,
     .section = kOther,
     .help = "this text",
     .set = [](Options &o, const OptionValue &) { o.help = true; }},
    {.name = "--version",
     .kind = kFlag,
     .section = kOther,
     .help = "the tool's version",
     .set = [](Options &o, const OptionValue &) { o.version = true; }},
};

// The text around the options of each section, in order.
struct HelpText {
  // Compared with the section of each option. An option whose section has no entry in
  // kHelpSections would be missing from the help.
  HelpSection section;
  // This text and the one after the options may hold placeholders such as @RATES@, which
  // usage_text fills in at its end. @MIN@, @MAX@ and @DEFAULT@ would stay unfilled here, because
  // help_entry replaces those from a single option's row.
  const char *before;
  // Has to end with an empty line where another section follows, because usage_text puts nothing
  // between sections.
  const char *after;
};

// The order of the entries is the order of the help. The first one also carries the usage lines
// and the introduction, and the last one closes with the warm-up, the signals and the exit status.
// The tuning entry describes -j in its own text, because the row of --jobs is printed under
// another section and speaks of files, not of search threads.
constexpr HelpText kHelpSections[] = {
    {kOutput,
     R"(Usage: velmora-vad [OPTIONS] FILE...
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
)",
     R"(  No output is ever written onto an input, a labels file or another output
  (the same file by any name), and each appears only once complete.

)"},
    {kScoring,
     R"(Scoring against reference labels (10 ms frames, each taking the decision of
the block holding its midpoint):
)",
     R"(  Prints precision, recall, F1, false alarms (non-speech called voice), false
  alarms farther than 0.3 s from speech, misses and segment counts, per file
  and pooled.

)"},
    {kAuto, "Settings from the input itself:\n", "\n"},
    {kPostprocess,
     R"(Post-processing of the segments, after the detector (silero-vad's
get_speech_timestamps defaults; with --fixed only those given):
)",
     R"(  MS is 0 to @MAX_PP_MS@ ms; a value given, 0 included, stays whatever the
  automatic settings choose.

)"},
    {kTuning,
     R"(Tuning (velmora-vad tune, needs --reference or --reference-dir): searches
offsets over what --auto chooses for each input (@OFFSETS@), scored with the warm-up's
voice removed as --auto does; the best few are run for real as --auto runs
them, and the best of those printed as one line of options ("options: --auto
..."), with the runners-up and the scores per file.
)",
     R"(  -j N                    threads for the search

)"},
    {kDetector, "Detector settings (applied after the rate is configured):\n", "\n"},
    {kRaw, "Raw PCM (no header), as sox's -t raw:\n", "\n"},
    {kOther, "", R"(
Every run begins with the detector's warm-up: its first @WARMUP_FRAMES@ frames are
voice, followed by the hangover (removed by the automatic settings and
--no-warmup).

SIGINT ends the run with what was decided so far (an open segment ends at
the last sample read), also while it waits for a FIFO's other end. SIGTERM,
SIGHUP and the other terminating signals end it leaving no temporary file and
the outputs that were there as they were. Data held for later goes to TMPDIR
(/tmp when unset).

Exit status: 0 on success, 2 on bad options or bad input or when output
cannot be written (one line on stderr naming the file and the problem; the
other files are still processed), 130 when interrupted.
)"},
};

// The help's column for the description of an option.
constexpr std::size_t kHelpColumn = 26;

// Replaces in place, from left to right. name must not be empty: an empty string is found at any
// position, and the loop would not end.
void replace_all(std::string &text, std::string_view name, const std::string &value) {
  // The search goes on behind the inserted value, so a value that contains name is not replaced
  // again. help_entry depends on this when it turns a line break into a line break plus 26 spaces,
  // which would otherwise match itself without end.
  for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += value.size()) {
    text.replace(at, name.size(), value);
  }
}

std::string limit_text(const OptionSpec &, double v) { return number_text(v); }

// "--name VALUE" or "-s VALUE, --name VALUE".
std::string synopsis(const OptionSpec &spec) {
  // A flag has no value_name and shows its bare name. The value is repeated after both forms, so
  // --jobs reads "-j N, --jobs N".
  const std::string value = spec.value_name ? std::string(" ") + spec.value_name : "";
  std::string text = spec.short_name ? spec.short_name + value + ", " : "";
  // An alias is not listed here, so --api turns up only in the help text of --stereo.
  return text + spec.name + value;
}

// One entry of the help: the options it names, then its lines, from the
// column on.
std::string help_entry(const std::string &names, const OptionSpec &spec) {
  std::string text = "  " + names;
  // "--pad MS" with its two leading spaces has 10 characters and gets 16 more. The names of
  // --format take 38, so its description starts on the next line. A length of exactly 26 breaks
  // the line as well, since no space would be left between the names and the text.
  if (text.size() < kHelpColumn) {
    text.append(kHelpColumn - text.size(), ' ');
  } else {
    text += "\n" + std::string(kHelpColumn, ' ');
  }
  // help must not be null, as a string cannot be made from a null pointer; usage_text skips the
  // options without one before it calls this.
  std::string lines = spec.help;
  // The help strings hold bare line breaks and get their indent here, so a change of kHelpColumn
  // needs no new spacing in the table. Placeholders are filled afterwards, so a line break inside
  // a value would not be indented.
  replace_all(lines, "\n", "\n" + std::string(kHelpColumn, ' '));
  // Numeric kinds get their limits filled in without a further test. Another kind gets them only
  // when its row sets a real range, as the text option --objective does with 0 and 1.
  if (spec.kind == kInteger || spec.kind == kNumber || spec.kind == kHangover ||
      spec.max > spec.min) {
    replace_all(lines, "@MIN@", limit_text(spec, spec.min));
    replace_all(lines, "@MAX@", limit_text(spec, spec.max));
  }
  // The default is worked out when the help is made, not when the table is built, since some
  // defaults need a detector to be created. The closing sign keeps "@DEFAULT@" from matching
  // inside "@DEFAULT_HANGOVER@", so such longer names are left for usage_text.
  if (spec.shown_default) replace_all(lines, "@DEFAULT@", spec.shown_default());
  return text + lines + "\n";
}

}  // namespace

// The span refers to kOptions itself, which lasts until the program ends, so callers may keep
// pointers to its rows. The table is filled at start-up through library calls; static initialisers
// in other source files must not use it, as they may run before it is ready.
std::span<const OptionSpec> option_table() { return kOptions; }

// The result points into kOptions and is not the caller's to free. An unknown name gives null,
// which has to be checked unless the name is known to be in the table, as in the setters above.
const OptionSpec *find_option(std::string_view name) {
  for (const OptionSpec &spec : kOptions) {
    // short_name and alias may be null, and comparing a string_view with a null pointer is
    // undefined, so each is tested first. "-j" finds --jobs and "--api" finds --stereo, and the
    // caller gets the row with its main name. The match is on the full name; a beginning such as
    // "--thresh" finds nothing.
    if (name == spec.name || (spec.short_name && name == spec.short_name) ||
        (spec.alias && name == spec.alias)) {
      return &spec;
    }
  }
  return nullptr;
}

// Builds the range from the same limits and number format that help_entry uses, so the message for
// a refused value agrees with the help. set_block_ms and set_objective put it into their errors.
std::string range_text(const OptionSpec &spec) {
  std::string range = limit_text(spec, spec.min) + " to " + limit_text(spec, spec.max);
  // The hangover also takes two special values, each as a number or as a word. They are listed
  // after the range because they force a decision and do not count frames.
  if (spec.kind == kHangover) {
    range += ", or " + std::to_string(kHangoverForceVoice) + "/voice, " +
             std::to_string(kHangoverForceSilence) + "/silence";
  }
  // Comes last, and only when the row has a unit: the range of --pad ends in "ms", that of
  // --channel with the bare number.
  if (spec.unit) range += std::string(" ") + spec.unit;
  return range;
}

// Works in two stages: the sections and option entries are strung together first, then the values
// common to the whole program are put in over the finished string. The per-option placeholders
// cannot wait for the second stage, because @MIN@, @MAX@ and @DEFAULT@ stand for different values
// from one entry to the next.
std::string usage_text() {
  std::string text;
  for (const HelpText &section : kHelpSections) {
    text += section.before;
    // Each option with its help, and those that share it beside it.
    for (const OptionSpec &spec : kOptions) {
      // An option without help of its own is not lost: --to names --from in help_with and is
      // printed in that entry. A new row with neither help nor help_with would not appear in the
      // help at all.
      if (spec.section != section.section || spec.help == nullptr) continue;
      std::string names = synopsis(spec);
      for (const OptionSpec &other : kOptions) {
        // Compared by content, since two equal literals need not share an address; help_with has
        // to hold the long name of the other option. The entry for --from becomes "--from S, --to
        // S". Its limits and default are filled from the row of --from alone, so a different range
        // of a joined option would not show.
        if (other.help_with && std::string_view(other.help_with) == spec.name) {
          names += ", " + synopsis(other);
        }
      }
      text += help_entry(names, spec);
    }
    text += section.after;
  }
  // The limits and the detector's rates, from where they are defined.
  std::string rates;
  const std::vector<int> supported = supported_rates();
  for (std::size_t k = 0; k < supported.size(); ++k) {
    // Three rates a, b and c come out as "a, b or c": the first adds no separator, the second a
    // comma, and the last one " or ". A single rate stands alone.
    if (k > 0) rates += k + 1 == supported.size() ? " or " : ", ";
    rates += std::to_string(supported[k]);
  }
  // The rates' own thresholds, from the highest to the lowest.
  double thr_hi = velmora_vad_rate_threshold(supported.front()), thr_lo = thr_hi;
  for (int r : supported) {
    // The extremes are searched for over all rates, so the result does not rely on thresholds
    // rising or falling with the rate. Thresholds of 9, 12 and 10 would be shown as "12 to 9".
    thr_hi = std::max(thr_hi, velmora_vad_rate_threshold(r));
    thr_lo = std::min(thr_lo, velmora_vad_rate_threshold(r));
  }
  // A range made without arguments holds the default limits of the offset search, so the help
  // follows when those change.
  const OffsetRange g;
  const auto span = [](int lo, int hi, const char *unit) {
    char buf[64];
    // The plus flag writes a sign on zero and on positive numbers too, which marks them as
    // offsets: -6 and 6 give "-6 to +6 dB", and 0 gives "+0".
    std::snprintf(buf, sizeof buf, "%+d to %+d %s", lo, hi, unit);
    return std::string(buf);
  };
  // The line break inside the value suits the introduction of the tuning section, which runs from
  // the left edge and is the one place that uses it.
  const std::string offsets = "attenuation " + span(g.attenuation_min, g.attenuation_max, "dB") +
                              ",\nthreshold " + span(g.threshold_min, g.threshold_max, "dB") +
                              ", hangover " + span(g.hangover_min, g.hangover_max, "frames");
  // The byte limits are shifted right by 20 bits to give whole units of 1048576 bytes, dropping a
  // remainder: 5767168 bytes, which is 5.5 units, would show as 5. front() and back() stand for
  // the lowest and the highest rate, so the ascending order matters here as it does in
  // set_block_ms.
  const std::pair<const char *, std::string> fields[] = {
      {"@RATES@", rates},
      {"@MIN_RATE@", number_text(tool_min("rate_hz"))},
      {"@MAX_RATE@", number_text(tool_max("rate_hz"))},
      {"@RATE_THRESHOLDS@", number_text(thr_hi) + " to " + number_text(thr_lo)},
      {"@WARMUP_FRAMES@", std::to_string(VELMORA_VAD_WARMUP_FRAMES)},
      {"@MAX_LEAD_IN_MB@", std::to_string(kMaxLeadInBytes >> 20)},
      {"@LOWEST_RATE@", std::to_string(supported.front())},
      {"@HIGHEST_RATE@", std::to_string(supported.back())},
      {"@MAX_BLOCK_SAMPLES@", std::to_string(kMaxBlockSamples)},
      {"@MAX_LABEL_MB@", std::to_string(kMaxLabelFileBytes >> 20)},
      {"@MAX_PP_MS@", number_text(tool_max("min_silence_ms"))},
      {"@OFFSETS@", offsets},
      {"@MIN_THRESHOLD@", number_text(tool_min("threshold_db"))},
      {"@MAX_THRESHOLD@", number_text(tool_max("threshold_db"))},
      {"@FORCE_VOICE@", std::to_string(kHangoverForceVoice)},
      {"@FORCE_SILENCE@", std::to_string(kHangoverForceSilence)},
      {"@MAX_ATTENUATION@", number_text(tool_max("attenuation_db"))},
      {"@DEFAULT_HANGOVER@", library_default(velmora_vad_hangover)},
      {"@DEFAULT_ATTENUATION@", library_default(velmora_vad_attenuation)},
  };
  // The order of the fields makes no difference, because no name is part of another and no value
  // brings in a new placeholder. A name is replaced wherever it occurs, in section texts and
  // option entries alike: @DEFAULT_HANGOVER@ serves both --fixed and --absolute. A placeholder
  // without a field here would be printed as it stands.
  for (const auto &[name, value] : fields) replace_all(text, name, value);
  return text;
}

}  // namespace vtool
