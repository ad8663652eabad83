#include "segment_options.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "sample_rules.h"

namespace vpy {
namespace {

// block_ms at rate_hz in whole samples, as the tool rounds it.
int block_samples_for(int rate_hz, double block_ms) {
  const int samples =
      std::isfinite(block_ms) && block_ms > 0 ? vtool::block_samples_at(block_ms, rate_hz) : 0;
  if (samples < 1 || samples > VELMORA_VAD_BLOCK_MAX_SAMPLES) {
    throw std::invalid_argument(
        "block_ms " + number_text(block_ms) + " is out of range at " + std::to_string(rate_hz) +
        " Hz (" + number_text(1000.0 / rate_hz) + " to below " +
        number_text(1000.0 * (VELMORA_VAD_BLOCK_MAX_SAMPLES + 1) / rate_hz) + " ms: 1 to " +
        std::to_string(VELMORA_VAD_BLOCK_MAX_SAMPLES) + " samples)");
  }
  return samples;
}

void check(int code) {
  // Checked before: every call succeeds on a decider at its stream's start.
  if (code != 0) throw std::invalid_argument(velmora_vad_strerror(code));
}

}  // namespace

void check_segment_options(int rate_hz, const Options &opts) {
  // An unsupported rate is reported when the decider is made.
  if (velmora_vad_rate_frame_samples(rate_hz) > 0) {
    block_samples_for(rate_hz, opts.value_or_default(Key::kBlockMs));
  }
}

void apply_segment_options(VelmoraVadDecider *d, int rate_hz, const Options &opts) {
  check(velmora_vad_decider_set_block_samples(
      d, block_samples_for(rate_hz, opts.value_or_default(Key::kBlockMs))));
  check(velmora_vad_decider_set_segment_rules(d, opts.value_or_default(Key::kMinSpeechMs),
                                              opts.value_or_default(Key::kMinSilenceMs),
                                              opts.value_or_default(Key::kPadMs)));
  check(velmora_vad_decider_set_max_speech(d, opts.value_or_default(Key::kMaxSpeechMs)));
  if (opts[Key::kNoWarmup]) {
    check(velmora_vad_decider_set_warmup_removal(d, *opts[Key::kNoWarmup] != 0 ? 1 : 0));
  }
}

}  // namespace vpy
