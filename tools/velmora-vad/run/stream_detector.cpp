// The tool's detector, one decider of the instance library per input: the
// handle's input gain on both paths (so that they compare directly), the
// engine's stereo as two channels, every decided frame from the library's
// frame callback, the segments from its segment callback.
#include "run/stream_detector.h"

#include <cmath>
#include <new>
#include <utility>

#include "sample_rules.h"
#include "velmora/decisions.h"
#include "velmora/options.h"

namespace vtool {

// A size in bytes wins over one in milliseconds. Samples are 16-bit, so 640 bytes give 320
// samples, and the integer division drops an odd last byte.
int block_samples_for(const DetectorSettings &settings, int rate) {
  if (settings.block_bytes) return *settings.block_bytes / 2;
  return block_samples_at(settings.block_ms.value_or(VELMORA_VAD_DEFAULT_BLOCK_MS), rate);
}

StreamDetector::StreamDetector(int rate, const DetectorSettings &given, const SegmentRules &rules,
                               FrameCallback on_frame, SegmentCallback on_segment)
    : d_(velmora_vad_decider_new(rate)),
      detector_path_(given.detector_path),
      on_frame_(std::move(on_frame)),
      on_segment_(std::move(on_segment)) {
  // The destructor does not run when a constructor throws, which leaks nothing here since there is
  // no decider to free.
  if (d_ == nullptr) throw std::bad_alloc();
  // The options are checked before: every call below succeeds.
  velmora_vad_decider_set_input_gain(d_, VELMORA_VAD_INPUT_GAIN_HANDLE);
  velmora_vad_decider_set_block_samples(d_, block_samples_for(given, rate));
  velmora_vad_decider_set_auto(d_, given.auto_settings ? 1 : 0);
  velmora_vad_decider_set_auto_offsets(d_, given.attenuation_offset_db, given.threshold_offset_db,
                                       given.hangover_offset_ms);
  // An optional setting that was not given makes no call, so the decider keeps the value it
  // already holds.
  if (given.mode) velmora_vad_decider_set_mode(d_, *given.mode);
  if (given.attenuation_db) velmora_vad_decider_set_attenuation(d_, *given.attenuation_db);
  if (given.threshold_db) velmora_vad_decider_set_threshold(d_, *given.threshold_db);
  // Two hangover values are codes, not frame counts. They go to set_forced and must not reach
  // set_hangover as lengths; settings() maps them back.
  if (given.hangover_frames) {
    if (*given.hangover_frames == kHangoverForceVoice) {
      velmora_vad_decider_set_forced(d_, VELMORA_VAD_FORCE_VOICE);
    } else if (*given.hangover_frames == kHangoverForceSilence) {
      velmora_vad_decider_set_forced(d_, VELMORA_VAD_FORCE_SILENCE);
    } else {
      velmora_vad_decider_set_hangover(d_, *given.hangover_frames);
    }
  }
  // The rules given, 0 included, and the front ends' defaults for the
  // others; with the fixed settings only those given.
  const auto rule = [&](const std::optional<double> &v, const char *name) {
    // With auto settings and only min_speech_ms given as 0, the 0 is passed on and the other two
    // rules take the library's defaults; without auto settings those two would be 0.
    return v.value_or(given.auto_settings ? velmora_vad_option(name)->default_value : 0.0);
  };
  if (given.auto_settings || rules.min_speech_ms || rules.min_silence_ms || rules.pad_ms) {
    velmora_vad_decider_set_segment_rules(d_, rule(rules.min_speech_ms, "min_speech_ms"),
                                          rule(rules.min_silence_ms, "min_silence_ms"),
                                          rule(rules.pad_ms, "pad_ms"));
  }
  if (rules.max_speech_ms > 0) velmora_vad_decider_set_max_speech(d_, rules.max_speech_ms);
  if (rules.no_warmup) velmora_vad_decider_set_warmup_removal(d_, 1);
  if (given.no_model) velmora_vad_decider_set_model(d_, 0);
  if (given.speech_threshold) velmora_vad_decider_set_speech_threshold(d_, *given.speech_threshold);
  // Registered only when there is a receiver, because frame() calls on_frame_ without testing it.
  // segment() does its own test, so it is registered either way.
  if (on_frame_) velmora_vad_decider_set_frame_callback(d_, &StreamDetector::frame, this);
  velmora_vad_decider_set_segment_callback(d_, &StreamDetector::segment, this);
}

// The decider belongs to this object alone; with copying deleted it is freed exactly once.
StreamDetector::~StreamDetector() { velmora_vad_decider_free(d_); }

// Reads the decider afresh on each call, so two calls may differ once automatic settings have
// changed something. The threshold is cut toward zero: 5.7 reads as 5 and -5.7 as -5, with the
// uncut value kept in threshold_set.
Settings StreamDetector::settings() const {
  const VelmoraVad *vad = velmora_vad_decider_detector(d_);
  Settings st;
  st.detector_path = detector_path_;
  st.rate = velmora_vad_rate(vad);
  st.frame_samples = velmora_vad_frame_samples(vad);
  st.block_samples = velmora_vad_decider_block_samples(d_);
  st.threshold_set = velmora_vad_threshold(vad);
  st.threshold_db = static_cast<int>(std::trunc(st.threshold_set));
  const int forced = velmora_vad_forced(vad);
  st.hangover_frames = forced == VELMORA_VAD_FORCE_VOICE     ? kHangoverForceVoice
                       : forced == VELMORA_VAD_FORCE_SILENCE ? kHangoverForceSilence
                                                             : velmora_vad_hangover(vad);
  st.attenuation_db = velmora_vad_attenuation(vad);
  return st;
}

// Returns a pointer into mix_, valid until the next call. The sum is formed as int, so two samples
// of 32767 do not overflow; the shift rounds down, so 3 and -6 give -2 where a division by 2 would
// give -1.
const int16_t *StreamDetector::mixed(const int16_t *left, const int16_t *right, std::size_t n) {
  // The handle is mono: the floor of the mean, as the engine mixes.
  mix_.resize(n);
  for (std::size_t i = 0; i < n; ++i) mix_[i] = static_cast<int16_t>((left[i] + right[i]) >> 1);
  return mix_.data();
}

// Chooses between mixed, stereo and mono input by the same tests as push(), so that the
// measurement hears the signal the run will process. Call it before start().
void StreamDetector::measure(const int16_t *left, const int16_t *right, std::size_t n) {
  if (right && detector_path_ == DetectorPath::kHandle) {
    velmora_vad_decider_measure(d_, mixed(left, right, n), n);
  } else if (right) {
    velmora_vad_decider_measure_stereo(d_, left, right, n);
  } else {
    velmora_vad_decider_measure(d_, left, n);
  }
}

// An empty block carries no audio but still enters the decider's processing, so settings() read
// after this call shows what was chosen before any sample is run.
void StreamDetector::start() { velmora_vad_decider_process(d_, nullptr, 0); }

// A null right means mono on either path. Two channels are mixed down only for the handle's path;
// otherwise they reach the decider separately.
int StreamDetector::push(const int16_t *left, const int16_t *right, std::size_t n) {
  if (right && detector_path_ == DetectorPath::kHandle) {
    return velmora_vad_decider_process(d_, mixed(left, right, n), n);
  }
  return right ? velmora_vad_decider_process_stereo(d_, left, right, n)
               : velmora_vad_decider_process(d_, left, n);
}

// Last segments arrive through on_segment_ during this call, so whatever that callback refers to
// must still exist.
int64_t StreamDetector::finish() { return velmora_vad_decider_finish(d_); }

int64_t StreamDetector::settled(int64_t *in_progress_start) const {
  return velmora_vad_decider_settled(d_, in_progress_start);
}

VelmoraVadAutoLevels StreamDetector::auto_levels() const {
  VelmoraVadAutoLevels a;
  velmora_vad_decider_auto_levels(d_, &a);
  return a;
}

// ctx is the object registered by the constructor. Values are copied into a record of the tool's
// own, so the receiver holds no pointer into the library's frame. Both decisions are kept:
// decision from the detector's frame, decided from the decider's record that goes with it.
void StreamDetector::frame(void *ctx, const VelmoraVadFrame *f) {
  FrameRecord r;
  r.end_sample = f->end_sample;
  r.level_db = f->level_db;
  r.background_db = f->background_db;
  r.score_db = f->score_db;
  r.threshold_db = static_cast<int>(f->threshold_db);  // already truncated
  r.hangover = f->hangover;
  r.decision = f->decision;
  r.warmup = f->warmup != 0;
  const VelmoraVadDeciderFrame *whole = velmora_vad_decider_frame(f);
  r.probability = whole->probability;
  r.decided = whole->decision;
  static_cast<StreamDetector *>(ctx)->on_frame_(r);
}

// A call with a negative end is dropped, so on_segment_ sees only segments whose end is known.
void StreamDetector::segment(void *ctx, int64_t start, int64_t end) {
  auto *self = static_cast<StreamDetector *>(ctx);
  if (end >= 0 && self->on_segment_) self->on_segment_(start, end);
}

// Asks a temporary decider at 16000 Hz, applying just the auto and no_model settings, in the
// constructor's order. If no decider can be made the answer is false.
bool model_in_force(const DetectorSettings &given) {
  VelmoraVadDecider *d = velmora_vad_decider_new(16000);
  if (d == nullptr) return false;
  velmora_vad_decider_set_auto(d, given.auto_settings ? 1 : 0);
  if (given.no_model) velmora_vad_decider_set_model(d, 0);
  const bool on = velmora_vad_decider_model(d) == 1;
  velmora_vad_decider_free(d);
  return on;
}

}  // namespace vtool
