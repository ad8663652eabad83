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
//   cues      the same with the frame cues and their speech gate
//             (src/decisions/frame_cues.h) fed the same blocks, through the
//             detector's frame callback;
//   webrtc    WebRTC's VAD (mode 3), 10 ms frames (when the build found it);
// repeated until the pass has taken at least 20 ms of CPU time, so that the
// three alternate every few tens of milliseconds and share the machine's
// state. Prints the medians (us of CPU time per second of audio) and the
// ratios handle / webrtc, instance / webrtc, instance / handle and
// cues / instance.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "frame_cues.h"
#include "signals.h"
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

class CuesRunner : public Runner {
 public:
  explicit CuesRunner(int rate)
      : block_(static_cast<size_t>(rate / 50)),
        cues_(rate, velmora_vad_rate_frame_samples(rate)),
        gate_(static_cast<double>(rate) / velmora_vad_rate_frame_samples(rate)) {
    vad_ = velmora_vad_new(rate);
    velmora_vad_set_frame_callback(vad_, on_frame, this);
  }
  ~CuesRunner() override { velmora_vad_free(vad_); }
  long pass(const std::vector<int16_t> &s) override {
    long voiced = 0;
    for (size_t at = 0; at + block_ <= s.size(); at += block_) {
      cues_.begin_block(s.data() + at, block_);
      velmora_vad_process(vad_, s.data() + at, block_);
      cues_.end_block();
      voiced += decision_;
    }
    return voiced;
  }

 private:
  static void on_frame(void *ctx, const VelmoraVadFrame *f) {
    auto *r = static_cast<CuesRunner *>(ctx);
    r->decision_ = r->gate_.decide(f->decision, r->cues_.finish_frame(f->end_sample, f->level_db, f->decision != 0 ? velmora::CueDetail::kEvidence : velmora::CueDetail::kSkip).evidence);
  }
  size_t block_;
  velmora::FrameCues cues_;
  velmora::SpeechGate gate_;
  int decision_ = 1;
  VelmoraVad *vad_;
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
  printf("%-7s %-7s %10s %10s %10s %10s %8s %8s %8s %8s\n", "rate", "signal", "handle",
         "instance", "cues", "webrtc", "h/webrtc", "i/webrtc", "i/h", "c/i");
  long sink = 0;
  for (int rate : {16000, 48000}) {
    for (Signal sig : {Signal::kSpeech, Signal::kNoise}) {
      std::vector<int16_t> s(static_cast<size_t>(rate) * kStreamSeconds);
      velmora_bench::generate(sig, s.data(), static_cast<long>(s.size()), rate);
      HandleRunner handle(rate);
      InstanceRunner instance(rate);
      CuesRunner cues(rate);
      std::vector<double> th, ti, tc, tw;
#if VELMORA_BENCH_WEBRTC
      WebRtcRunner webrtc(rate);
#endif
      for (int k = 0; k < rounds; ++k) {
        th.push_back(timed(handle, s, rate, &sink));
        ti.push_back(timed(instance, s, rate, &sink));
        tc.push_back(timed(cues, s, rate, &sink));
#if VELMORA_BENCH_WEBRTC
        tw.push_back(timed(webrtc, s, rate, &sink));
#endif
      }
      const double h = median(th) * 1e6, i = median(ti) * 1e6, c = median(tc) * 1e6;
      if (tw.empty()) {
        printf("%-7d %-7s %10.1f %10.1f %10.1f %10s %8s %8s %8.3f %8.3f\n", rate,
               velmora_bench::signal_name(sig), h, i, c, "-", "-", "-", i / h, c / i);
      } else {
        const double w = median(tw) * 1e6;
        printf("%-7d %-7s %10.1f %10.1f %10.1f %10.1f %8.3f %8.3f %8.3f %8.3f\n", rate,
               velmora_bench::signal_name(sig), h, i, c, w, h / w, i / w, i / h, c / i);
      }
    }
  }
  fprintf(stderr, "(%ld voiced blocks)\n", sink);
  return 0;
}
