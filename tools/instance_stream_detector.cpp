// The detector as one decider of the instance library per input: the
// handle's input gain on both paths (so that they compare directly), the
// engine's stereo as two channels, every decided frame from the library's
// frame callback, the segments from its segment callback.
#include <cmath>
#include <new>

#include "stream_detector.h"
#include "velmora/decisions.h"

namespace vtool {
namespace {

// Owns one decider and translates between its C interface and the tool's records. The library
// calls back through static functions that get this object's address as context, so the object
// must stay where it was built; hence copying is ruled out.
class InstanceDetector : public StreamDetector {
 public:
  InstanceDetector(int rate, const Options &opts, FrameCallback on_frame,
                   SegmentCallback on_segment)
      : d_(velmora_vad_decider_new(rate)),
        api_(opts.api),
        on_frame_(std::move(on_frame)),
        on_segment_(std::move(on_segment)) {
    // Thrown before anything is registered, and the destructor does not run for a constructor that
    // throws, so nothing is left to free. process_file reports it as out of memory.
    if (d_ == nullptr) throw std::bad_alloc();
    // The options are checked before: every call below succeeds.
    velmora_vad_decider_set_input_gain(d_, VELMORA_VAD_INPUT_GAIN_HANDLE);
    velmora_vad_decider_set_block_samples(d_, block_samples_for(opts, rate));
    velmora_vad_decider_set_auto(d_, opts.auto_settings ? 1 : 0);
    velmora_vad_decider_set_auto_offsets(d_, opts.attenuation_offset_db, opts.threshold_offset_db,
                                         opts.hangover_offset_ms);
    // Attenuation, threshold and hangover are optional: one that was not given leaves the
    // decider's own value in place.
    if (opts.attenuation_db) velmora_vad_decider_set_attenuation(d_, *opts.attenuation_db);
    if (opts.threshold_db) velmora_vad_decider_set_threshold(d_, *opts.threshold_db);
    if (opts.hangover_frames) {
      // Two reserved hangover values choose a forced decision instead of a frame count. settings()
      // maps them back, so a caller sees the value it passed in.
      if (*opts.hangover_frames == kHangoverForceVoice) {
        velmora_vad_decider_set_forced(d_, VELMORA_VAD_FORCE_VOICE);
      } else if (*opts.hangover_frames == kHangoverForceSilence) {
        velmora_vad_decider_set_forced(d_, VELMORA_VAD_FORCE_SILENCE);
      } else {
        velmora_vad_decider_set_hangover(d_, *opts.hangover_frames);
      }
    }
    if (opts.min_speech_ms > 0 || opts.min_silence_ms > 0 || opts.pad_ms > 0) {
      velmora_vad_decider_set_segment_rules(d_, opts.min_speech_ms, opts.min_silence_ms,
                                            opts.pad_ms);
    }
    if (opts.no_warmup) velmora_vad_decider_set_warmup_removal(d_, 1);
    // The condition groups as (auto and not no_cues), so cues stay off for settings given by hand,
    // whatever no_cues says.
    velmora_vad_decider_set_cues(d_, opts.auto_settings && !opts.no_cues ? 1 : 0);
    // Registered only when there is a callback to call, which lets frame() call on_frame_ without
    // testing it.
    if (on_frame_) velmora_vad_decider_set_frame_callback(d_, &InstanceDetector::frame, this);
    velmora_vad_decider_set_segment_callback(d_, &InstanceDetector::segment, this);
  }
  ~InstanceDetector() override { velmora_vad_decider_free(d_); }
  InstanceDetector(const InstanceDetector &) = delete;
  InstanceDetector &operator=(const InstanceDetector &) = delete;

  Settings settings() const override {
    const VelmoraVad *vad = velmora_vad_decider_detector(d_);
    Settings st;
    st.api = api_;
    st.rate = velmora_vad_rate(vad);
    st.frame_samples = velmora_vad_frame_samples(vad);
    st.block_samples = velmora_vad_decider_block_samples(d_);
    st.threshold_set = velmora_vad_threshold(vad);
    // Rounds toward zero: 4.7 becomes 4 and -4.7 becomes -4. The untruncated value stays in
    // threshold_set.
    st.threshold_db = static_cast<int>(std::trunc(st.threshold_set));
    const int forced = velmora_vad_forced(vad);
    st.hangover_frames = forced == VELMORA_VAD_FORCE_VOICE     ? kHangoverForceVoice
                         : forced == VELMORA_VAD_FORCE_SILENCE ? kHangoverForceSilence
                                                               : velmora_vad_hangover(vad);
    st.attenuation_db = velmora_vad_attenuation(vad);
    return st;
  }

  void measure(const int16_t *left, const int16_t *right, std::size_t n) override {
    if (right) {
      velmora_vad_decider_measure_stereo(d_, left, right, n);
    } else {
      velmora_vad_decider_measure(d_, left, n);
    }
  }

  // Processing zero samples starts the decider without adding audio, so sample positions still
  // begin at the first push.
  void start() override { velmora_vad_decider_process(d_, nullptr, 0); }

  int push(const int16_t *left, const int16_t *right, std::size_t n) override {
    // A null right channel means mono here, as in measure(). The returned decision goes into the
    // block record of run_detector.
    return right ? velmora_vad_decider_process_stereo(d_, left, right, n)
                 : velmora_vad_decider_process(d_, left, n);
  }

  int64_t finish() override { return velmora_vad_decider_finish(d_); }

  int64_t settled(int64_t *in_progress_start) const override {
    return velmora_vad_decider_settled(d_, in_progress_start);
  }

  VelmoraVadAutoLevels auto_levels() const override {
    VelmoraVadAutoLevels a;
    velmora_vad_decider_auto_levels(d_, &a);
    return a;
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

  static void segment(void *ctx, int64_t start, int64_t end) {
    auto *self = static_cast<InstanceDetector *>(ctx);
    // A negative end is not a finished segment and is held back. run_detector adds end - start to
    // its voice total, so a start of 8000 with an end of -1 would take 8001 samples off it.
    if (end >= 0 && self->on_segment_) self->on_segment_(start, end);
  }

  VelmoraVadDecider *d_;
  Api api_;
  FrameCallback on_frame_;
  SegmentCallback on_segment_;
};

}  // namespace

std::unique_ptr<StreamDetector> make_stream_detector(int rate, const Options &opts,
                                                     FrameCallback on_frame,
                                                     SegmentCallback on_segment) {
  return std::make_unique<InstanceDetector>(rate, opts, std::move(on_frame), std::move(on_segment));
}

// run_files asks this before it starts threads, and false would hold it to one job. Here each
// detector has a decider of its own.
bool detectors_are_independent() { return true; }

}  // namespace vtool
