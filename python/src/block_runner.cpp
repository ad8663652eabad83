#include "block_runner.h"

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

}  // namespace

int block_samples_for(int rate_hz, double block_ms) {
  check_ms("block_ms", block_ms);
  // The tool's rule and limit.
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

vtool::PostprocessOptions postprocess_options(double min_speech_ms, double min_silence_ms,
                                              double pad_ms) {
  check_ms("min_speech_ms", min_speech_ms);
  check_ms("min_silence_ms", min_silence_ms);
  check_ms("pad_ms", pad_ms);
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
  no_warmup_ = no_warmup &&
               vtool::warmup_applies(velmora_vad_attenuation(vad_.get()),
                                     velmora_vad_forced(vad_.get()) != VELMORA_VAD_FORCE_NONE);
  if (no_warmup_) {
    velmora_vad_set_frame_callback(vad_.get(), vtool::WarmupSuppressor::on_frame, &warmup_);
  }
}

void BlockRunner::reset() {
  velmora_vad_reset(vad_.get());
  warmup_ = vtool::WarmupSuppressor();
  position_ = block_start_ = 0;
  latest_ = velmora_vad_process(vad_.get(), nullptr, 0);
}

}  // namespace vpy
