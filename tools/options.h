// Command line of velmora-vad.
#ifndef VELMORA_TOOL_OPTIONS_H
#define VELMORA_TOOL_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

namespace vtool {

enum class Api { kHandle, kEngine };
enum class OutputFormat { kText, kCsv, kJson };

// Hangover codes that force every block's decision.
inline constexpr int kHangoverForceVoice = 999;
inline constexpr int kHangoverForceSilence = -999;

// Limits of the option values.
inline constexpr double kThresholdMinDb = -100.0;
inline constexpr double kThresholdMaxDb = 100.0;
inline constexpr int kHangoverMaxFrames = 998;
inline constexpr int kAttenuationMaxDb = 96;
inline constexpr int kMaxBlockBytes = 32766;  // the handle's length field is 16-bit
inline constexpr int kMaxBlockSamples = kMaxBlockBytes / 2;
inline constexpr int kMaxChannels = 32;
inline constexpr int kMaxJobs = 256;

struct Options {
  std::vector<std::string> inputs;  // "-" is standard input
  OutputFormat format = OutputFormat::kText;
  bool frames = false;
  std::string plot_path;  // empty: no plot

  std::optional<double> threshold_db;
  std::optional<int> hangover_frames;  // also the two forcing codes
  std::optional<int> attenuation_db;
  // Block size: exactly one of these is used; 20 ms when neither is given.
  std::optional<double> block_ms;
  std::optional<int> block_bytes;

  Api api = Api::kHandle;
  std::optional<int> channel;  // 1-based

  // Raw PCM (--raw): 16-bit little-endian samples at this rate and count.
  bool raw = false;
  int raw_rate = 0;
  int raw_channels = 0;

  // Files processed at the same time (-j); 0 until parse_options sets it.
  int jobs = 0;

  bool help = false;
  bool version = false;
};

// Parses argv[1..argc-1] and checks every value, including the block length
// at every rate the detector may run at; throws UsageError.
Options parse_options(int argc, const char *const *argv);

// Block length in samples at rate from the options (20 ms by default).
int block_samples_for(const Options &opts, int rate);

// The --help text.
std::string usage_text();

}  // namespace vtool

#endif  // VELMORA_TOOL_OPTIONS_H
