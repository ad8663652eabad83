// The decider's speech model settings and its frame record.
#include "decider_internal.h"
#include "model/model_probe.h"

using namespace velmora;

extern "C" {

int velmora_vad_decider_set_model(VelmoraVadDecider *d, int on) {
  const int bad = check_setter(d, true);
  if (bad != 0) return bad;
  if (on != 0 && on != 1) return VELMORA_VAD_DECIDER_EINVAL;
  d->model_on = on == 1;
  d->model_set = true;
  return 0;
}

int velmora_vad_decider_set_speech_threshold(VelmoraVadDecider *d, double threshold) {
  const int bad = check_setter(d, false);
  if (bad != 0) return bad;
  if (!(threshold >= VELMORA_VAD_SPEECH_THRESHOLD_MIN &&
        threshold <= VELMORA_VAD_SPEECH_THRESHOLD_MAX)) {
    return VELMORA_VAD_DECIDER_EINVAL;
  }
  // To the nearest step of the probability's Q15 scale.
  d->speech_threshold = static_cast<int32_t>(threshold * speech::kProbabilityOne + 0.5);
  return 0;
}

double velmora_vad_decider_speech_threshold(const VelmoraVadDecider *d) {
  if (d == nullptr) return VELMORA_VAD_DECIDER_EINVAL;
  return static_cast<double>(d->speech_threshold) / speech::kProbabilityOne;
}

int velmora_vad_decider_model(const VelmoraVadDecider *d) {
  if (d == nullptr) return VELMORA_VAD_DECIDER_EINVAL;
  return d->phase == DeciderPhase::kRunning || d->phase == DeciderPhase::kFinished
             ? (d->model_active ? 1 : 0)
             : (model_applies(*d) ? 1 : 0);
}

const VelmoraVadDeciderFrame *velmora_vad_decider_frame(const VelmoraVadFrame *frame) {
  // The decider's callback gets the detector member of its record, the
  // record's first member.
  return reinterpret_cast<const VelmoraVadDeciderFrame *>(frame);
}

}  // extern "C"

namespace velmora {
namespace speech {

const int32_t *latest_features(const VelmoraVadDecider *d) {
  return d == nullptr ? nullptr : d->model.features();
}

}  // namespace speech
}  // namespace velmora
