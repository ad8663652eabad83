// The legacy engine family's configuration calls.
#include "configuration.h"
#include "legacy_state.h"

using velmora::LegacyState;

extern "C" {

// An unsupported fs keeps the stored rate, so a later Init re-applies the previous one.
VELMORA_VAD_API void Zorva_VOR_SetFs(int fs) {
  LegacyState s;
  velmora::set_rate_profile(s, fs);
}

VELMORA_VAD_API void Zorva_VOR_SetMode(int mode) {
  LegacyState s;
  velmora::set_attenuation(s, mode);
}

VELMORA_VAD_API void Zorva_VOR_SetHangOverTime(int frames) {
  LegacyState s;
  velmora::set_hangover_time(s, frames);
}

VELMORA_VAD_API void Zorva_VOR_SetThr(double thr) {
  LegacyState s;
  velmora::set_threshold(s, thr);
}

// Call before Zorva_VOR_SetHangOverTime: re-applying a supported rate overwrites a custom length
// or forced-decision code with 45.
VELMORA_VAD_API void Zorva_VOR_Init(void) {
  LegacyState s;
  velmora::init_statistics(s);
}

}  // extern "C"
