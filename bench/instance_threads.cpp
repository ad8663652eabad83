// Aggregate throughput of detector instances on threads, and the memory one
// stream costs.
//
//   velmora_instance_threads [SECONDS]
//
// For 1, 2 and all cores: N threads, each with its own detector at 16 kHz,
// each running SECONDS (default 1200) of speech-like audio in 20 ms blocks;
// prints the wall time, the aggregate audio seconds per second and the
// speed-up over one thread. Then the bytes per stream: velmora_vad_size()
// against the heap that WebRTC's VAD takes for one instance (measured with
// mallinfo2 around WebRtcVad_Create, when the benchmark is built with it).
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <thread>
#include <vector>

#include "signals.h"
#include "velmora/vad.h"
#if VELMORA_BENCH_WEBRTC
#include "webrtc_vad.h"
#endif

namespace {

constexpr int kRate = 16000;
constexpr size_t kBlock = kRate / 50;

// Runs one detector over the audio `passes` times; returns a checksum of the
// decisions so that nothing is optimised away.
long run_stream(const std::vector<int16_t> &audio, int passes) {
  VelmoraVad *vad = velmora_vad_new(kRate);
  long voiced = 0;
  for (int p = 0; p < passes; ++p) {
    for (size_t pos = 0; pos + kBlock <= audio.size(); pos += kBlock) {
      voiced += velmora_vad_process(vad, audio.data() + pos, kBlock);
    }
  }
  velmora_vad_free(vad);
  return voiced;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  const int seconds = argc > 1 ? atoi(argv[1]) : 1200;
  if (seconds < 10 || seconds % 10 != 0) {
    fprintf(stderr, "usage: %s [SECONDS, a multiple of 10]\n", argv[0]);
    return 2;
  }
  std::vector<int16_t> audio(static_cast<size_t>(kRate) * 10);  // 10 s, repeated
  velmora_bench::generate(velmora_bench::Signal::kSpeech, audio.data(),
                          static_cast<long>(audio.size()), kRate);
  const int passes = seconds / 10;
  const unsigned cores = std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1;
  std::vector<unsigned> counts = {1, 2};
  if (cores > 2) counts.push_back(cores);

  printf("instances on threads, 16 kHz, %d s of audio each, 20 ms blocks\n", seconds);
  printf("  threads  wall s  audio s per s  speed-up\n");
  double single = 0.0;
  for (unsigned n : counts) {
    std::vector<long> sums(n);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < n; ++t) {
      threads.emplace_back([&, t] { sums[t] = run_stream(audio, passes); });
    }
    for (std::thread &t : threads) t.join();
    const double wall = seconds_since(t0);
    const double rate = static_cast<double>(n) * seconds / wall;
    if (n == 1) single = rate;
    printf("  %7u  %6.2f  %13.0f  %8.2f\n", n, wall, rate, rate / single);
    for (long s : sums) {
      if (s != sums[0]) {
        fprintf(stderr, "threads disagree\n");
        return 1;
      }
    }
  }

  printf("bytes per stream\n");
  printf("  velmora_vad (velmora_vad_size)   %zu\n", velmora_vad_size());
#if VELMORA_BENCH_WEBRTC
  const size_t before = mallinfo2().uordblks;
  VadInst *peer = WebRtcVad_Create();
  const size_t after = mallinfo2().uordblks;
  if (peer != nullptr) printf("  WebRTC VAD (heap of one instance) %zu\n", after - before);
#else
  printf("  WebRTC VAD: not built in (libwebrtc-audio-processing not found)\n");
#endif
  return 0;
}
