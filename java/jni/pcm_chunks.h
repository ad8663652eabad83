// Samples for the detector from the forms Java hands over: 16-bit
// little-endian bytes at any alignment, and floats in full scale (the
// tool's rule, tools/sample_rules.h), converted a chunk at a time into a
// buffer the native object owns. A block longer than a chunk is processed
// in pieces, which decides the same frames and blocks (both run across
// calls) and returns the same latest decision.
#ifndef VELMORA_JNI_PCM_CHUNKS_H
#define VELMORA_JNI_PCM_CHUNKS_H

#include <stddef.h>
#include <stdint.h>

#include "sample_rules.h"

namespace vjni {

// Samples per chunk.
constexpr size_t kChunkSamples = 1024;

inline void pcm16_from_le_bytes(const uint8_t *in, int16_t *out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8)));
  }
}

inline void pcm16_from_floats(const float *in, int16_t *out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = vtool::pcm16_from_unit(in[i]);
}

// Runs n samples through chunk: fill(done, m) puts samples [done, done + m)
// into chunk (false: stop, an exception is pending), then process(m)
// hands them over and returns the latest decision or a negative error,
// which stops the loop. Returns the last result, or latest for n = 0.
template <typename Fill, typename Process>
int in_chunks(size_t n, int latest, Fill fill, Process process) {
  int result = latest;
  for (size_t done = 0; done < n;) {
    const size_t m = n - done < kChunkSamples ? n - done : kChunkSamples;
    if (!fill(done, m)) break;
    result = process(m);
    if (result < 0) break;
    done += m;
  }
  return result;
}

}  // namespace vjni

#endif  // VELMORA_JNI_PCM_CHUNKS_H
