/*
 * Validates the block length and the segment rules given from Python, and sets up and resets the
 * state that BlockRunner's feed() and finish() advance. Values out of range leave as
 * std::invalid_argument with the value and its range in the text. The constructor ties the
 * detector to the warm-up suppressor where the warm-up applies, and reset() puts the detector, the
 * suppressor, the position and the latest decision back together, since feed() relies on them
 * agreeing.
 */
#include "block_runner.h"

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
  // The range test is negated because NaN fails both comparisons; testing ms < 0 || ms > max_ms
  // would let it through.
  if (!(ms >= 0 && ms <= max_ms)) {
    throw std::invalid_argument(std::string(name) + " " + number(ms) + " is out of range (0 to " +
                                number(max_ms) + " ms)");
  }
}

}  // namespace

int block_samples_for(int rate_hz, double block_ms) {
  // The tool's rule and limit: 1 to kMaxBlockSamples samples at the rate.
  const int samples =
      std::isfinite(block_ms) && block_ms > 0 ? vtool::block_samples_at(block_ms, rate_hz) : 0;
  // At 8000 Hz, 0.1 ms is 0.8 of a sample, which rounds down to 0 and is refused; the message then
  // gives 0.125 ms as the lowest length.
  if (samples < 1 || samples > vtool::kMaxBlockSamples) {
    throw std::invalid_argument(
        "block_ms " + number(block_ms) + " is out of range at " + std::to_string(rate_hz) +
        " Hz (" + number(1000.0 / rate_hz) + " to below " +
        number(1000.0 * (vtool::kMaxBlockSamples + 1) / rate_hz) + " ms: 1 to " +
        std::to_string(vtool::kMaxBlockSamples) + " samples)");
  }
  return samples;
}

vtool::PostprocessOptions postprocess_options(double min_speech_ms, double min_silence_ms,
                                              double pad_ms) {
  check_ms("min_speech_ms", min_speech_ms, vtool::kMaxPostprocessMs);
  check_ms("min_silence_ms", min_silence_ms, vtool::kMaxPostprocessMs);
  check_ms("pad_ms", pad_ms, vtool::kMaxPostprocessMs);
  vtool::PostprocessOptions o;
  o.min_speech_ms = min_speech_ms;
  o.min_silence_ms = min_silence_ms;
  o.pad_ms = pad_ms;
  return o;
}

BlockRunner::BlockRunner(int rate_hz, const Settings &settings, int block_samples, bool no_warmup)
    : vad_(new_detector(rate_hz, settings)), block_(block_samples) {
  // As the tool has it: the warm-up exists only where the detector decides
  // frames (not in the bypass, not while a decision is forced).
  no_warmup_ =
      no_warmup && vtool::warmup_applies(velmora_vad_attenuation(vad_.get()),
                                         velmora_vad_forced(vad_.get()) != VELMORA_VAD_FORCE_NONE);
  // The detector keeps the address of warmup_, which stays good because a BlockRunner cannot be
  // copied.
  if (no_warmup_) {
    velmora_vad_set_frame_callback(vad_.get(), vtool::WarmupSuppressor::on_frame, &warmup_);
  }
}

void BlockRunner::reset() {
  velmora_vad_reset(vad_.get());
  warmup_ = vtool::WarmupSuppressor();
  position_ = block_start_ = 0;
  // A call with no samples fetches the decision after the reset, so that latest_ does not carry
  // over from the old stream.
  latest_ = velmora_vad_process(vad_.get(), nullptr, 0);
}

}  // namespace vpy
