// Reading audio files (libsndfile), resampling to a rate the detector
// supports (libsoxr) and picking the channels the detector is fed.
#ifndef VELMORA_TOOL_AUDIO_INPUT_H
#define VELMORA_TOOL_AUDIO_INPUT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "options.h"

namespace vtool {

// The rates the detector has profiles for, ascending.
inline constexpr int kSupportedRates[] = {8000,  11025, 12000, 16000, 22050,
                                          24000, 32000, 44100, 48000};

// Rates a file may have to be resampled from.
inline constexpr int kMinResampleRate = 1000;
inline constexpr int kMaxResampleRate = 384000;

bool is_supported_rate(int rate);

// The supported rate nearest to rate by the difference in Hz; halfway between
// two, the higher one (upsampling keeps the whole band).
int nearest_supported_rate(int rate);

// One decoded input at the rate the detector runs at.
struct Audio {
  std::string name;         // as shown in messages: the path, or "standard input"
  std::string description;  // container and encoding, e.g. "WAV 16-bit PCM"
  int source_rate = 0;      // rate of the file
  int rate = 0;             // rate of samples (the detector's)
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved, at rate

  int64_t frame_count() const {
    return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0;
  }
  bool resampled() const { return rate != source_rate; }
};

// Reads path ("-": standard input) and resamples it when its rate is not
// supported. Throws InputError with the problem (without the file name).
Audio load_audio(const std::string &path, const Options &opts);

// The channel buffers handed to the detector: mono, or two channels.
struct Feed {
  std::vector<int16_t> left;
  std::vector<int16_t> right;  // empty for mono
  bool stereo() const { return !right.empty(); }
};

// Picks the channels for the API: --channel N gives that channel alone;
// otherwise a mono file as it is, a stereo file mixed to (L+R)>>1 for the
// handle or as two buffers for the engine. Throws InputError for more than
// two channels without --channel, or a channel the file does not have.
Feed select_channels(const Audio &audio, const Options &opts);

// Reads a whole stream into memory (standard input).
std::vector<char> read_all(int fd);

}  // namespace vtool

#endif  // VELMORA_TOOL_AUDIO_INPUT_H
