// The detector as the command-line tool drives it: fixed blocks from the
// first sample (block_ms rounded down to whole samples, the last block
// possibly shorter), one decision per block, optionally with the warm-up's
// voice removed by the tool's own rule. Input may arrive in pieces of any
// size; the detector is exact across splits, so a block that spans pieces
// decides as a whole one.
#ifndef VELMORA_PY_BLOCK_RUNNER_H
#define VELMORA_PY_BLOCK_RUNNER_H

#include <stdint.h>

#include "detector_settings.h"
#include "pcm_input.h"
#include "postprocess.h"

namespace vpy {

// block_ms at rate_hz in whole samples, as the tool rounds it; throws
// std::invalid_argument below one sample.
int block_samples_for(int rate_hz, double block_ms);

// min_speech_ms, min_silence_ms and pad_ms checked (finite, not negative).
vtool::PostprocessOptions postprocess_options(double min_speech_ms, double min_silence_ms,
                                              double pad_ms);

class BlockRunner {
 public:
  BlockRunner(int rate_hz, const Settings &settings, int block_samples, bool no_warmup);
  BlockRunner(const BlockRunner &) = delete;
  BlockRunner &operator=(const BlockRunner &) = delete;

  // Runs all of in; on_block(start, end, decision) for every block it
  // completes.
  template <typename OnBlock>
  void feed(const PcmInput &in, OnBlock &&on_block);
  // The end of the input: the last, shorter block if one is open.
  template <typename OnBlock>
  void finish(OnBlock &&on_block);
  // Back to the start of a stream, with the same settings.
  void reset();

  int64_t position() const { return position_; }
  int block_samples() const { return block_; }

 private:
  int decided(int decision) const { return no_warmup_ ? warmup_.block(decision) : decision; }

  VadPtr vad_;
  int block_;
  bool no_warmup_ = false;
  vtool::WarmupSuppressor warmup_;
  int64_t position_ = 0;     // samples fed
  int64_t block_start_ = 0;  // first sample of the open block
  int latest_ = 1;           // the detector's latest decision
};

template <typename OnBlock>
void BlockRunner::feed(const PcmInput &in, OnBlock &&on_block) {
  size_t at = 0;
  while (at < in.frames) {
    const int64_t block_end = block_start_ + block_;
    const size_t room = static_cast<size_t>(block_end - position_);
    const size_t n = in.frames - at < room ? in.frames - at : room;
    latest_ = feed_detector(vad_.get(), in, at, at + n);
    at += n;
    position_ += static_cast<int64_t>(n);
    if (position_ == block_end) {
      on_block(block_start_, block_end, decided(latest_));
      block_start_ = block_end;
    }
  }
}

template <typename OnBlock>
void BlockRunner::finish(OnBlock &&on_block) {
  if (position_ > block_start_) {
    on_block(block_start_, position_, decided(latest_));
    block_start_ = position_;
  }
}

}  // namespace vpy

#endif  // VELMORA_PY_BLOCK_RUNNER_H
