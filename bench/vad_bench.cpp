// Benchmark of the detector against WebRTC's VAD on the same audio.
//
// Every benchmark runs a continuous stream (two seconds of a generated
// speech-like or noise signal, repeated) through one call family at one rate
// and block length, and reports
//   audio_s_cpu  CPU time per second of audio (seconds; 10u = 10 us).
// After the run a summary gives every configuration's cost per audio second
// and per sample and, at 16000 and 48000 Hz, its cost divided by that of
// WebRTC's VAD (10 ms frames) at the same rate on the same signal. With
// --benchmark_repetitions the summary takes each benchmark's fastest run.
// WebRTC's VAD is measured when the build found libwebrtc-audio-processing
// (VELMORA_BENCH_WEBRTC); the summary then also holds the ratios.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "detector_setup.h"
#include "signals.h"
#include "velmora_vad.h"

#if VELMORA_BENCH_WEBRTC
#include "webrtc_vad.h"
#endif

namespace {

using velmora_bench::Signal;

constexpr int kStreamSeconds = 2;

struct Stream {
  int rate;
  std::vector<int16_t> samples;
};

// One generated stream per rate and signal, shared by all benchmarks.
const Stream &stream(Signal s, int rate) {
  static std::map<std::pair<int, int>, Stream> cache;
  auto key = std::make_pair(static_cast<int>(s), rate);
  auto it = cache.find(key);
  if (it == cache.end()) {
    Stream st{rate, std::vector<int16_t>(static_cast<size_t>(rate) * kStreamSeconds)};
    velmora_bench::generate(s, st.samples.data(), static_cast<long>(st.samples.size()), rate);
    it = cache.emplace(key, std::move(st)).first;
  }
  return it->second;
}

// Counters common to every benchmark: the stream's samples per iteration.
void set_counters(benchmark::State &state, int rate, size_t samples_per_iter) {
  const double audio_s = static_cast<double>(samples_per_iter) / rate;
  state.counters["audio_s_cpu"] = benchmark::Counter(
      audio_s, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(samples_per_iter));
}

// The engine call, mono, configured as for the handle family.
void bench_engine(benchmark::State &state, Signal s, int rate, int block) {
  const Stream &st = stream(s, rate);
  velmora_bench::HandleStorage storage;
  int16_t *in = const_cast<int16_t *>(st.samples.data());
  velmora_bench::configure_detector(storage.handle(), rate, block, in);
  const size_t blocks = st.samples.size() / static_cast<size_t>(block);
  int voiced = 0;
  for (auto _ : state) {
    for (size_t b = 0; b < blocks; ++b) {
      const int16_t *p = st.samples.data() + b * static_cast<size_t>(block);
      voiced += Zorva_VOR(p, p, block);
    }
    benchmark::DoNotOptimize(voiced);
  }
  set_counters(state, rate, blocks * static_cast<size_t>(block));
}

// The handle family as an audio client uses it: length in bytes set before
// every call.
void bench_handle(benchmark::State &state, Signal s, int rate, int block) {
  const Stream &st = stream(s, rate);
  velmora_bench::HandleStorage storage;
  VadHandle *h = storage.handle();
  int16_t *in = const_cast<int16_t *>(st.samples.data());
  velmora_bench::configure_detector(h, rate, block, in);
  const size_t blocks = st.samples.size() / static_cast<size_t>(block);
  int voiced = 0;
  for (auto _ : state) {
    for (size_t b = 0; b < blocks; ++b)
      voiced += velmora_bench::handle_block(h, in + b * static_cast<size_t>(block), block);
    benchmark::DoNotOptimize(voiced);
  }
  set_counters(state, rate, blocks * static_cast<size_t>(block));
}

#if VELMORA_BENCH_WEBRTC
// WebRTC's VAD, aggressiveness 3, on 10 ms frames.
void bench_webrtc(benchmark::State &state, Signal s, int rate) {
  const Stream &st = stream(s, rate);
  VadInst *vad = WebRtcVad_Create();
  if (vad == nullptr || WebRtcVad_Init(vad) != 0 || WebRtcVad_set_mode(vad, 3) != 0) {
    state.SkipWithError("WebRtcVad_Create/Init/set_mode failed");
    return;
  }
  const size_t frame = static_cast<size_t>(rate) / 100;
  const size_t frames = st.samples.size() / frame;
  int voiced = 0;
  for (auto _ : state) {
    for (size_t f = 0; f < frames; ++f) {
      const int r = WebRtcVad_Process(vad, rate, st.samples.data() + f * frame, frame);
      if (r < 0) {
        state.SkipWithError("WebRtcVad_Process rejected the frame");
        return;
      }
      voiced += r;
    }
    benchmark::DoNotOptimize(voiced);
  }
  set_counters(state, rate, frames * frame);
  // The instance is deliberately not freed: WebRtcVad_Free is outside the
  // four entry points used, and one instance per benchmark is negligible.
}
#endif

// Collects CPU seconds per audio second of every run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto it = run.counters.find("audio_s_cpu");
      if (it == run.counters.end()) continue;
      auto old = cost_.find(run.benchmark_name());
      if (old == cost_.end() || it->second.value < old->second) {
        cost_[run.benchmark_name()] = it->second.value;
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    print_summary();
  }

 private:
  void print_summary() const {
    printf("\nCPU time per second of audio (us) and ratio to WebRTC's VAD (10 ms frames)\n");
    printf("%-8s %-7s %-7s %-7s %11s %10s %11s %10s %7s\n", "family", "rate", "block", "signal",
           "us/audio-s", "ns/sample", "webrtc", "ns/sample", "ratio");
    for (const char *family : {"handle", "engine"}) {
      for (int rate : {8000, 16000, 48000}) {
        for (const char *block : {"10ms", "20ms", "4096"}) {
          for (Signal s : {Signal::kSpeech, Signal::kNoise}) {
            const std::string sig = velmora_bench::signal_name(s);
            auto own = cost_.find(std::string(family) + "/" + std::to_string(rate) + "/" + block +
                                  "/" + sig);
            if (own == cost_.end()) continue;
            auto peer = cost_.find("webrtc/" + std::to_string(rate) + "/10ms/" + sig);
            const double ns = own->second * 1e9 / rate;
            if (peer == cost_.end()) {
              printf("%-8s %-7d %-7s %-7s %11.1f %10.2f %11s %10s %7s\n", family, rate, block,
                     sig.c_str(), own->second * 1e6, ns, "-", "-", "-");
            } else {
              printf("%-8s %-7d %-7s %-7s %11.1f %10.2f %11.1f %10.2f %7.3f\n", family, rate, block,
                     sig.c_str(), own->second * 1e6, ns, peer->second * 1e6,
                     peer->second * 1e9 / rate, own->second / peer->second);
            }
          }
        }
      }
    }
  }

  std::map<std::string, double> cost_;
};

void register_all() {
  const struct {
    const char *name;
    int ms;  // 0: 4096 samples
  } blocks[] = {{"10ms", 10}, {"20ms", 20}, {"4096", 0}};
  for (Signal s : {Signal::kSpeech, Signal::kNoise}) {
    const std::string sig = velmora_bench::signal_name(s);
    for (int rate : {8000, 16000, 48000}) {
      for (const auto &b : blocks) {
        const int n = b.ms ? rate * b.ms / 1000 : 4096;
        const std::string suffix = std::to_string(rate) + "/" + b.name + "/" + sig;
        benchmark::RegisterBenchmark(("handle/" + suffix).c_str(), bench_handle, s, rate, n);
        benchmark::RegisterBenchmark(("engine/" + suffix).c_str(), bench_engine, s, rate, n);
      }
    }
#if VELMORA_BENCH_WEBRTC
    for (int rate : {16000, 48000}) {
      benchmark::RegisterBenchmark(("webrtc/" + std::to_string(rate) + "/10ms/" + sig).c_str(),
                                   bench_webrtc, s, rate);
    }
#endif
  }
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_all();
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
