// One input as the detector takes it: opened once (a path, a FIFO, a device
// or standard input), decoded chunk by chunk, resampled to a rate the
// detector supports and reduced to the channels the detector is fed.
#ifndef VELMORA_TOOL_DETECTOR_INPUT_H
#define VELMORA_TOOL_DETECTOR_INPUT_H

#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/input_bytes.h"
#include "input/input_options.h"
#include "input/resampler.h"
#include "input/sndfile_decoder.h"
#include "run/detector_settings.h"

namespace vtool {

// Rates a file may have to be resampled from.
inline constexpr int kMinResampleRate = 1000;
inline constexpr int kMaxResampleRate = 384000;

// The rates the detector supports, ascending.
std::vector<int> supported_rates();
bool is_supported_rate(int rate);

// The supported rate nearest to rate by the difference in Hz; halfway between
// two, the higher one (upsampling keeps the whole band).
int nearest_supported_rate(int rate);

// What an input is, for the reports.
struct InputInfo {
  std::string name;         // as shown: the path, or "standard input"
  std::string description;  // container and encoding
  int source_rate = 0;
  int rate = 0;      // the detector's
  int channels = 0;  // of the input
  bool resampled() const { return rate != source_rate; }
};

// Samples for the detector: mono, or two channels for the engine.
struct FeedBlock {
  std::vector<int16_t> left;
  std::vector<int16_t> right;  // empty for mono
  bool stereo() const { return !right.empty(); }
  std::size_t size() const { return left.size(); }
};

// Samples read ahead of a run (a stream's calibration lead-in), in pieces
// of bounded size: holding them never copies what is held.
using LeadIn = std::vector<FeedBlock>;

// Samples per channel in a lead-in.
inline std::size_t lead_in_size(const LeadIn &lead) {
  std::size_t n = 0;
  for (const FeedBlock &b : lead) n += b.size();
  return n;
}

class DetectorInput {
 public:
  // Opens path ("-": standard input) and checks it against the input
  // options; a stereo input is mixed to mono for the handle's path. Throws
  // InputError with the problem (without the file name).
  DetectorInput(const std::string &path, const InputOptions &opts, DetectorPath detector_path);
  // The same for bytes already at hand (name as shown in messages).
  DetectorInput(std::unique_ptr<InputBytes> stream, const std::string &name,
                const InputOptions &opts, DetectorPath detector_path);
  ~DetectorInput();
  DetectorInput(const DetectorInput &) = delete;
  DetectorInput &operator=(const DetectorInput &) = delete;

  const InputInfo &info() const { return info_; }
  // Delivers a stereo input as two channels on the handle's path too (the
  // detector mixes them itself), so that the run's audio outputs keep both.
  void keep_channels() { mix_ = false; }
  // Whether read() gives two channels.
  bool stereo() const { return info_.channels == 2 && !channel_ && !mix_; }
  bool raw() const { return reader_->raw(); }

  // Appends the next samples at the detector's rate to block (about
  // `frames` of them; fewer near the end), 0 at the end of the input.
  // Throws InputError when the input cannot be read.
  std::size_t read(FeedBlock *block, std::size_t frames);

  // One-line warnings about the data once it has ended (none when the run
  // was interrupted: the input did not end, it was cut short).
  std::vector<std::string> warnings() const { return reader_->warnings(); }

 private:
  void select(const std::vector<int16_t> &interleaved, FeedBlock *block) const;
  // Opens the decoder on stream_ and checks the input against the options.
  void open(const InputOptions &opts, DetectorPath detector_path);

  int fd_ = -1;
  bool own_fd_ = false;
  std::unique_ptr<InputBytes> stream_;
  std::unique_ptr<SndfileDecoder> reader_;
  std::unique_ptr<Resampler> resampler_;
  InputInfo info_;
  std::optional<int> channel_;  // 0-based channel picked
  bool mix_ = false;            // a stereo input mixed to mono
  bool ended_ = false;
  std::vector<int16_t> decoded_, resampled_;
};

}  // namespace vtool

#endif  // VELMORA_TOOL_DETECTOR_INPUT_H
