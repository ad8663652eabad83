// The handle family's set-up of the engine, over a state S
// (engine_state.h): its initialisation and its rate configuration, which
// also sets the rate's threshold.
#ifndef VELMORA_VAD_HANDLE_SETUP_H
#define VELMORA_VAD_HANDLE_SETUP_H

#include "model.h"

namespace velmora {

// Statistics initialised, 36 dB attenuation, the 16000 Hz profile. The
// threshold keeps its value.
template <class S>
void handle_init(S &s) {
  s.call_init();
  s.call_set_attenuation(kDefaultAttenuationDb);
  s.call_set_rate(kDefaultRateHz);
}

// The rate's profile, then for a supported rate its threshold.
template <class S>
void handle_rate_config(S &s, int rate) {
  s.call_set_rate(rate);
  const int row = rate_index(rate);
  if (row >= 0) s.call_set_threshold(kRateRows[row].threshold_db);
}

}  // namespace velmora

#endif  // VELMORA_VAD_HANDLE_SETUP_H
