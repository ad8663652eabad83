// Prints the detector's decisions and final state for a fixed set of
// generated signals at every rate and several attenuations, through the
// handle family (mono, 20 ms blocks) and the engine family (two channels,
// 10 ms blocks). The golden test diffs this output against expected.txt, so
// any change to a single bit of the signal path shows up.
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "detector_state.h"
#include "test_signals.h"

using namespace vadtest;

namespace {

void print_state(const char *path, int rate, int mode, const std::string &decisions) {
  printf("%s %d %d %s\n", path, rate, mode, decisions.c_str());
  printf("  state %d %d %d %d %d %lld %.17g %.17g %d %d %d\n", m_VAD_data1[0], m_VAD_data1[1],
         m_VAD_data2[0], m_VAD_data2[1], m_counter, static_cast<long long>(m_VAD_ENERGY), m_MeanE,
         m_MeanSZC, m_frm_cnt, m_HangOverCnt, m_VAD_DECISION);
}

// 6 s at `rate`: 1 s of loud tones with noise, 2 s of faint noise, 1 s of
// moderate tones, 2 s of digital silence; seed varies the noise (+-128).
std::vector<int16_t> golden_signal(int rate, unsigned seed) {
  const size_t n = static_cast<size_t>(rate) * 6;
  return seeded_signal(n, SeededNoise(seed, 1u), 8, [rate](size_t i, int noise) -> long {
    const double t = static_cast<double>(i) / rate;
    const double tone = sin(2 * M_PI * 440 * t) + 0.5 * sin(2 * M_PI * 1250 * t);
    double v;
    if (t < 1) v = 14000 * tone + 16 * noise;
    else if (t < 3) v = noise / 32.0;
    else if (t < 4) v = 2500 * tone * sin(M_PI * (t - 3)) + noise;
    else v = 0;
    return lround(v);
  });
}

}  // namespace

int main() {
  const int modes[] = {36, 20, 6, -6};
  for (const RateRow &r : kRates) {
    const auto left = golden_signal(r.rate_hz, static_cast<unsigned>(r.rate_hz));
    const auto right = golden_signal(r.rate_hz, static_cast<unsigned>(r.rate_hz) + 1);
    const size_t n = left.size();
    for (int mode : modes) {
      // Handle family, as an audio client uses it.
      const int block = r.rate_hz / 50;
      std::vector<uint64_t> storage((sizeof(VadHandle) + block * sizeof(int16_t)) / 8 + 1);
      VadHandle *h = reinterpret_cast<VadHandle *>(storage.data());
      reset_to_load_state();
      VoiceActivityDetectionInit();
      VoiceActivityDetectionConfigAll(h, r.rate_hz, 2 * block, nullptr, 1, 0, 0, 0);
      Zorva_VOR_SetMode(mode);
      std::string decisions;
      for (size_t pos = 0; pos + block <= n; pos += block) {
        h->pInOut = const_cast<int16_t *>(&left[pos]);
        h->frameLength = static_cast<int16_t>(2 * block);
        decisions += static_cast<char>('0' + VoiceActivityDetectionExe(h));
      }
      print_state("handle", r.rate_hz, mode, decisions);

      // Engine family, two distinct channels.
      engine_setup(r.rate_hz, mode);
      VoiceActivityDetectionSamplingRateConfig(h, r.rate_hz);
      const int eblock = r.rate_hz / 100;
      decisions.clear();
      for (size_t pos = 0; pos + eblock <= n; pos += eblock)
        decisions += static_cast<char>('0' + Zorva_VOR(&left[pos], &right[pos], eblock));
      print_state("engine", r.rate_hz, mode, decisions);
    }
  }
  return 0;
}
