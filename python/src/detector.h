// One detector object for Python: a decider of the library (the instance
// library's detector, with the automatic settings when asked), its settings,
// and the records of the frames its latest call decided. Calls on
// one object are serialised by its own lock, so that threads sharing an
// object stay safe; threads with objects of their own run in parallel.
#ifndef VELMORA_PY_DETECTOR_H
#define VELMORA_PY_DETECTOR_H

#include <mutex>
#include <string>
#include <vector>

#include "detector_settings.h"
#include "pcm_input.h"

namespace vpy {

// One row of Vad.frames: the detector's record (vad.h) and the speech
// model's probability of the frame from the decider's record (0 to 32767
// over 32768, -1 without the model).
struct FrameRow {
  int64_t end_sample;
  double level_db;
  double background_db;
  double score_db;
  double threshold_db;
  int32_t hangover;
  int32_t decision;
  int32_t warmup;
  int32_t probability;
};

class Detector {
 public:
  Detector(int rate_hz, const Settings &settings);
  // Starts over as a new Detector(rate_hz, settings) would (Python's second
  // __init__); on an error the object is left as it was.
  void reinitialise(int rate_hz, const Settings &settings);

  // Runs in (no interpreter needed) and returns the latest decision.
  bool process(const PcmInput &in);
  void reset();

  int rate() const;
  int frame_samples() const;
  int attenuation() const;
  double threshold() const;
  int hangover() const;
  std::string input_gain() const;
  void set_attenuation(int db);
  void set_threshold(double db);
  void set_hangover(int frames);
  void set_input_gain(const std::string &gain);

  // The frames decided by the latest process call, in order.
  std::vector<FrameRow> frames() const;

 private:
  static void record(void *ctx, const VelmoraVadFrame *frame);

  mutable std::mutex mutex_;
  DeciderPtr d_;
  const VelmoraVad *vad_;  // d_'s detector, for reading its settings
  std::vector<FrameRow> frames_;
};

}  // namespace vpy

#endif  // VELMORA_PY_DETECTOR_H
