/*
 * Lets a file be decoded repeatedly from its start. tune_input opens it once to learn rate and
 * channels, then returns a TuneInput whose open callback builds a fresh InputSource per pass. Each
 * InputSource buffers one decoded block and hands it out in pieces.
 */
#include "audio_source.h"

#include <algorithm>

#include "audio_input.h"
#include "tool_error.h"

namespace vtool {
namespace {

class InputSource : public SampleSource {
 public:
  InputSource(const std::string &path, const Options &opts) : input_(path, opts) {}
  std::size_t read(int16_t *left, int16_t *right, std::size_t max) override {
    // Refills only once drained, so a 1000-sample block read with max 480 gives 480, 480, then 40:
    // a short count does not mean the end.
    if (used_ == block_.size()) {
      block_.left.clear();
      block_.right.clear();
      used_ = 0;
      if (input_.read(&block_, max) == 0) return 0;
    }
    const std::size_t n = std::min(max, block_.size() - used_);
    std::copy_n(block_.left.data() + used_, n, left);
    if (right != nullptr && block_.stereo()) std::copy_n(block_.right.data() + used_, n, right);
    used_ += n;
    return n;
  }

 private:
  AudioInput input_;
  FeedBlock block_;
  std::size_t used_ = 0;
};

}  // namespace

int feed_channels(const InputInfo &info, const Options &opts) {
  return info.channels == 2 && opts.api == Api::kEngine && !opts.channel ? 2 : 1;
}

TuneInput tune_input(const std::string &path, const Options &opts,
                     std::vector<TimeSpan> reference) {
  if (path == "-") {
    throw InputError("standard input cannot be read more than once: give a file");
  }
  const AudioInput probe(path, opts);
  const InputInfo &info = probe.info();
  TuneInput in;
  in.name = path;
  in.rate = info.rate;
  in.block_samples = block_samples_for(opts, info.rate);
  in.stereo = feed_channels(info, opts) == 2;
  // Captures copies, since the callback outlives both parameters.
  in.open = [path, opts] { return std::make_unique<InputSource>(path, opts); };
  in.reference = std::move(reference);
  return in;
}

}  // namespace vtool
