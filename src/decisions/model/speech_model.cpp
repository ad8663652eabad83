// The per-stream model of speech_model.h.
#include "speech_model.h"

#include "model_target.h"
#include "speech_inference.h"

namespace velmora {
namespace speech {

void SpeechModel::start(int frame_samples) {
  reader_.start(frame_samples);
  measures_.start();
  for (int32_t &f : features_) f = 0;
  probability_ = 0;
}

// Each call advances the trackers and means in measures_, so call it once per frame, in stream
// order. Decimation must reach end before reader_.frame() is read, or the bands would describe
// older samples.
int32_t SpeechModel::frame(int64_t end, int32_t decision) {
  reader_.take_to(end);
  BandEnergies bands;
  band_energies(reader_.frame(), bands);
  measures_.next(bands, decision, features_);
  probability_ = probability_q15(speech_logit_q8(features_));
  return probability_;
}

}  // namespace speech
}  // namespace velmora
