// Prints the speech model's probability of every frame, and the decisions,
// of a decider with automatic settings (so the model) over fixed generated
// signals at every rate, one channel and two, in 20 ms blocks. The golden
// test diffs this output against model_expected.txt on every target, so the
// probability is the same bit for bit everywhere (scripts/model/train.sh
// writes the file anew with new weights).
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "test_signals.h"
#include "velmora/decisions.h"

using namespace vadtest;

namespace {

// 4 s at `rate`: a second of noise, then a second of syllable-like bursts
// of a voiced buzz (a 120 to 180 Hz pulse train with its harmonics), then
// a tone pair, then noise; seed varies the noise.
std::vector<int16_t> signal(int rate, unsigned seed) {
  const size_t n = static_cast<size_t>(rate) * 4;
  return seeded_signal(n, SeededNoise(seed, 1u), 10, [rate](size_t i, int noise) -> long {
    const double t = static_cast<double>(i) / rate;
    double v = noise / 4.0;
    if (t >= 1 && t < 2) {
      const double f0 = 120 + 60 * sin(2 * M_PI * 0.7 * t);
      double buzz = 0;
      for (int k = 1; k <= 12; ++k) buzz += sin(2 * M_PI * k * f0 * t) / k;
      v += 6000 * buzz * fabs(sin(2 * M_PI * 2.5 * t));
    } else if (t >= 2 && t < 3) {
      v += 9000 * (sin(2 * M_PI * 440 * t) + 0.5 * sin(2 * M_PI * 660 * t));
    }
    return lround(v);
  });
}

struct Trace {
  std::string text;
};

void on_frame(void *ctx, const VelmoraVadFrame *f) {
  const VelmoraVadDeciderFrame *r = velmora_vad_decider_frame(f);
  char b[16];
  snprintf(b, sizeof b, " %d%c", r->probability, r->decision ? '+' : '-');
  static_cast<Trace *>(ctx)->text += b;
}

}  // namespace

int main() {
  for (size_t k = 0; velmora_vad_supported_rate(k) != 0; ++k) {
    const int rate = velmora_vad_supported_rate(k);
    const auto left = signal(rate, static_cast<unsigned>(rate));
    const auto right = signal(rate, static_cast<unsigned>(rate) + 1);
    for (int stereo = 0; stereo < 2; ++stereo) {
      VelmoraVadDecider *d = velmora_vad_decider_new(rate);
      if (d == nullptr) return 1;
      Trace t;
      velmora_vad_decider_set_auto(d, 1);
      velmora_vad_decider_set_frame_callback(d, on_frame, &t);
      const size_t block = static_cast<size_t>(rate / 50);
      std::string blocks;
      for (size_t pos = 0; pos + block <= left.size(); pos += block) {
        const int v = stereo ? velmora_vad_decider_process_stereo(d, &left[pos], &right[pos], block)
                             : velmora_vad_decider_process(d, &left[pos], block);
        blocks += static_cast<char>('0' + v);
      }
      velmora_vad_decider_free(d);
      printf("%d %s %s\n %s\n", rate, stereo ? "stereo" : "mono", blocks.c_str(), t.text.c_str());
    }
  }
  return 0;
}
