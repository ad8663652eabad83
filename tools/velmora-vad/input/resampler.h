// Streaming sample-rate conversion with libsoxr (high quality, one thread,
// no dither, so the result is the same on every run and for any chunking).
#ifndef VELMORA_TOOL_RESAMPLER_H
#define VELMORA_TOOL_RESAMPLER_H

#include <soxr.h>
#include <stdint.h>

#include <cstddef>
#include <vector>

namespace vtool {

class Resampler {
 public:
  // Throws InputError when libsoxr refuses the conversion.
  Resampler(int from_rate, int to_rate, int channels);
  ~Resampler();
  Resampler(const Resampler &) = delete;
  Resampler &operator=(const Resampler &) = delete;

  // Converts frames interleaved frames of in (none: the end of the input,
  // flushing what the filter holds) and appends the output frames to out.
  void process(const int16_t *in, std::size_t frames, std::vector<int16_t> *out);

 private:
  soxr_t soxr_ = nullptr;
  unsigned channels_;
  double ratio_;
  std::vector<float> in_, out_;
};

}  // namespace vtool

#endif  // VELMORA_TOOL_RESAMPLER_H
