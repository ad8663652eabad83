// The settings' limits from the library's headers, for the range errors of
// the JavaScript API (which keeps no copy of them): pairs (lowest, highest)
// of attenuation, threshold, hangover, block samples and segment rules.
#include "velmora/decisions.h"
#include "velmora/vad.h"

extern "C" VELMORA_VAD_EXPORT double velmora_wasm_limit(int which) {
  static const double kLimits[] = {VELMORA_VAD_ATTENUATION_MIN_DB,
                                   VELMORA_VAD_ATTENUATION_MAX_DB,
                                   VELMORA_VAD_THRESHOLD_MIN_DB,
                                   VELMORA_VAD_THRESHOLD_MAX_DB,
                                   0,
                                   VELMORA_VAD_HANGOVER_MAX_FRAMES,
                                   1,
                                   VELMORA_VAD_BLOCK_MAX_SAMPLES,
                                   0,
                                   VELMORA_VAD_SEGMENT_RULE_MAX_MS};
  const int n = static_cast<int>(sizeof kLimits / sizeof kLimits[0]);
  return which >= 0 && which < n ? kLimits[which] : 0;
}
