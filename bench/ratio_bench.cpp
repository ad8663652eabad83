// Time ratio against WebRTC's VAD, measured the way users compare detectors:
// the same audio through each detector in turn, in one process, CPU time,
// the median of 9 rounds.
//
//   velmora_ratio_bench [ROUNDS]
//
// Each round runs, for every rate (16000 and 48000 Hz) and signal (speech,
// noise), one pass over a 2-second stream through each of
//   handle    the legacy handle family (VoiceActivityDetectionExe), 20 ms blocks;
//   instance  the instance library's velmora_vad_process, 20 ms blocks;
//   decider   the decisions layer (velmora/decisions.h) at the detector's
//             defaults, 20 ms blocks;
//   auto      the same with the automatic settings on, as the front ends run
//             it;
//   webrtc    WebRTC's VAD (mode 3), 10 ms frames (when the build found it);
// repeated until the pass has taken at least 20 ms of CPU time, so that the
// three alternate every few tens of milliseconds and share the machine's
// state. Prints the medians (us of CPU time per second of audio) and the
// ratios handle / webrtc, instance / webrtc, instance / handle, decider /
// instance and auto / instance (what the automatic settings cost over the
// detector alone).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "signals.h"
#include "velmora/decisions.h"
#include "velmora/vad.h"
#include "velmora_vad.h"

#if VELMORA_BENCH_WEBRTC
#include "webrtc_vad.h"
#endif

namespace {

using velmora_bench::Signal;

constexpr int kStreamSeconds = 2;
constexpr double kMinPassSeconds = 0.02;

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One detector over a stream: set up once, then whole passes over it.
class Runner {
 public:
  virtual ~Runner() = default;
  virtual long pass(const std::vector<int16_t> &s) = 0;  // returns the voiced count
};

class HandleRunner : public Runner {
 public:
  explicit HandleRunner(int rate) : block_(rate / 50), storage_(sizeof(VadHandle) / 8 + block_) {
    h_ = reinterpret_cast<VadHandle *>(storage_.data());
    VoiceActivityDetectionInit();
    VoiceActivityDetectionConfigAll(h_, rate, 2 * block_, nullptr, 1, 0, 0, 0);
  }
  long pass(const std::vector<int16_t> &s) override {
    long voiced = 0;
    for (size_t at = 0; at + static_cast<size_t>(block_) <= s.size(); at += block_) {
      h_->pInOut = const_cast<int16_t *>(s.data()) + at;
      h_->frameLength = static_cast<int16_t>(2 * block_);
      voiced += VoiceActivityDetectionExe(h_);
    }
    return voiced;
  }

 private:
  int block_;
  std::vector<uint64_t> storage_;
  VadHandle *h_;
};

class InstanceRunner : public Runner {
 public:
  explicit InstanceRunner(int rate) : block_(static_cast<size_t>(rate / 50)) {
    vad_ = velmora_vad_new(rate);
  }
  ~InstanceRunner() override { velmora_vad_free(vad_); }
  long pass(const std::vector<int16_t> &s) override {
    long voiced = 0;
    for (size_t at = 0; at + block_ <= s.size(); at += block_) {
      voiced += velmora_vad_process(vad_, s.data() + at, block_);
    }
    return voiced;
  }

 private:
  size_t block_;
  VelmoraVad *vad_;
};

// The decisions layer at the detector's defaults, automatic settings on or
// off: the path a caller of velmora/decisions.h takes.
class DeciderRunner : public Runner {
 public:
  DeciderRunner(int rate, bool automatic) : block_(static_cast<size_t>(rate / 50)) {
    d_ = velmora_vad_decider_new(rate);
    velmora_vad_decider_set_auto(d_, automatic ? 1 : 0);
  }
  ~DeciderRunner() override { velmora_vad_decider_free(d_); }
  long pass(const std::vector<int16_t> &s) override {
    // One stream per pass, as the other runners' detectors run on.
    velmora_vad_decider_reset(d_);
    long voiced = 0;
    for (size_t at = 0; at + block_ <= s.size(); at += block_) {
      voiced += velmora_vad_decider_process(d_, s.data() + at, block_);
    }
    return voiced;
  }

 private:
  size_t block_;
  VelmoraVadDecider *d_;
};

#if VELMORA_BENCH_WEBRTC
class WebRtcRunner : public Runner {
 public:
  explicit WebRtcRunner(int rate) : rate_(rate), frame_(static_cast<size_t>(rate / 100)) {
    vad_ = WebRtcVad_Create();
    if (vad_ == nullptr || WebRtcVad_Init(vad_) != 0 || WebRtcVad_set_mode(vad_, 3) != 0) {
      fprintf(stderr, "velmora_ratio_bench: WebRTC's VAD could not be set up\n");
      exit(1);
    }
  }
  long pass(const std::vector<int16_t> &s) override {
    long voiced = 0;
    for (size_t at = 0; at + frame_ <= s.size(); at += frame_) {
      voiced += WebRtcVad_Process(vad_, rate_, s.data() + at, frame_);
    }
    return voiced;
  }

 private:
  int rate_;
  size_t frame_;
  VadInst *vad_;  // not freed: WebRtcVad_Free is not among the entry points declared
};
#endif

// CPU seconds per second of audio of one timed pass (repeated up to the
// minimum time).
double timed(Runner &r, const std::vector<int16_t> &s, int rate, long *sink) {
  long reps = 0;
  const double start = cpu_seconds();
  double elapsed = 0.0;
  do {
    *sink += r.pass(s);
    ++reps;
    elapsed = cpu_seconds() - start;
  } while (elapsed < kMinPassSeconds);
  const double audio_s = static_cast<double>(reps) * static_cast<double>(s.size()) / rate;
  return elapsed / audio_s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 9;
  if (rounds < 1 || argc > 2) {
    fprintf(stderr, "usage: velmora_ratio_bench [ROUNDS]\n");
    return 2;
  }
  printf("CPU time per second of audio (us), medians of %d alternating rounds\n", rounds);
  printf("%-7s %-7s %9s %9s %9s %9s %9s %8s %8s %6s %6s %6s\n", "rate", "signal", "handle",
         "instance", "decider", "auto", "webrtc", "h/webrtc", "i/webrtc", "i/h", "d/i", "a/i");
  long sink = 0;
  for (int rate : {16000, 48000}) {
    for (Signal sig : {Signal::kSpeech, Signal::kNoise}) {
      std::vector<int16_t> s(static_cast<size_t>(rate) * kStreamSeconds);
      velmora_bench::generate(sig, s.data(), static_cast<long>(s.size()), rate);
      HandleRunner handle(rate);
      InstanceRunner instance(rate);
      DeciderRunner decider(rate, false), automatic(rate, true);
      std::vector<double> th, ti, td, tc, tw;
#if VELMORA_BENCH_WEBRTC
      WebRtcRunner webrtc(rate);
#endif
      for (int k = 0; k < rounds; ++k) {
        th.push_back(timed(handle, s, rate, &sink));
        ti.push_back(timed(instance, s, rate, &sink));
        td.push_back(timed(decider, s, rate, &sink));
        tc.push_back(timed(automatic, s, rate, &sink));
#if VELMORA_BENCH_WEBRTC
        tw.push_back(timed(webrtc, s, rate, &sink));
#endif
      }
      const double h = median(th) * 1e6, i = median(ti) * 1e6, d = median(td) * 1e6,
                   c = median(tc) * 1e6;
      printf("%-7d %-7s %9.1f %9.1f %9.1f %9.1f", rate, velmora_bench::signal_name(sig), h, i, d,
             c);
      if (tw.empty()) {
        printf(" %9s %8s %8s", "-", "-", "-");
      } else {
        const double w = median(tw) * 1e6;
        printf(" %9.1f %8.3f %8.3f", w, h / w, i / w);
      }
      printf(" %6.3f %6.3f %6.3f\n", i / h, d / i, c / i);
    }
  }
  fprintf(stderr, "(%ld voiced blocks)\n", sink);
  return 0;
}
