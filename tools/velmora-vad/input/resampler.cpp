/*
 * Converts interleaved 16-bit audio to another sample rate through one soxr stream that lives as
 * long as the object, so filter state carries over from one process call to the next. Each call
 * scales its input to floats, lets soxr fill a scratch buffer and appends the rounded, clipped
 * result to the caller's vector. The call with zero frames drains the filter and must come last.
 */
#include "input/resampler.h"

#include <cmath>
#include <string>

#include "cli/tool_error.h"

namespace vtool {

Resampler::Resampler(int from_rate, int to_rate, int channels)
    : channels_(static_cast<unsigned>(channels)), ratio_(static_cast<double>(to_rate) / from_rate) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t err = nullptr;
  soxr_ = soxr_create(from_rate, to_rate, channels_, &err, &io, &quality, &runtime);
  if (err != nullptr || soxr_ == nullptr) {
    throw InputError(std::string("resampling failed (") + (err ? err : "no resampler") + ")");
  }
}

Resampler::~Resampler() { soxr_delete(soxr_); }

void Resampler::process(const int16_t *in, std::size_t frames, std::vector<int16_t> *out) {
  const std::size_t n = frames * channels_;
  in_.resize(n);
  for (std::size_t i = 0; i < n; ++i) in_[i] = static_cast<float>(in[i]) / 32768.0f;
  // Room for the expected output plus 64 frames of slack: 160 frames from 8000 to 16000 Hz give
  // 320 + 64 = 384.
  const auto cap = static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio_)) + 64;
  out_.resize(cap * channels_);
  std::size_t consumed = 0;
  // soxr takes all the input it is given once its output has room; at the
  // end it is called until it has nothing left.
  for (;;) {
    std::size_t idone = 0, odone = 0;
    const float *src = frames > 0 ? in_.data() + consumed * channels_ : nullptr;
    const soxr_error_t err =
        soxr_process(soxr_, src, frames - consumed, &idone, out_.data(), cap, &odone);
    if (err != nullptr) throw InputError(std::string("resampling failed (") + err + ")");
    consumed += idone;
    for (std::size_t i = 0; i < odone * channels_; ++i) {
      // Full scale 1.0 would become 32768, one above the int16_t range, so values are clipped
      // before the cast.
      const double v = std::round(static_cast<double>(out_[i]) * 32768.0);
      out->push_back(static_cast<int16_t>(v > 32767.0 ? 32767.0 : (v < -32768.0 ? -32768.0 : v)));
    }
    // A completely filled buffer may mean that more output is waiting, so the loop also goes round
    // again when odone equals cap.
    if (frames > 0 ? consumed >= frames && odone < cap : odone == 0) break;
  }
}

}  // namespace vtool
