// The Haar packet of band_energies.h, scalar.
#include "band_energies.h"

namespace velmora {
namespace speech {
namespace {

// One split of N samples into N / 2 means and N / 2 half differences (kept
// when diff is not null); the differences' squares summed.
template <int N>
[[gnu::always_inline]] inline uint64_t split(const int16_t *in, int16_t *mean, int16_t *diff) {
  int64_t e = 0;
  for (int i = 0; i < N / 2; ++i) {
    const int32_t a = in[2 * i];
    const int32_t b = in[2 * i + 1];
    mean[i] = static_cast<int16_t>((a + b) >> 1);
    const int32_t d = (a - b) >> 1;
    if (diff != nullptr) diff[i] = static_cast<int16_t>(d);
    e += static_cast<int64_t>(d) * d;
  }
  return static_cast<uint64_t>(e);
}

template <int N>
[[gnu::always_inline]] inline uint64_t squares(const int16_t *in) {
  int64_t e = 0;
  for (int i = 0; i < N; ++i) e += static_cast<int64_t>(in[i]) * in[i];
  return static_cast<uint64_t>(e);
}

}  // namespace

void band_energies_scalar(const int16_t *frame, BandEnergies &out) {
  const int16_t *x = frame + kFrame - kWindow;  // the newest kWindow samples
  int16_t l1[kWindow / 2];  // 0-2000 Hz
  int16_t l2[kWindow / 4];  // 0-1000
  int16_t h2[kWindow / 4];  // 1000-2000
  int16_t l3[kWindow / 8];  // 0-500
  int16_t h3[kWindow / 8];  // 500-1000
  int16_t upper[kWindow / 8];
  int16_t a[kWindow / 16], b[kWindow / 16];
  out.energy[6] = split<kWindow>(x, l1, nullptr);
  split<kWindow / 2>(l1, l2, h2);
  // 1000-2000 Hz in two halves (a Haar split of a high band mirrors it:
  // its means hold the band's upper half).
  out.energy[4] = split<kWindow / 4>(h2, upper, nullptr);
  out.energy[5] = squares<kWindow / 8>(upper);
  split<kWindow / 4>(l2, l3, h3);
  out.energy[3] = split<kWindow / 8>(h3, a, nullptr);
  out.energy[2] = squares<kWindow / 16>(a);
  out.energy[1] = split<kWindow / 8>(l3, b, nullptr);
  out.energy[0] = squares<kWindow / 16>(b);
}

}  // namespace speech
}  // namespace velmora
