// The settings' limits from the instance library's header, for the range
// errors of the JavaScript API (which keeps no copy of them).
#include "velmora/vad.h"

extern "C" VELMORA_VAD_EXPORT double velmora_wasm_limit(int which) {
  switch (which) {
    case 0:
      return VELMORA_VAD_ATTENUATION_MIN_DB;
    case 1:
      return VELMORA_VAD_ATTENUATION_MAX_DB;
    case 2:
      return VELMORA_VAD_THRESHOLD_MIN_DB;
    case 3:
      return VELMORA_VAD_THRESHOLD_MAX_DB;
    case 4:
      return 0;
    case 5:
      return VELMORA_VAD_HANGOVER_MAX_FRAMES;
    default:
      return 0;
  }
}
