// The legacy library's state: the exported process-wide variables, as the
// engine's state type. Every accessor names its variable's own symbol, so
// the engine reaches each variable exactly as code written against the
// variables does (through the GOT), and the engine's calls of the calls that
// clients also make (the frame decision and the configuration calls) go
// through the exported functions.
#ifndef VELMORA_VAD_LEGACY_STATE_H
#define VELMORA_VAD_LEGACY_STATE_H

#include "engine_state.h"
#include "velmora_vad.h"

namespace velmora {

struct LegacyState {
#define VELMORA_LEGACY_ACCESSOR(type, field, legacy) \
  [[gnu::always_inline]] static type &field() { return legacy; }
  VELMORA_ENGINE_FIELDS(VELMORA_LEGACY_ACCESSOR)
#undef VELMORA_LEGACY_ACCESSOR

  [[gnu::always_inline]] static int decide_frame(double energy, int /*index*/) {
    return Zorva_VOR_VAD_frame(energy);
  }
  [[gnu::always_inline]] static void call_init() { Zorva_VOR_Init(); }
  [[gnu::always_inline]] static void call_set_rate(int fs) { Zorva_VOR_SetFs(fs); }
  [[gnu::always_inline]] static void call_set_attenuation(int mode) { Zorva_VOR_SetMode(mode); }
  [[gnu::always_inline]] static void call_set_threshold(double thr) { Zorva_VOR_SetThr(thr); }
};

}  // namespace velmora

#endif  // VELMORA_VAD_LEGACY_STATE_H
