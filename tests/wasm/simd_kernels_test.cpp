// The WebAssembly SIMD passes (src/engine/wasm/) against the scalar code
// beside them, on every edge their lanes have: full-scale samples and runs of
// -32768 (pair sums of 2^31 in the energy's 32-bit lanes), feed-forward
// values across the whole 32-bit range with every gain's bit pattern,
// conditioning gains up to 2^14 on mono and stereo input, and every length
// around a vector's. Built by emcc with -msimd128 as a standalone module
// (no imports) and run under Node (scripts/test-js.sh): the exported
// differences(kernel) counts each kernel's differences from the scalar code
// (0: sum_of_squares, 1: output_gain, 2: conditioning).
#include <stdint.h>

#include "block.h"
#include "fixed_point.h"
#include "framing.h"
#include "wasm/condition_simd128.h"
#include "wasm/output_gain_simd128.h"
#include "wasm/sum_of_squares_simd128.h"

namespace {

uint32_t rng = 12345;
uint32_t next() {
  rng ^= rng << 13;
  rng ^= rng >> 17;
  rng ^= rng << 5;
  return rng;
}

// A sample: mostly random, with the extremes often.
int16_t sample(int kind) {
  switch (kind % 4) {
    case 0: return static_cast<int16_t>(next());
    case 1: return -32768;
    case 2: return next() & 1 ? 32767 : -32768;
    default: return static_cast<int16_t>(static_cast<int32_t>(next() % 201) - 100);
  }
}

int failures[3];
void fail(int kernel) { ++failures[kernel]; }

}  // namespace

void check() {
  static int16_t a[80], b[80], out[80], want[80];
  static int32_t y[80];
  for (int round = 0; round < 4000; ++round) {
    const int n = round % 41 + (round % 3 == 0 ? 39 : 0);  // 0..79
    for (int i = 0; i < n; ++i) {
      a[i] = sample(round + (i & 1));
      b[i] = sample(round / 7 + i);
      y[i] = static_cast<int32_t>(next());
    }
    const uint64_t s = velmora::simd128::sum_of_squares(a, n);
    const uint64_t r = velmora::sum_of_squares_ref(a, n);
    if (s != r) fail(0);

    const int16_t gain = static_cast<int16_t>(round % 5 == 0 ? 32767 : 1 + next() % 32767);
    velmora::simd128::output_gain(y, out, n, gain);
    for (int i = 0; i < n; ++i) {
      const int16_t w = velmora::mul32x16_wrap_hi16(y[i], gain);
      if (out[i] != w) fail(1);
    }

    const int16_t g16 = static_cast<int16_t>(round % 6 == 0 ? (1 << 14) - 1 : next() % (1 << 14));
    for (int stereo = 0; stereo < 2; ++stereo) {
      const int16_t *right = stereo ? b : a;
      const int done = velmora::simd128::condition_prescaled(a, right, out, n, g16);
      for (int i = 0; i < done; ++i) {
        const int16_t v = stereo ? velmora::low16((a[i] + b[i]) >> 1) : a[i];
        want[i] = velmora::block_detail::condition_prescale_one(g16, v);
        if (out[i] != want[i]) fail(2);
      }
      if (done != n - n % 8) fail(2);
    }
  }
}

extern "C" __attribute__((export_name("differences"))) int differences(int kernel) {
  static bool checked = false;
  if (!checked) check();
  checked = true;
  return kernel >= 0 && kernel < 3 ? failures[kernel] : -1;
}
