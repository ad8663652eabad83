// The one loop that runs a detector, a decider or its measurement over a
// source of samples in blocks. The tool's detector run and its --auto
// measurement, and the settings search's runs, all go through it; Python's
// package hands its whole buffers to the decider, which cuts the blocks
// itself, and the benchmarks time the library's own calls.
#ifndef VELMORA_ANALYSIS_BLOCK_RUNNER_H
#define VELMORA_ANALYSIS_BLOCK_RUNNER_H

#include <stdint.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vtool {

// Samples at the detector's rate, mono or two channels.
class SampleSource {
 public:
  virtual ~SampleSource() = default;
  // Reads up to max samples per channel into left (and right for two
  // channels); returns the count, 0 at the end. Throws InputError.
  virtual std::size_t read(int16_t *left, int16_t *right, std::size_t max) = 0;
};

// Fills up to n samples per channel; fewer only at the end of the source.
inline std::size_t read_full(SampleSource &src, int16_t *left, int16_t *right, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const std::size_t k = src.read(left + got, right ? right + got : nullptr, n - got);
    if (k == 0) break;
    got += k;
  }
  return got;
}

// Reads src from where it is in blocks of `block` samples per channel (fewer
// only at its end, or at max_samples when that is above 0) and hands each to
// fn(left, right, n), right null for mono; returns the samples per channel
// handed on. A detector's frames run across blocks, so where a measurement's
// pieces are cut does not change it.
template <class Fn>
int64_t for_each_block(SampleSource &src, bool stereo, std::size_t block, int64_t max_samples,
                       Fn &&fn) {
  std::vector<int16_t> left(block), right(stereo ? block : 0);
  int16_t *const r = stereo ? right.data() : nullptr;
  int64_t total = 0;
  for (;;) {
    std::size_t want = block;
    if (max_samples > 0) {
      want = static_cast<std::size_t>(
          std::min<int64_t>(static_cast<int64_t>(block), max_samples - total));
    }
    if (want == 0) break;
    const std::size_t n = read_full(src, left.data(), r, want);
    if (n == 0) break;
    fn(static_cast<const int16_t *>(left.data()), static_cast<const int16_t *>(r), n);
    total += static_cast<int64_t>(n);
  }
  return total;
}

}  // namespace vtool

#endif  // VELMORA_ANALYSIS_BLOCK_RUNNER_H
