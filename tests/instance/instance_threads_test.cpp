// Detectors on several threads at once, each on its own stream, decide
// exactly as the same detectors run one after another. Run under
// ThreadSanitizer by the tsan preset, which also proves that the library
// shares no state between detectors.
#include <gtest/gtest.h>
#include <stdint.h>

#include <thread>
#include <vector>

#include "test_random.h"
#include "velmora/vad.h"

namespace {

struct Stream {
  int rate;
  std::vector<int16_t> samples;
  std::vector<int> decisions;
  std::vector<double> scores;
};

void record_score(void *ctx, const VelmoraVadFrame *frame) {
  static_cast<Stream *>(ctx)->scores.push_back(frame->score_db);
}

void run(Stream &s) {
  VelmoraVad *vad = velmora_vad_new(s.rate);
  velmora_vad_set_frame_callback(vad, record_score, &s);
  const size_t block = static_cast<size_t>(s.rate / 50);
  for (size_t pos = 0; pos < s.samples.size(); pos += block) {
    const size_t n = std::min(block, s.samples.size() - pos);
    s.decisions.push_back(velmora_vad_process(vad, s.samples.data() + pos, n));
  }
  velmora_vad_free(vad);
}

TEST(InstanceThreads, ParallelRunsGiveTheSequentialResults) {
  constexpr int kThreads = 8;
  vadtest::Rng rng(42);
  std::vector<Stream> sequential(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    Stream &s = sequential[static_cast<size_t>(t)];
    s.rate = velmora_vad_supported_rate(static_cast<size_t>(t));
    s.samples.resize(static_cast<size_t>(s.rate));  // 1 s
    for (size_t i = 0; i < s.samples.size(); ++i) {
      const bool loud = (i / 4000) % 2 == 0;
      s.samples[i] = static_cast<int16_t>(loud ? rng.sample() : rng.sample() / 256);
    }
  }
  std::vector<Stream> parallel = sequential;
  for (Stream &s : sequential) run(s);
  std::vector<std::thread> threads;
  for (Stream &s : parallel) threads.emplace_back(run, std::ref(s));
  for (std::thread &t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(parallel[static_cast<size_t>(t)].decisions, sequential[static_cast<size_t>(t)].decisions) << t;
    EXPECT_EQ(parallel[static_cast<size_t>(t)].scores, sequential[static_cast<size_t>(t)].scores) << t;
    EXPECT_FALSE(sequential[static_cast<size_t>(t)].scores.empty());
  }
}

}  // namespace
