// Decider life cycle: the size, initialisation in caller memory, the heap
// form, reset.
#include <stdlib.h>

#include <new>

#include "decider_internal.h"
#include "model.h"

using namespace velmora;

namespace velmora {

// A scratch detector initialised at the decider's rate supplies the defaults. An explicit value
// wins: with only the threshold set, attenuation and hangover go back to the scratch detector's
// values.
void apply_default_settings(VelmoraVadDecider &d) {
  // A new detector's settings at the rate (vad.h), under the explicit ones.
  VelmoraVad fresh;
  velmora_vad_init(&fresh, sizeof fresh, d.rate);
  velmora_vad_set_attenuation(
      &d.vad, d.attenuation.set ? d.attenuation.value : velmora_vad_attenuation(&fresh));
  velmora_vad_set_threshold(&d.vad,
                            d.threshold.set ? d.threshold.value : velmora_vad_threshold(&fresh));
  velmora_vad_set_hangover(&d.vad,
                           d.hangover.set ? d.hangover.value : velmora_vad_hangover(&fresh));
}

void restart(VelmoraVadDecider &d) {
  velmora_vad_reset(&d.vad);
  velmora_vad_reset(&d.meter);
  // choose_auto writes its choice into this detector; without this step a new stream could begin
  // with settings picked from the previous one's levels.
  if (d.auto_on) apply_default_settings(d);
  // start_stream replaces this 0 with the four-second stream window once processing begins.
  d.levels.clear(0);
  d.recent.clear(recent_window_frames(d));
  d.phase = DeciderPhase::kFresh;
  d.busy = false;
  d.offline = false;
  d.warmup_active = false;
  d.model_active = false;
  d.model_gated = 0;
  d.start_reported = false;
  d.channels = 0;
  d.block = 0;
  d.latest = velmora_vad_process(&d.vad, nullptr, 0);
  d.position = 0;
  d.block_start = 0;
  d.frames_since_choice = 0;
  // NAN stands for levels not measured yet; zero choices makes track_auto treat its next choice as
  // the first.
  d.report = VelmoraVadAutoLevels{0, NAN, NAN, 0, 0, 0};
}

}  // namespace velmora

extern "C" {

size_t velmora_vad_decider_size(void) { return sizeof(VelmoraVadDecider); }

VelmoraVadDecider *velmora_vad_decider_init(void *memory, size_t size, int rate_hz) {
  if (memory == nullptr || size < sizeof(VelmoraVadDecider) ||
      reinterpret_cast<uintptr_t>(memory) % alignof(VelmoraVadDecider) != 0 ||
      rate_index(rate_hz) < 0) {
    return nullptr;
  }
  // Plain members without an initialiser start indeterminate here, so a new field needs a value
  // below or in restart.
  VelmoraVadDecider *d = ::new (memory) VelmoraVadDecider;
  velmora_vad_init(&d->vad, sizeof d->vad, rate_hz);
  velmora_vad_init(&d->meter, sizeof d->meter, rate_hz);
  velmora_vad_set_attenuation(&d->meter, VELMORA_VAD_AUTO_REFERENCE_ATTENUATION_DB);
  d->reference_gain = attenuation_gain_q15(d->meter);
  // Differs from any non-zero gain, so the first frame at such a gain makes add_level configure
  // its level.
  d->vad_gain = d->meter_gain = 0;
  // Both taps keep this address, so the decider must not be moved or copied to other memory
  // afterwards.
  set_frame_tap(d->meter, meter_frame, d);
  set_frame_tap(d->vad, decided_frame, d);
  d->rate = rate_hz;
  d->block_setting = 0;
  d->auto_on = false;
  d->warmup_removal = false;
  d->warmup_set = false;
  d->model_on = false;
  d->model_set = false;
  d->speech_threshold = velmora::speech::kProbabilityOne / 2;
  d->rules_set = false;
  d->attenuation_offset = 0;
  d->threshold_offset = 0;
  d->hangover_offset_ms = 0;
  d->caller_offsets = {0, 0.0, 0.0};
  d->mode = VELMORA_VAD_MODE_NONE;
  d->min_speech_ms = d->min_silence_ms = d->pad_ms = 0;
  d->max_speech_ms = 0;
  d->attenuation = {false, 0};
  d->threshold = {false, 0};
  d->hangover = {false, 0};
  d->frame_fn = nullptr;
  d->frame_ctx = nullptr;
  d->segment_fn = nullptr;
  d->segment_ctx = nullptr;
  // Comes last because it reads the rate and auto_on.
  restart(*d);
  return d;
}

VelmoraVadDecider *velmora_vad_decider_new(int rate_hz) {
  // Checked before allocating: a null from init would otherwise leak the block.
  if (rate_index(rate_hz) < 0) return nullptr;
  void *memory = malloc(sizeof(VelmoraVadDecider));
  if (memory == nullptr) return nullptr;
  return velmora_vad_decider_init(memory, sizeof(VelmoraVadDecider), rate_hz);
}

// Only for deciders from velmora_vad_decider_new; null is allowed.
void velmora_vad_decider_free(VelmoraVadDecider *d) { free(d); }

int velmora_vad_decider_reset(VelmoraVadDecider *d) {
  if (d == nullptr) return VELMORA_VAD_DECIDER_EINVAL;
  // Set while samples are processed, so a callback cannot reset the stream under its caller.
  if (d->busy) return VELMORA_VAD_DECIDER_EBUSY;
  restart(*d);
  return 0;
}

}  // extern "C"
