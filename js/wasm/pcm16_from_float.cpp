// Float samples to the detector's 16-bit input, by the command-line tool's
// own rule (sample_rules.h), so that a Float32Array gives the decisions the
// tool gives for a float file with the same samples.
#include <stddef.h>
#include <stdint.h>

#include "sample_rules.h"

extern "C" __attribute__((visibility("default"))) void velmora_wasm_pcm16_from_float(
    const float *in, int16_t *out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = vtool::pcm16_from_unit(in[i]);
}
