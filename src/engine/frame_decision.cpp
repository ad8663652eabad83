// Zorva_VOR_VAD_frame: the legacy frame decision, on the exported state.
#include "frame_decision.h"

#include "legacy_state.h"

extern "C" VELMORA_VAD_API int Zorva_VOR_VAD_frame(double energy) {
  velmora::LegacyState s;
  return velmora::decide_frame(s, energy);
}
