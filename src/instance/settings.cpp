// Detector settings: each setter checks its value and changes nothing when
// it is out of range or called from the frame callback; the getters read
// the settings back.
#include <math.h>

#include "handle_setup.h"
#include "instance_state.h"
#include "model.h"

using namespace velmora;

extern "C" {

int velmora_vad_set_rate(VelmoraVad *vad, int rate_hz) {
  if (!changeable(vad) || rate_index(rate_hz) < 0) return -1;
  // A threshold or hangover chosen earlier is replaced here, so callers set those after the rate.
  handle_rate_config(*vad, rate_hz);  // threshold and a hangover of 45
  // Saved before the next line, which may put a forcing code in the same field.
  vad->hangover_setting = vad->f.hangover_frames;
  vad->f.hangover_frames = hangover_in_force(*vad);
  return 0;
}

int velmora_vad_set_attenuation(VelmoraVad *vad, int db) {
  if (!changeable(vad) || db < VELMORA_VAD_ATTENUATION_MIN_DB ||
      db > VELMORA_VAD_ATTENUATION_MAX_DB) {
    return -1;
  }
  // A caller that goes on to carry_background must read attenuation_gain_q15 before this call, as
  // the old gain is needed there.
  set_attenuation(*vad, db);
  return 0;
}

int velmora_vad_set_threshold(VelmoraVad *vad, double db) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!changeable(vad) ||
      !(db >= VELMORA_VAD_THRESHOLD_MIN_DB && db <= VELMORA_VAD_THRESHOLD_MAX_DB)) {
    return -1;
  }
  vad->f.threshold = db;  // 0 included
  return 0;
}

int velmora_vad_set_hangover(VelmoraVad *vad, int frames) {
  if (!changeable(vad) || frames < 0 || frames > VELMORA_VAD_HANGOVER_MAX_FRAMES) return -1;
  vad->hangover_setting = frames;  // 0 included
  // While a decision is forced this keeps the forcing code, and the new length takes effect when
  // forcing ends.
  vad->f.hangover_frames = hangover_in_force(*vad);
  return 0;
}

int velmora_vad_set_input_gain(VelmoraVad *vad, int gain) {
  if (!changeable(vad) ||
      (gain != VELMORA_VAD_INPUT_GAIN_NONE && gain != VELMORA_VAD_INPUT_GAIN_HANDLE)) {
    return -1;
  }
  // process_block reads this once per call, so it holds from the next block.
  vad->input_gain = gain;
  return 0;
}

int velmora_vad_set_forced(VelmoraVad *vad, int decision) {
  if (!changeable(vad) ||
      (decision != VELMORA_VAD_FORCE_NONE && decision != VELMORA_VAD_FORCE_SILENCE &&
       decision != VELMORA_VAD_FORCE_VOICE)) {
    return -1;
  }
  vad->forced = decision;
  // With a hangover setting of 20, forcing voice puts kForceVoice here, and VELMORA_VAD_FORCE_NONE
  // brings the 20 back.
  vad->f.hangover_frames = hangover_in_force(*vad);
  return 0;
}

int velmora_vad_set_frame_callback(VelmoraVad *vad, VelmoraVadFrameCallback fn, void *ctx) {
  if (!changeable(vad)) return -1;
  // A null fn stops the records, since decide_frame tests for it.
  vad->callback = fn;
  vad->callback_ctx = ctx;
  return 0;
}

// The getters do not test in_callback, so a frame callback may use them.
int velmora_vad_rate(const VelmoraVad *vad) { return vad ? vad->f.fs : -1; }
int velmora_vad_frame_samples(const VelmoraVad *vad) { return vad ? vad->f.frame_size : -1; }
int velmora_vad_attenuation(const VelmoraVad *vad) { return vad ? vad->f.gain_db : -1; }
// Null gives NaN, which compares unequal to everything, so test it with isnan.
double velmora_vad_threshold(const VelmoraVad *vad) { return vad ? vad->f.threshold : NAN; }
// Reads the setting, not the engine's field, which may hold a forcing code.
int velmora_vad_hangover(const VelmoraVad *vad) { return vad ? vad->hangover_setting : -1; }
int velmora_vad_input_gain(const VelmoraVad *vad) { return vad ? vad->input_gain : -1; }
int velmora_vad_forced(const VelmoraVad *vad) { return vad ? vad->forced : -1; }

}  // extern "C"
