// One detector object for Python: a decider of the library (the instance
// library's detector, with the automatic settings unless turned off), its
// settings, and the records of the frames its latest call decided. Calls on
// one object are serialised by its own lock, so that threads sharing an
// object stay safe; threads with objects of their own run in parallel.
//
// A detector made without a rate (py-webrtcvad's Vad(mode)) keeps its
// options and takes the rate of its first is_speech call.
#ifndef VELMORA_PY_DETECTOR_H
#define VELMORA_PY_DETECTOR_H

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "detector_settings.h"
#include "pcm_input.h"

namespace vpy {

class Detector {
 public:
  // A detector at the first supported rate with the default options, until
  // configure().
  Detector();
  // Starts over as a new detector at rate_hz (none: the rate of the first
  // is_speech call) with opts; on an error the object is left as it was.
  void configure(std::optional<int> rate_hz, const Options &opts);

  // Runs in (no interpreter needed) and returns the latest decision; throws
  // std::invalid_argument with the library's text when it refuses the input
  // (std::logic_error before the rate is known).
  bool process(const PcmInput &in);
  // The same for a stream at rate_hz: fixes the rate of a detector made
  // without one; std::invalid_argument when it differs from this one's.
  bool process_at(int rate_hz, const PcmInput &in);
  void reset();

  std::optional<int> rate() const;
  int frame_samples() const;
  int attenuation() const;
  double threshold_db() const;
  int hangover() const;
  std::string input_gain() const;
  std::optional<int> mode() const;
  bool auto_settings() const;
  double speech_threshold() const;
  void set_attenuation(int db);
  void set_threshold_db(double db);
  void set_hangover(int frames);
  void set_input_gain(const std::string &gain);
  void set_mode(std::optional<int> mode);
  void set_speech_threshold(double threshold);

  // The frames decided by the latest process call, in order.
  std::vector<VelmoraVadFrame> frames() const;
  // The speech model's probability (0 to 1) of the latest frame the latest
  // call decided; none when it decided no frame or the model is not in
  // force.
  std::optional<double> probability() const;

 private:
  static void record(void *ctx, const VelmoraVadFrame *frame);
  void start(int rate_hz);  // makes d_ from opts_ (mutex_ held)
  bool feed(const PcmInput &in);
  void need_rate() const;

  mutable std::mutex mutex_;
  Options opts_;
  DeciderPtr d_;           // null until the rate is known
  const VelmoraVad *vad_ = nullptr;  // d_'s detector, for reading its settings
  std::vector<VelmoraVadFrame> frames_;
  int probability_ = -1;   // of the latest frame, over VELMORA_VAD_PROBABILITY_ONE
};

}  // namespace vpy

#endif  // VELMORA_PY_DETECTOR_H
