// The Haar packet of band_energies.h, scalar.
#include "band_energies.h"

namespace velmora {
namespace speech {
namespace {

// One split of n samples into n / 2 means and n / 2 half differences; the
// differences' squares summed.
uint64_t split(const int16_t *in, int n, int16_t *mean, int16_t *diff) {
  uint64_t e = 0;
  for (int i = 0; i < n / 2; ++i) {
    const int32_t a = in[2 * i];
    const int32_t b = in[2 * i + 1];
    mean[i] = static_cast<int16_t>((a + b) >> 1);
    const int32_t d = (a - b) >> 1;
    if (diff != nullptr) diff[i] = static_cast<int16_t>(d);
    e += static_cast<uint64_t>(static_cast<uint32_t>(d * d));
  }
  return e;
}

uint64_t squares(const int16_t *in, int n) {
  uint64_t e = 0;
  for (int i = 0; i < n; ++i) e += static_cast<uint64_t>(static_cast<uint32_t>(in[i] * in[i]));
  return e;
}

}  // namespace

void band_energies_scalar(const int16_t *frame, BandEnergies &out) {
  int16_t l1[kFrame / 2];      // 0-2000 Hz
  int16_t l2[kFrame / 4];      // 0-1000
  int16_t h2[kFrame / 4];      // 1000-2000
  int16_t l3[kLowSamples];     // 0-500
  int16_t h3[kFrame / 8];      // 500-1000
  int16_t scratch[kFrame / 8];
  int16_t a[kFrame / 16], b[kFrame / 16];
  out.energy[6] = split(frame, kFrame, l1, nullptr);
  split(l1, kFrame / 2, l2, h2);
  // 1000-2000 Hz in two halves (a Haar split of a high band mirrors it:
  // its means hold the band's upper half).
  out.energy[4] = split(h2, kFrame / 4, scratch, nullptr);
  out.energy[5] = squares(scratch, kFrame / 8);
  split(l2, kFrame / 4, l3, h3);
  out.energy[3] = split(h3, kFrame / 8, a, nullptr);
  out.energy[2] = squares(a, kFrame / 16);
  out.energy[1] = split(l3, kFrame / 8, b, nullptr);
  out.energy[0] = squares(b, kFrame / 16);
  for (int i = 0; i < kLowSamples; ++i) out.low[i] = l3[i];
}

}  // namespace speech
}  // namespace velmora
