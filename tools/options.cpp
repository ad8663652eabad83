// Command-line parsing: long options with a separate or "="-joined value,
// every value checked for range before any file is read.
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "tool_error.h"

namespace vtool {
namespace {

// Whole-string integer, or UsageError naming the option.
long parse_long(const std::string &opt, const std::string &value) {
  if (value.empty()) throw UsageError(opt + " needs a value");
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(value.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE) {
    throw UsageError(opt + ": '" + value + "' is not an integer");
  }
  return v;
}

// Whole-string finite number, or UsageError naming the option.
double parse_double(const std::string &opt, const std::string &value) {
  if (value.empty()) throw UsageError(opt + " needs a value");
  errno = 0;
  char *end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) {
    throw UsageError(opt + ": '" + value + "' is not a number");
  }
  return v;
}

int parse_int_in(const std::string &opt, const std::string &value, long lo, long hi) {
  const long v = parse_long(opt, value);
  if (v < lo || v > hi) {
    throw UsageError(opt + " " + value + " is out of range (" + std::to_string(lo) + " to " +
                     std::to_string(hi) + ")");
  }
  return static_cast<int>(v);
}

int parse_hangover(const std::string &opt, const std::string &value) {
  if (value == "voice") return kHangoverForceVoice;
  if (value == "silence") return kHangoverForceSilence;
  const long v = parse_long(opt, value);
  if (v == kHangoverForceVoice || v == kHangoverForceSilence) return static_cast<int>(v);
  if (v < 0 || v > kHangoverMaxFrames) {
    throw UsageError(opt + " " + value + " is out of range (0 to " +
                     std::to_string(kHangoverMaxFrames) + ", or 999/voice, -999/silence)");
  }
  return static_cast<int>(v);
}

}  // namespace

std::string usage_text() {
  return R"(Usage: velmora-vad [OPTIONS] FILE...

Runs the Velmora voice activity detector over audio files, block by block as
an audio client does, and prints the voice segments it decided.

FILE is any file libsndfile reads (WAV, FLAC, AIFF, OGG, ...), converted to
16-bit PCM; "-" reads standard input (WAV or another container, or raw 16-bit
little-endian PCM, see --rate and --channels). The detector runs at 8000,
11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz; a file at any
other rate from 1000 to 384000 Hz is resampled (libsoxr) to the nearest of
them by the difference in Hz, the higher one when halfway (14000 Hz goes to
16000), and a note says so on stderr. Every file starts from a freshly
initialised detector.

Output:
  --format text|csv|json  text (default): one "START END" line per voice
                          segment, in seconds, then a summary line;
                          csv: file,start_s,end_s rows; json: one document
  --frames                per-frame trace instead (text, csv) or in addition
                          (json): frame end time, level, background level and
                          score in dB, threshold, hangover count, decision
  --plot FILE.svg         draw the waveform envelope with the voice segments
                          shaded and the per-frame score against the
                          threshold; with several inputs, FILE-1.svg, ...

Detector settings (applied after the rate is configured):
  --threshold DB          decision threshold, -100 to 100 dB (default: the
                          rate's, -4 to -10 dB); the detector truncates it
                          toward zero, 0 is honoured
  --hangover FRAMES       frames of voice kept after the score drops, 0 to 998
                          (default 45); 999 or "voice" reports every block as
                          voice, -999 or "silence" every block as no voice
  --attenuation DB        input attenuation (the mode), 0 to 96 dB (default
                          36); 0 is the bypass: every block is voice
  --block-ms MS           block length in milliseconds (default 20), rounded
                          down to whole samples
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

Raw PCM on standard input:
  --rate HZ               its sampling rate (default 16000)
  --channels N            its channel count (default 1)

  -h, --help              this text
  --version               the tool's version

Exit status: 0 on success, 2 on bad options or bad input (one line on stderr
naming the file and the problem; the other files are still processed).
)";
}

Options parse_options(int argc, const char *const *argv) {
  Options o;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
      o.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      o.help = true;
      continue;
    }
    if (arg == "--version") {
      o.version = true;
      continue;
    }
    if (arg == "--frames") {
      o.frames = true;
      continue;
    }

    // Options with a value: "--opt VALUE" or "--opt=VALUE".
    std::string name = arg;
    std::string value;
    bool joined = false;
    const std::size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      joined = true;
    }
    static const char *const kValued[] = {"--format",     "--plot",  "--threshold", "--hangover",
                                          "--attenuation", "--block-ms", "--block-bytes",
                                          "--api",        "--channel", "--rate", "--channels"};
    bool known = false;
    for (const char *k : kValued) known = known || name == k;
    if (!known) throw UsageError("unknown option '" + arg + "' (see --help)");
    if (!joined) {
      if (i + 1 >= argc) throw UsageError(name + " needs a value");
      value = argv[++i];
    }

    if (name == "--format") {
      if (value == "text") {
        o.format = OutputFormat::kText;
      } else if (value == "csv") {
        o.format = OutputFormat::kCsv;
      } else if (value == "json") {
        o.format = OutputFormat::kJson;
      } else {
        throw UsageError("--format '" + value + "' is not one of text, csv, json");
      }
    } else if (name == "--plot") {
      if (value.empty()) throw UsageError("--plot needs a file name");
      const std::string ext = value.size() >= 4 ? value.substr(value.size() - 4) : "";
      if (ext != ".svg" && ext != ".SVG") {
        throw UsageError("--plot '" + value + "': the plot is written as SVG, name it FILE.svg");
      }
      o.plot_path = value;
    } else if (name == "--threshold") {
      const double v = parse_double(name, value);
      if (v < kThresholdMinDb || v > kThresholdMaxDb) {
        throw UsageError("--threshold " + value + " is out of range (-100 to 100 dB)");
      }
      o.threshold_db = v;
    } else if (name == "--hangover") {
      o.hangover_frames = parse_hangover(name, value);
    } else if (name == "--attenuation") {
      o.attenuation_db = parse_int_in(name, value, 0, kAttenuationMaxDb);
    } else if (name == "--block-ms") {
      const double v = parse_double(name, value);
      if (!(v > 0.0) || v > kMaxBlockMs) {
        throw UsageError("--block-ms " + value + " is out of range (above 0, up to 1000 ms)");
      }
      o.block_ms = v;
    } else if (name == "--block-bytes") {
      const int v = parse_int_in(name, value, 2, kMaxBlockBytes);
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
      o.raw_rate = parse_int_in(name, value, 1000, 384000);
    } else if (name == "--channels") {
      o.raw_channels = parse_int_in(name, value, 1, kMaxChannels);
    }
  }
  if (o.block_ms && o.block_bytes) {
    throw UsageError("--block-ms and --block-bytes exclude each other");
  }
  if (o.help || o.version) return o;
  if (o.inputs.empty()) throw UsageError("no input files (see --help)");
  int stdin_count = 0;
  for (const std::string &in : o.inputs) stdin_count += in == "-" ? 1 : 0;
  if (stdin_count > 1) throw UsageError("standard input '-' given more than once");
  return o;
}

}  // namespace vtool
