// Decider settings: the stream's start settings, the detector settings
// (explicit ones recorded so that the automatic choice leaves them), the
// callbacks and the read-back.
#include <math.h>

#include "decider_internal.h"
#include "model.h"

using namespace velmora;

namespace velmora {

// Applies caller settings to a decider and reads a few back. Setters first pass check_setter,
// which tests null before any member is read, then busy, then the phase; a finished stream
// therefore reports EFINISHED even to a start-only setter, and an offline measurement already
// counts as started. Values are validated before they are stored, so a refused call leaves the
// earlier setting in place. Start settings are only stored for later use, while detector settings
// go straight to vad and, on a running stream, also refresh the active flags and the frame
// routing. The two callback setters do without the phase test.
int check_setter(const VelmoraVadDecider *d, bool at_start) {
  if (d == nullptr) return VELMORA_VAD_DECIDER_EINVAL;
  if (d->busy) return VELMORA_VAD_DECIDER_EBUSY;
  if (d->phase == DeciderPhase::kFinished) return VELMORA_VAD_DECIDER_EFINISHED;
  if (at_start && d->phase != DeciderPhase::kFresh) return VELMORA_VAD_DECIDER_ESTARTED;
  return 0;
}

}  // namespace velmora

namespace {

// Both ends are allowed. NaN fails both comparisons and infinity fails the upper one, so neither
// gets through.
bool valid_ms(double ms, double max) { return ms >= 0 && ms <= max; }

// A detector setting applied, and recorded as explicit when valid.
template <typename T, typename Set>
int set_explicit(VelmoraVadDecider *d, Explicit<T> VelmoraVadDecider::*field, T value, Set set) {
  const int bad = check_setter(d, false);
  if (bad != 0) return bad;
  // The detector's own setter judges the range. Recording comes after it, so a refused value never
  // replaces an earlier explicit one.
  if (set(&d->vad, value) != 0) return VELMORA_VAD_DECIDER_EINVAL;
  d->*field = {true, value};
  if (d->phase == DeciderPhase::kRunning) {
    // Combined with the old flag, so a setting can end warm-up removal in mid-stream but never
    // start it again.
    d->warmup_active = d->warmup_active && warmup_applies(*d);
    // Once frames stop being decided (bypass, forced) the speech model stays
    // off for the stream.
    d->model_active = d->model_active && model_applies(*d);
    // Comes after both flags are updated, so that routing is worked out from their new values.
    route_frames(*d);
  }
  return 0;
}

}  // namespace

extern "C" {

int velmora_vad_decider_set_rate(VelmoraVadDecider *d, int rate_hz) {
  const int bad = check_setter(d, true);
  if (bad != 0) return bad;
  if (rate_index(rate_hz) < 0) return VELMORA_VAD_DECIDER_EINVAL;
  velmora_vad_set_rate(&d->vad, rate_hz);
  velmora_vad_set_rate(&d->meter, rate_hz);
  d->rate = rate_hz;
  // Explicit settings may have been made before the rate, so they are applied again to vad after
  // the change; meter gets the rate alone.
  if (d->attenuation.set) velmora_vad_set_attenuation(&d->vad, d->attenuation.value);
  if (d->threshold.set) velmora_vad_set_threshold(&d->vad, d->threshold.value);
  if (d->hangover.set) velmora_vad_set_hangover(&d->vad, d->hangover.value);
  return 0;
}

int velmora_vad_decider_set_block_samples(VelmoraVadDecider *d, int samples) {
  const int bad = check_setter(d, true);
  if (bad != 0) return bad;
  // 0 is accepted and stored as it is: it selects the default length, worked out from the rate
  // when needed, so a later rate change still counts.
  if (samples < 0 || samples > VELMORA_VAD_BLOCK_MAX_SAMPLES) return VELMORA_VAD_DECIDER_EINVAL;
  d->block_setting = samples;
  return 0;
}

int velmora_vad_decider_set_segment_rules(VelmoraVadDecider *d, double min_speech_ms,
                                          double min_silence_ms, double pad_ms) {
  const int bad = check_setter(d, true);
  if (bad != 0) return bad;
  const double max = VELMORA_VAD_SEGMENT_RULE_MAX_MS;
  // All three are checked before the first is stored, so the rules change together or not at all.
  if (!valid_ms(min_speech_ms, max) || !valid_ms(min_silence_ms, max) || !valid_ms(pad_ms, max)) {
    return VELMORA_VAD_DECIDER_EINVAL;
  }
  d->min_speech_ms = min_speech_ms;
  d->min_silence_ms = min_silence_ms;
  d->pad_ms = pad_ms;
  d->rules_set = true;
  return 0;
}

int velmora_vad_decider_set_warmup_removal(VelmoraVadDecider *d, int on) {
  const int bad = check_setter(d, true);
  if (bad != 0) return bad;
  if (on != 0 && on != 1) return VELMORA_VAD_DECIDER_EINVAL;
  d->warmup_removal = on == 1;
  // Set for off as well as on, so that an explicit off can be told from a setting never made.
  d->warmup_set = true;
  return 0;
}

int velmora_vad_decider_set_max_speech(VelmoraVadDecider *d, double max_speech_ms) {
  const int bad = check_setter(d, true);
  if (bad != 0) return bad;
  if (!valid_ms(max_speech_ms, VELMORA_VAD_SEGMENT_RULE_MAX_MS)) return VELMORA_VAD_DECIDER_EINVAL;
  d->max_speech_ms = max_speech_ms;
  return 0;
}

int velmora_vad_decider_set_auto(VelmoraVadDecider *d, int on) {
  const int bad = check_setter(d, false);
  if (bad != 0) return bad;
  if (on != 0 && on != 1) return VELMORA_VAD_DECIDER_EINVAL;
  // Only a change from off to on in a running stream restarts the tracking; repeating on keeps the
  // levels gathered so far. The test needs the old auto_on, so the assignment must stay below it.
  if (on == 1 && !d->auto_on && d->phase == DeciderPhase::kRunning) {
    d->levels.clear(stream_window_frames(*d));  // tracking from here
    d->recent.clear(recent_window_frames(*d));
    d->report.choices = 0;
  }
  d->auto_on = on == 1;
  return 0;
}

int velmora_vad_decider_set_auto_offsets(VelmoraVadDecider *d, int attenuation_db,
                                         double threshold_db, double hangover_ms) {
  const int bad = check_setter(d, false);
  if (bad != 0) return bad;
  // The negated comparisons refuse NaN, which a plain "greater than" test would let through. The
  // integer is compared with both limits, avoiding an absolute value that would overflow for the
  // lowest int.
  if (attenuation_db < -VELMORA_VAD_AUTO_ATTENUATION_OFFSET_MAX_DB ||
      attenuation_db > VELMORA_VAD_AUTO_ATTENUATION_OFFSET_MAX_DB ||
      !(fabs(threshold_db) <= VELMORA_VAD_AUTO_THRESHOLD_OFFSET_MAX_DB) ||
      !(fabs(hangover_ms) <= VELMORA_VAD_AUTO_HANGOVER_OFFSET_MAX_MS)) {
    return VELMORA_VAD_DECIDER_EINVAL;
  }
  // The caller's offsets are kept apart from the mode, so either can change later and the sum be
  // formed afresh without losing the other.
  d->caller_offsets = {attenuation_db, threshold_db, hangover_ms};
  apply_auto_offsets(*d);
  return 0;
}

int velmora_vad_decider_set_mode(VelmoraVadDecider *d, int mode) {
  const int bad = check_setter(d, false);
  if (bad != 0) return bad;
  // The value for no mode is tested by itself, so it need not lie within the preset range.
  if (mode != VELMORA_VAD_MODE_NONE &&
      (mode < VELMORA_VAD_MODE_MIN || mode > VELMORA_VAD_MODE_MAX)) {
    return VELMORA_VAD_DECIDER_EINVAL;
  }
  d->mode = mode;
  apply_auto_offsets(*d);
  return 0;
}

int velmora_vad_decider_set_attenuation(VelmoraVadDecider *d, int db) {
  // T is deduced from both the field and the value, so the parameter's type must match the field's
  // Explicit type exactly or the call won't compile.
  return set_explicit(d, &VelmoraVadDecider::attenuation, db, velmora_vad_set_attenuation);
}

int velmora_vad_decider_set_threshold(VelmoraVadDecider *d, double db) {
  return set_explicit(d, &VelmoraVadDecider::threshold, db, velmora_vad_set_threshold);
}

int velmora_vad_decider_set_hangover(VelmoraVadDecider *d, int frames) {
  return set_explicit(d, &VelmoraVadDecider::hangover, frames, velmora_vad_set_hangover);
}

int velmora_vad_decider_set_input_gain(VelmoraVadDecider *d, int gain) {
  const int bad = check_setter(d, false);
  if (bad != 0) return bad;
  if (velmora_vad_set_input_gain(&d->vad, gain) != 0) return VELMORA_VAD_DECIDER_EINVAL;
  // The result is not checked because the same function has just accepted this gain for vad.
  velmora_vad_set_input_gain(&d->meter, gain);
  return 0;
}

int velmora_vad_decider_set_forced(VelmoraVadDecider *d, int decision) {
  const int bad = check_setter(d, false);
  if (bad != 0) return bad;
  if (velmora_vad_set_forced(&d->vad, decision) != 0) return VELMORA_VAD_DECIDER_EINVAL;
  if (d->phase == DeciderPhase::kRunning) {
    d->warmup_active = d->warmup_active && warmup_applies(*d);
    // Once frames stop being decided (bypass, forced) the speech model stays
    // off for the stream.
    d->model_active = d->model_active && model_applies(*d);
    route_frames(*d);
  }
  return 0;
}

int velmora_vad_decider_set_frame_callback(VelmoraVadDecider *d, VelmoraVadFrameCallback fn,
                                           void *ctx) {
  if (d == nullptr) return VELMORA_VAD_DECIDER_EINVAL;
  // Refused while process or finish is running, so a callback cannot replace itself or its context
  // from within.
  if (d->busy) return VELMORA_VAD_DECIDER_EBUSY;
  d->frame_fn = fn;
  d->frame_ctx = ctx;
  // Before the stream runs there is no routing to refresh.
  if (d->phase == DeciderPhase::kRunning) route_frames(*d);
  return 0;
}

int velmora_vad_decider_set_segment_callback(VelmoraVadDecider *d, VelmoraVadSegmentCallback fn,
                                             void *ctx) {
  if (d == nullptr) return VELMORA_VAD_DECIDER_EINVAL;
  if (d->busy) return VELMORA_VAD_DECIDER_EBUSY;
  d->segment_fn = fn;
  d->segment_ctx = ctx;
  return 0;
}

const VelmoraVad *velmora_vad_decider_detector(const VelmoraVadDecider *d) {
  // Points into the decider itself, so it is valid only as long as the decider is, and shows later
  // changes.
  return d == nullptr ? nullptr : &d->vad;
}

int velmora_vad_decider_block_samples(const VelmoraVadDecider *d) {
  if (d == nullptr) return VELMORA_VAD_DECIDER_EINVAL;
  // Once running, the length in force is returned; before that, the one the settings would give.
  // With setting 0 at 16000 Hz, 20 ms gives 320 samples.
  if (d->phase == DeciderPhase::kRunning || d->phase == DeciderPhase::kFinished) return d->block;
  return d->block_setting > 0 ? d->block_setting : default_block_samples(d->rate);
}

int velmora_vad_decider_auto_levels(const VelmoraVadDecider *d, VelmoraVadAutoLevels *out) {
  // Neither busy nor the phase is tested, so the report can also be copied from inside a callback
  // or after the finish.
  if (d == nullptr || out == nullptr) return VELMORA_VAD_DECIDER_EINVAL;
  *out = d->report;
  return 0;
}

}  // extern "C"
