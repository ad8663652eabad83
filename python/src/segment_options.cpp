#include "segment_options.h"

#include <math.h>

#include <stdexcept>
#include <string>

#include "sample_rules.h"

namespace vpy {
namespace {

void check_ms(const char *name, double ms) {
  if (!(ms >= 0) || isinf(ms)) {
    throw std::invalid_argument(std::string(name) + " must be a finite number of milliseconds, " +
                                "0 or more, not " + std::to_string(ms));
  }
}

// block_ms at rate_hz in whole samples, as the tool rounds it.
int block_samples_for(int rate_hz, double block_ms) {
  check_ms("block_ms", block_ms);
  const int samples = vtool::block_samples_at(block_ms, rate_hz);
  if (samples < 1) {
    throw std::invalid_argument("block_ms " + std::to_string(block_ms) +
                                " is less than one sample at " + std::to_string(rate_hz) + " Hz");
  }
  if (samples > vtool::kMaxBlockSamples) {
    throw std::invalid_argument("block_ms " + std::to_string(block_ms) + " is more than " +
                                std::to_string(vtool::kMaxBlockSamples) + " samples at " +
                                std::to_string(rate_hz) + " Hz");
  }
  return samples;
}

}  // namespace

SegmentOptions segment_options(int rate_hz, double block_ms, double min_speech_ms,
                               double min_silence_ms, double pad_ms, bool no_warmup) {
  // An unsupported rate is reported when the decider is made.
  if (velmora_vad_rate_frame_samples(rate_hz) > 0) block_samples_for(rate_hz, block_ms);
  check_ms("min_speech_ms", min_speech_ms);
  check_ms("min_silence_ms", min_silence_ms);
  check_ms("pad_ms", pad_ms);
  const double max = VELMORA_VAD_SEGMENT_RULE_MAX_MS;
  if (min_speech_ms > max || min_silence_ms > max || pad_ms > max) {
    throw std::invalid_argument("min_speech_ms, min_silence_ms and pad_ms must be at most " +
                                std::to_string(static_cast<long>(max)) + " ms");
  }
  return {block_ms, min_speech_ms, min_silence_ms, pad_ms, no_warmup};
}

void apply_segment_options(VelmoraVadDecider *d, int rate_hz, const SegmentOptions &opts) {
  // Checked before: every call succeeds on a decider at its stream's start.
  velmora_vad_decider_set_block_samples(d, block_samples_for(rate_hz, opts.block_ms));
  velmora_vad_decider_set_segment_rules(d, opts.min_speech_ms, opts.min_silence_ms, opts.pad_ms);
  velmora_vad_decider_set_warmup_removal(d, opts.no_warmup ? 1 : 0);
}

}  // namespace vpy
