#include "segment_options.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "sample_rules.h"

namespace vpy {
namespace {

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A duration from 0 to max_ms, NaN refused.
void check_ms(const char *name, double ms, double max_ms) {
  if (!(ms >= 0 && ms <= max_ms)) {
    throw std::invalid_argument(std::string(name) + " " + number(ms) + " is out of range (0 to " +
                                number(max_ms) + " ms)");
  }
}

// block_ms at rate_hz in whole samples, as the tool rounds it.
int block_samples_for(int rate_hz, double block_ms) {
  // The tool's rule and limit: 1 to kMaxBlockSamples samples at the rate.
  const int samples =
      std::isfinite(block_ms) && block_ms > 0 ? vtool::block_samples_at(block_ms, rate_hz) : 0;
  if (samples < 1 || samples > vtool::kMaxBlockSamples) {
    throw std::invalid_argument(
        "block_ms " + number(block_ms) + " is out of range at " + std::to_string(rate_hz) +
        " Hz (" + number(1000.0 / rate_hz) + " to below " +
        number(1000.0 * (vtool::kMaxBlockSamples + 1) / rate_hz) + " ms: 1 to " +
        std::to_string(vtool::kMaxBlockSamples) + " samples)");
  }
  return samples;
}

}  // namespace

SegmentOptions segment_options(int rate_hz, double block_ms, double min_speech_ms,
                               double min_silence_ms, double pad_ms, bool no_warmup) {
  // An unsupported rate is reported when the decider is made.
  if (velmora_vad_rate_frame_samples(rate_hz) > 0) block_samples_for(rate_hz, block_ms);
  // The tool's limit, within the library's.
  check_ms("min_speech_ms", min_speech_ms, vtool::kMaxPostprocessMs);
  check_ms("min_silence_ms", min_silence_ms, vtool::kMaxPostprocessMs);
  check_ms("pad_ms", pad_ms, vtool::kMaxPostprocessMs);
  return {block_ms, min_speech_ms, min_silence_ms, pad_ms, no_warmup};
}

void apply_segment_options(VelmoraVadDecider *d, int rate_hz, const SegmentOptions &opts) {
  // Checked before: every call succeeds on a decider at its stream's start.
  // As the tool: rules and warm-up removal left unset (to the automatic
  // settings' choice, when on) unless asked for.
  velmora_vad_decider_set_block_samples(d, block_samples_for(rate_hz, opts.block_ms));
  if (opts.min_speech_ms > 0 || opts.min_silence_ms > 0 || opts.pad_ms > 0) {
    velmora_vad_decider_set_segment_rules(d, opts.min_speech_ms, opts.min_silence_ms, opts.pad_ms);
  }
  if (opts.no_warmup) velmora_vad_decider_set_warmup_removal(d, 1);
}

}  // namespace vpy
