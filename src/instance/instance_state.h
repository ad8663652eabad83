// One detector of the instance library: the engine's fields (engine_state.h)
// and what the instance API adds to them, as the engine's state type.
#ifndef VELMORA_VAD_INSTANCE_STATE_H
#define VELMORA_VAD_INSTANCE_STATE_H

#include <stdint.h>

#include "configuration.h"
#include "detector_internal.h"
#include "engine_state.h"
#include "velmora/vad.h"

struct VelmoraVad {
  velmora::EngineFields f;
  // Samples given to the detector since configuration or reset, and the
  // stream position of the first sample of the chunk in progress.
  int64_t position;
  int64_t chunk_start;
  VelmoraVadFrameCallback callback;
  void *callback_ctx;
  // The decisions layer's per-frame tap (detector_internal.h).
  velmora::FrameTapFn tap;
  void *tap_ctx;
  // The hangover length in force when no decision is forced (f holds the
  // forcing code while one is).
  int32_t hangover_setting;
  int32_t input_gain;  // VELMORA_VAD_INPUT_GAIN_*
  int32_t forced;      // VELMORA_VAD_FORCE_*
  // Nonzero while the frame callback runs: calls that would change the
  // detector from inside it are refused.
  int32_t in_callback;

#define VELMORA_INSTANCE_ACCESSOR(type, field, legacy) \
  [[gnu::always_inline]] type &field() { return f.field; }
  VELMORA_ENGINE_FIELDS(VELMORA_INSTANCE_ACCESSOR)
#undef VELMORA_INSTANCE_ACCESSOR

  // The frame decision, and the frame's record for the callback.
  [[gnu::noinline]] int decide_frame(double energy, int index);

  void call_init() { velmora::init_statistics(*this); }
  void call_set_rate(int fs) { velmora::set_rate_profile(*this, fs); }
  void call_set_attenuation(int mode) { velmora::set_attenuation(*this, mode); }
  void call_set_threshold(double thr) { velmora::set_threshold(*this, thr); }
};

namespace velmora {

// Whether a call may change vad: not null, and not from inside its own frame
// callback.
inline bool changeable(const VelmoraVad *vad) { return vad != nullptr && vad->in_callback == 0; }

// The legacy hangover code for a forced decision, or the hangover setting.
inline int32_t hangover_in_force(const VelmoraVad &vad) {
  if (vad.forced == VELMORA_VAD_FORCE_VOICE) return kForceVoice;
  if (vad.forced == VELMORA_VAD_FORCE_SILENCE) return kForceSilence;
  return vad.hangover_setting;
}

}  // namespace velmora

#endif  // VELMORA_VAD_INSTANCE_STATE_H
