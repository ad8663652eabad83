// The option table and the --help text made from it.
#include "cli/option_table.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "cli/tool_error.h"
#include "input/detector_input.h"
#include "labels.h"
#include "tuning.h"

namespace vtool {
namespace {

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A setting of a new detector (at any rate): the library's defaults.
std::string library_default(int (*get)(const VelmoraVad *)) {
  const VadPtr fresh(velmora_vad_new(velmora_vad_supported_rate(0)));
  if (!fresh) throw std::bad_alloc();
  return std::to_string(get(fresh.get()));
}

// The block length in milliseconds must give 1 to kMaxBlockSamples samples
// at every rate the detector may run at, so that no file fails on it.
std::string block_ms_range() {
  const std::vector<int> rates = supported_rates();
  const int lowest = rates.front(), highest = rates.back();
  char range[160];
  std::snprintf(range, sizeof range, "%g to below %g ms: 1 sample at %d Hz to %d at %d Hz",
                1000.0 / lowest, 1000.0 * (kMaxBlockSamples + 1) / highest, lowest,
                kMaxBlockSamples, highest);
  return range;
}

void set_block_ms(Options &o, const OptionValue &v) {
  const std::string range = block_ms_range();
  o.detector.block_ms = parse_number(v.name, v.text, range);
  const std::vector<int> rates = supported_rates();
  if (!(*o.detector.block_ms > 0.0) || block_samples_for(o.detector, rates.front()) < 1 ||
      block_samples_for(o.detector, rates.back()) > kMaxBlockSamples) {
    throw UsageError("--block-ms " + v.text + " is out of range (" + range + ")");
  }
}

void set_plot(Options &o, const OptionValue &v) {
  const std::string ext = v.text.size() >= 4 ? v.text.substr(v.text.size() - 4) : "";
  if (ext != ".svg" && ext != ".SVG") {
    throw UsageError("--plot '" + v.text + "': the plot is written as SVG, name it FILE.svg");
  }
  o.output.plot_path = v.text;
}

void set_block_bytes(Options &o, const OptionValue &v) {
  if (v.integer % 2 != 0) throw UsageError("--block-bytes " + v.text + " is odd (16-bit samples)");
  o.detector.block_bytes = static_cast<int>(v.integer);
}

using enum ValueKind;
using enum HelpSection;

constexpr OptionSpec kOptions[] = {
    // Output.
    {.name = "--format",
     .value_name = "text|csv|json|audacity|rttm",
     .kind = kChoice,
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
           constexpr OutputFormat kFormats[] = {OutputFormat::kText, OutputFormat::kCsv,
                                                OutputFormat::kJson, OutputFormat::kAudacity,
                                                OutputFormat::kRttm};
           o.output.format = kFormats[v.choice];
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
             "... for the 2nd input when two inputs share a name);\n"
             "refused when DIR already holds such files",
     .set = [](Options &o, const OptionValue &v) { o.output.split_dir = v.text; }},
    {.name = "--force",
     .kind = kFlag,
     .section = kOutput,
     .help = "let --split replace the segment files in DIR",
     .set = [](Options &o, const OptionValue &) { o.output.force = true; }},

    // Scoring.
    {.name = "--reference",
     .value_name = "LABELS",
     .kind = kFile,
     .section = kScoring,
     .help = "the reference speech of the input: an Audacity\n"
             "label track, RTTM or this tool's CSV or JSON (UTF-8\n"
             "with or without a byte-order mark, any line ends, at\n"
             "most @MAX_LABEL_MB@ MB); give one per input, in order",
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
     .help = "choose attenuation, threshold, hangover and min\n"
             "silence from the input's level distribution through\n"
             "the detector's filter (noise floor and speech\n"
             "level), those not given, and drop the warm-up's\n"
             "voice; says what it chose on stderr. A file is\n"
             "measured in a pass of its own first; the choice\n"
             "follows the background as it changes (standard\n"
             "input from its start). Voice is let through only\n"
             "where the speech model's probability reaches\n"
             "--speech-threshold (docs/model.md)",
     .set = [](Options &o, const OptionValue &) { o.detector.auto_settings = true; }},
    {.name = "--no-model",
     .kind = kFlag,
     .section = kAuto,
     .help = "with --auto: the level gate alone, without the speech\n"
             "model (docs/model.md)",
     .set = [](Options &o, const OptionValue &) { o.detector.no_model = true; }},
    {.name = "--speech-threshold",
     .value_name = "P",
     .kind = kNumber,
     .min = VELMORA_VAD_SPEECH_THRESHOLD_MIN,
     .max = VELMORA_VAD_SPEECH_THRESHOLD_MAX,
     .section = kAuto,
     .help = "with --auto: the speech model's probability line,\n"
             "@MIN@ to @MAX@ (default 0.5, like silero-vad's\n"
             "threshold): higher is stricter, fewer false alarms\n"
             "on music and noise, more speech missed",
     .set = [](Options &o, const OptionValue &v) { o.detector.speech_threshold = v.number; }},
    {.name = "--attenuation-offset",
     .value_name = "DB",
     .kind = kInteger,
     .min = -VELMORA_VAD_AUTO_ATTENUATION_OFFSET_MAX_DB,
     .max = VELMORA_VAD_AUTO_ATTENUATION_OFFSET_MAX_DB,
     .section = kAuto,
     .help = "with --auto: added to what it chooses (as tune\n"
             "prints them), so that settings learned on some\n"
             "recordings carry to others at other levels",
     .set =
         [](Options &o, const OptionValue &v) {
           o.detector.attenuation_offset_db = static_cast<int>(v.integer);
         }},
    {.name = "--threshold-offset",
     .value_name = "DB",
     .kind = kNumber,
     .min = -VELMORA_VAD_AUTO_THRESHOLD_OFFSET_MAX_DB,
     .max = VELMORA_VAD_AUTO_THRESHOLD_OFFSET_MAX_DB,
     .section = kAuto,
     .set = [](Options &o, const OptionValue &v) { o.detector.threshold_offset_db = v.number; }},
    {.name = "--hangover-offset",
     .value_name = "MS",
     .kind = kNumber,
     .min = -VELMORA_VAD_AUTO_HANGOVER_OFFSET_MAX_MS,
     .max = VELMORA_VAD_AUTO_HANGOVER_OFFSET_MAX_MS,
     .section = kAuto,
     .set = [](Options &o, const OptionValue &v) { o.detector.hangover_offset_ms = v.number; }},
    {.name = "--calibrate",
     .value_name = "S",
     .kind = kNumber,
     .min = 0,
     .max = kMaxSeconds,
     .unit = "s",
     .section = kAuto,
     .help = "measure only the first S seconds first (standard\n"
             "input: a lead-in held in memory, then run), @MIN@ to\n"
             "@MAX@ s",
     .set = [](Options &o, const OptionValue &v) { o.detector.calibrate_s = v.number; }},

    // Post-processing.
    {.name = "--min-silence",
     .value_name = "MS",
     .kind = kNumber,
     .min = 0,
     .max = kMaxPostprocessMs,
     .unit = "ms",
     .section = kPostprocess,
     .help = "bridge silences shorter than this",
     .set =
         [](Options &o, const OptionValue &v) {
           o.segments.min_silence_ms = v.number;
           o.segments.given = true;
         }},
    {.name = "--min-speech",
     .value_name = "MS",
     .kind = kNumber,
     .min = 0,
     .max = kMaxPostprocessMs,
     .unit = "ms",
     .section = kPostprocess,
     .help = "drop segments not longer than this",
     .set =
         [](Options &o, const OptionValue &v) {
           o.segments.min_speech_ms = v.number;
           o.segments.given = true;
         }},
    {.name = "--pad",
     .value_name = "MS",
     .kind = kNumber,
     .min = 0,
     .max = kMaxPostprocessMs,
     .unit = "ms",
     .section = kPostprocess,
     .help = "widen segments by this on each side (sharing the\n"
             "silence between close ones)",
     .set =
         [](Options &o, const OptionValue &v) {
           o.segments.pad_ms = v.number;
           o.segments.given = true;
         }},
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
     .section = kTuning,
     .help = "best pooled F1 (default), best recall with false\n"
             "alarms at most MAX (0 to 1), or best precision with\n"
             "recall at least MIN",
     .set = [](Options &o, const OptionValue &v) { o.objective = v.text; }},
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
     .min = kThresholdMinDb,
     .max = kThresholdMaxDb,
     .unit = "dB",
     .section = kDetector,
     .help = "decision threshold, @MIN@ to @MAX@ dB (default: the\n"
             "rate's, -4 to -10 dB); the detector truncates it\n"
             "toward zero, 0 is honoured",
     .set = [](Options &o, const OptionValue &v) { o.detector.threshold_db = v.number; }},
    {.name = "--hangover",
     .value_name = "FRAMES",
     .kind = kHangover,
     .min = 0,
     .max = kHangoverMaxFrames,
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
     .min = 0,
     .max = kAttenuationMaxDb,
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
     .kind = kText,
     .section = kDetector,
     .help = "block length in milliseconds (default @DEFAULT@), rounded\n"
             "down to whole samples: @MIN_BLOCK_MS@ to @MAX_BLOCK_MS@ ms (1 sample\n"
             "at @LOWEST_RATE@ Hz to @MAX_BLOCK_SAMPLES@ samples at @HIGHEST_RATE@ Hz)",
     .shown_default = [] { return number_text(kDefaultBlockMs); },
     .set = set_block_ms},
    {.name = "--block-bytes",
     .value_name = "N",
     .kind = kInteger,
     .min = 2,
     .max = kMaxBlockBytes,
     .section = kDetector,
     .help = "block length in bytes of 16-bit mono PCM, even,\n"
             "@MIN@ to @MAX@ (per channel with --api engine)",
     .set = set_block_bytes},
    {.name = "--api",
     .value_name = "handle|engine",
     .kind = kChoice,
     .section = kDetector,
     .help = "handle (default): mono blocks through\n"
             "VoiceActivityDetectionExe, as an Android client\n"
             "does; a stereo file is mixed to (L+R)>>1 first.\n"
             "engine: Zorva_VOR, a stereo file's two channels in\n"
             "separate buffers. Both paths are configured the same\n"
             "way and both apply the handle's fixed input gain of\n"
             "1.8 (Q14 29491, wrapping above 18204), so their\n"
             "results compare directly",
     .set =
         [](Options &o, const OptionValue &v) {
           o.detector.detector_path = v.choice == 0 ? DetectorPath::kHandle : DetectorPath::kEngine;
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
     .min = 1,
     .max = INT_MAX,
     .section = kRaw,
     .help = "its sampling rate, @MIN_RATE@ to @MAX_RATE@ Hz (resampled\n"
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
  HelpSection section;
  const char *before;
  const char *after;
};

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
     R"(Post-processing of the segments, after the detector (off by default, as
silero-vad's get_speech_timestamps):
)",
     R"(  MS is 0 to @MAX_PP_MS@ ms.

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
Every run begins with the detector's warm-up: its first 26 frames are
reported as voice, followed by the hangover.

SIGINT ends the run with what was decided so far (an open segment ends at
the last sample read).

Exit status: 0 on success, 2 on bad options or bad input or when output
cannot be written (one line on stderr naming the file and the problem; the
other files are still processed), 130 when interrupted.
)"},
};

// The help's column for the description of an option.
constexpr std::size_t kHelpColumn = 26;

void replace_all(std::string &text, std::string_view name, const std::string &value) {
  for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += value.size()) {
    text.replace(at, name.size(), value);
  }
}

std::string limit_text(const OptionSpec &spec, double v) {
  return spec.kind == kNumber ? number_text(v) : std::to_string(static_cast<long>(v));
}

// "--name VALUE" or "-s VALUE, --name VALUE".
std::string synopsis(const OptionSpec &spec) {
  const std::string value = spec.value_name ? std::string(" ") + spec.value_name : "";
  std::string text = spec.short_name ? spec.short_name + value + ", " : "";
  return text + spec.name + value;
}

// One entry of the help: the options it names, then its lines, from the
// column on.
std::string help_entry(const std::string &names, const OptionSpec &spec) {
  std::string text = "  " + names;
  if (text.size() < kHelpColumn) {
    text.append(kHelpColumn - text.size(), ' ');
  } else {
    text += "\n" + std::string(kHelpColumn, ' ');
  }
  std::string lines = spec.help;
  replace_all(lines, "\n", "\n" + std::string(kHelpColumn, ' '));
  if (spec.kind == kInteger || spec.kind == kNumber || spec.kind == kHangover) {
    replace_all(lines, "@MIN@", limit_text(spec, spec.min));
    replace_all(lines, "@MAX@", limit_text(spec, spec.max));
  }
  if (spec.shown_default) replace_all(lines, "@DEFAULT@", spec.shown_default());
  return text + lines + "\n";
}

}  // namespace

std::span<const OptionSpec> option_table() { return kOptions; }

const OptionSpec *find_option(std::string_view name) {
  for (const OptionSpec &spec : kOptions) {
    if (name == spec.name || (spec.short_name && name == spec.short_name)) return &spec;
  }
  return nullptr;
}

std::string range_text(const OptionSpec &spec) {
  std::string range = limit_text(spec, spec.min) + " to " + limit_text(spec, spec.max);
  if (spec.kind == kHangover) {
    range += ", or " + std::to_string(kHangoverForceVoice) + "/voice, " +
             std::to_string(kHangoverForceSilence) + "/silence";
  }
  if (spec.unit) range += std::string(" ") + spec.unit;
  return range;
}

std::string usage_text() {
  std::string text;
  for (const HelpText &section : kHelpSections) {
    text += section.before;
    // Each option with its help line, and those after it without one beside it.
    const OptionSpec *entry = nullptr;
    std::string names;
    for (const OptionSpec &spec : kOptions) {
      if (spec.section != section.section) continue;
      if (spec.help) {
        if (entry) text += help_entry(names, *entry);
        entry = &spec;
        names = synopsis(spec);
      } else {
        names += ", " + synopsis(spec);
      }
    }
    if (entry) text += help_entry(names, *entry);
    text += section.after;
  }
  // The limits and the detector's rates, from where they are defined.
  std::string rates;
  const std::vector<int> supported = supported_rates();
  for (std::size_t k = 0; k < supported.size(); ++k) {
    if (k > 0) rates += k + 1 == supported.size() ? " or " : ", ";
    rates += std::to_string(supported[k]);
  }
  // The block lengths in milliseconds that --block-ms accepts.
  const auto block_ms = [](double samples, int rate) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", 1000.0 * samples / rate);
    return std::string(buf);
  };
  const OffsetRange g;
  const auto span = [](int lo, int hi, const char *unit) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%+d to %+d %s", lo, hi, unit);
    return std::string(buf);
  };
  const std::string offsets = "attenuation " + span(g.attenuation_min, g.attenuation_max, "dB") +
                              ",\nthreshold " + span(g.threshold_min, g.threshold_max, "dB") +
                              ", hangover " + span(g.hangover_min, g.hangover_max, "frames");
  const std::pair<const char *, std::string> fields[] = {
      {"@RATES@", rates},
      {"@MIN_RATE@", std::to_string(kMinResampleRate)},
      {"@MAX_RATE@", std::to_string(kMaxResampleRate)},
      {"@MIN_BLOCK_MS@", block_ms(1, supported.front())},
      {"@MAX_BLOCK_MS@", block_ms(kMaxBlockSamples, supported.back())},
      {"@LOWEST_RATE@", std::to_string(supported.front())},
      {"@HIGHEST_RATE@", std::to_string(supported.back())},
      {"@MAX_BLOCK_SAMPLES@", std::to_string(kMaxBlockSamples)},
      {"@MAX_LABEL_MB@", std::to_string(kMaxLabelFileBytes >> 20)},
      {"@MAX_PP_MS@", number_text(kMaxPostprocessMs)},
      {"@OFFSETS@", offsets},
      {"@MIN_THRESHOLD@", number_text(kThresholdMinDb)},
      {"@MAX_THRESHOLD@", number_text(kThresholdMaxDb)},
      {"@FORCE_VOICE@", std::to_string(kHangoverForceVoice)},
      {"@FORCE_SILENCE@", std::to_string(kHangoverForceSilence)},
      {"@MAX_ATTENUATION@", std::to_string(kAttenuationMaxDb)},
      {"@DEFAULT_HANGOVER@", library_default(velmora_vad_hangover)},
  };
  for (const auto &[name, value] : fields) replace_all(text, name, value);
  return text;
}

}  // namespace vtool
