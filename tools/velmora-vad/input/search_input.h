// The tool's audio input (decoding, resampling, channel selection) as the
// settings search and the automatic settings read it: from the start each
// time it is opened.
#ifndef VELMORA_TOOL_SEARCH_INPUT_H
#define VELMORA_TOOL_SEARCH_INPUT_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "labels.h"
#include "tuning.h"

namespace vtool {

struct InputInfo;
struct FeedBlock;
using LeadIn = std::vector<FeedBlock>;
class DetectorInput;

// An open input as a source for the block runner (block_runner.h): first
// the samples of lead_in (a calibration lead-in already read from it), then
// those read from it. Once stop (when given) returns true it reads no more
// from the input.
class InputSamples : public SampleSource {
 public:
  explicit InputSamples(DetectorInput &input, LeadIn lead_in, bool (*stop)(void *) = nullptr,
                        void *stop_ctx = nullptr);
  ~InputSamples() override;
  std::size_t read(int16_t *left, int16_t *right, std::size_t max) override;

 private:
  DetectorInput &input_;
  LeadIn lead_in_;                    // pieces not yet handed on, from next_lead_
  std::size_t next_lead_ = 0;
  std::unique_ptr<FeedBlock> block_;  // read and not yet handed on from used_
  std::size_t used_ = 0;
  bool (*stop_)(void *);
  void *stop_ctx_;
};

// Channels the detector is fed for an input: 2 for a stereo input on the
// engine's path without --channel, otherwise 1.
int feed_channels(const InputInfo &info, const Options &opts);

// The input at path as the search reads it, with its reference spans (may
// be empty). Opens it once to learn its rate and channels; throws
// InputError (standard input cannot be read twice, so it is refused).
TuneInput tune_input(const std::string &path, const Options &opts, std::vector<TimeSpan> reference);

// Whether path can be read again from the start: a regular file, not
// standard input, a pipe or a device.
bool rereadable(const std::string &path);

// The most a stream's calibration lead-in holds: 2 GiB of 16-bit samples
// (18.6 hours of mono at 16 kHz). A longer --calibrate measures this much.
inline constexpr int64_t kMaxLeadInBytes = int64_t{1} << 31;

// The next `samples` samples per channel of input (fewer at its end, and
// at most kMaxLeadInBytes: *capped is then set), read into memory: the
// calibration lead-in of a stream. It holds what has been read, never the
// whole window ahead. Throws InputError.
LeadIn read_lead_in(DetectorInput &input, int64_t samples, bool *capped);

// Samples in memory as the search reads them (block: not copied, must
// outlive the result), at the input's rate and block length.
TuneInput buffered_tune_input(const FeedBlock &block, const std::string &name, int rate,
                              int block_samples);

}  // namespace vtool

#endif  // VELMORA_TOOL_SEARCH_INPUT_H
