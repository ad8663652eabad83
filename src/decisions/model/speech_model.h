// The learned speech probability of each detector frame, for one stream:
// the input read and decimated (frame_reader.h), the band energies
// (band_energies.h), the features
// (speech_features.h) and the model (speech_inference.h), all in integers.
//
// It follows the detector's frames as the decider gives it blocks:
//
//     model.begin_block(position, left, right, n);
//     velmora_vad_process(vad, ...);   // frame callback:
//                                      //   p = model.frame(end_sample, decision)
//     model.end_block();
//
// Everything is sized at construction: no allocation, no floating point.
#ifndef VELMORA_DECISIONS_MODEL_SPEECH_MODEL_H
#define VELMORA_DECISIONS_MODEL_SPEECH_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include "frame_reader.h"
#include "speech_features.h"

namespace velmora {
namespace speech {

class SpeechModel {
 public:
  // A new stream with detector frames of frame_samples.
  void start(int frame_samples);

  void begin_block(int64_t position, const int16_t *left, const int16_t *right, size_t n) {
    reader_.begin_block(position, left, right, n);
  }

  // The frame ending at stream position end, which the level detector
  // decided as decision: its probability of speech, Q15 (0 to 32767), from
  // the latest kFrame decimated samples.
  int32_t frame(int64_t end, int32_t decision);

  // The rest of the block.
  void end_block() { reader_.take_to(INT64_MAX); }

  // The latest frame's features and probability.
  const int32_t *features() const { return features_; }
  int32_t probability() const { return probability_; }

 private:
  FrameReader reader_;
  SpeechFeatures measures_;
  int32_t features_[kFeatures];
  int32_t probability_ = 0;
};

}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_SPEECH_MODEL_H
