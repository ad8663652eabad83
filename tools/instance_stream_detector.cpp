// The detector as one object of the instance library per input: the
// handle's input gain on both paths (so that they compare directly), the
// engine's stereo as two channels, every decided frame from the library's
// frame callback.
#include <cmath>
#include <new>

#include "stream_detector.h"
#include "velmora/vad.h"

namespace vtool {
namespace {

class InstanceDetector : public StreamDetector {
 public:
  InstanceDetector(int rate, const Options &opts, FrameCallback on_frame)
      : vad_(velmora_vad_new(rate)), on_frame_(std::move(on_frame)) {
    if (vad_ == nullptr) throw std::bad_alloc();
    velmora_vad_set_input_gain(vad_, VELMORA_VAD_INPUT_GAIN_HANDLE);
    if (opts.attenuation_db) velmora_vad_set_attenuation(vad_, *opts.attenuation_db);
    if (opts.threshold_db) velmora_vad_set_threshold(vad_, *opts.threshold_db);
    if (opts.hangover_frames) {
      if (*opts.hangover_frames == kHangoverForceVoice) {
        velmora_vad_set_forced(vad_, VELMORA_VAD_FORCE_VOICE);
      } else if (*opts.hangover_frames == kHangoverForceSilence) {
        velmora_vad_set_forced(vad_, VELMORA_VAD_FORCE_SILENCE);
      } else {
        velmora_vad_set_hangover(vad_, *opts.hangover_frames);
      }
    }
    if (on_frame_) velmora_vad_set_frame_callback(vad_, &InstanceDetector::frame, this);

    st_.api = opts.api;
    st_.rate = velmora_vad_rate(vad_);
    st_.frame_samples = velmora_vad_frame_samples(vad_);
    st_.block_samples = block_samples_for(opts, rate);
    st_.threshold_set = velmora_vad_threshold(vad_);
    st_.threshold_db = static_cast<int>(std::trunc(st_.threshold_set));
    const int forced = velmora_vad_forced(vad_);
    st_.hangover_frames = forced == VELMORA_VAD_FORCE_VOICE     ? kHangoverForceVoice
                          : forced == VELMORA_VAD_FORCE_SILENCE ? kHangoverForceSilence
                                                                : velmora_vad_hangover(vad_);
    st_.attenuation_db = velmora_vad_attenuation(vad_);
  }
  ~InstanceDetector() override { velmora_vad_free(vad_); }
  InstanceDetector(const InstanceDetector &) = delete;
  InstanceDetector &operator=(const InstanceDetector &) = delete;

  const Settings &settings() const override { return st_; }

  int push(const int16_t *left, const int16_t *right, std::size_t n) override {
    return right ? velmora_vad_process_stereo(vad_, left, right, n)
                 : velmora_vad_process(vad_, left, n);
  }

 private:
  static void frame(void *ctx, const VelmoraVadFrame *f) {
    FrameRecord r;
    r.end_sample = f->end_sample;
    r.level_db = f->level_db;
    r.background_db = f->background_db;
    r.score_db = f->score_db;
    r.threshold_db = static_cast<int>(f->threshold_db);  // already truncated
    r.hangover = f->hangover;
    r.decision = f->decision;
    r.warmup = f->warmup != 0;
    static_cast<InstanceDetector *>(ctx)->on_frame_(r);
  }

  VelmoraVad *vad_;
  FrameCallback on_frame_;
  Settings st_;
};

}  // namespace

std::unique_ptr<StreamDetector> make_stream_detector(int rate, const Options &opts,
                                                     FrameCallback on_frame) {
  return std::make_unique<InstanceDetector>(rate, opts, std::move(on_frame));
}

bool detectors_are_independent() { return true; }

}  // namespace vtool
