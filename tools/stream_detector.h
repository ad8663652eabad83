// The detector as the tool drives it: one decider of the library
// (velmora/decisions.h) per input, configured from the options (settings,
// --auto, segment rules, warm-up removal), fed blocks of 16-bit samples
// (mono, or two channels for the engine), reporting every frame it decides
// and every segment through callbacks.
#ifndef VELMORA_TOOL_STREAM_DETECTOR_H
#define VELMORA_TOOL_STREAM_DETECTOR_H

#include <stdint.h>

#include <cstddef>
#include <functional>
#include <memory>

#include "options.h"
#include "velmora/decisions.h"

namespace vtool {

// Detector settings in force, read back from the detector after
// configuration.
struct Settings {
  Api api = Api::kHandle;
  int rate = 0;
  int frame_samples = 0;
  int block_samples = 0;     // per channel
  int threshold_db = 0;      // as the frame decision uses it (truncated)
  double threshold_set = 0;  // as configured
  int hangover_frames = 0;   // or one of the forcing codes
  int attenuation_db = 0;
};

// One decided frame.
struct FrameRecord {
  int64_t end_sample = 0;  // one past the frame's last sample
  double level_db = 0;     // after the input gain, attenuation and filter
  double background_db = 0;
  double score_db = 0;  // the value compared with the threshold
  int threshold_db = 0;
  int hangover = 0;  // hangover frames spent after the frame
  int decision = 0;
  bool warmup = false;  // decided as voice by the warm-up
};

using FrameCallback = std::function<void(const FrameRecord &)>;
// A final segment [start, end) in samples.
using SegmentCallback = std::function<void(int64_t start, int64_t end)>;

class StreamDetector {
 public:
  virtual ~StreamDetector() = default;
  // The settings in force now (with --auto on a stream they change).
  virtual Settings settings() const = 0;
  // --auto's offline measurement: samples of the input, before it is run.
  virtual void measure(const int16_t *left, const int16_t *right, std::size_t n) = 0;
  // Starts the run: after a measurement the settings are chosen here.
  virtual void start() = 0;
  // Processes n samples per channel (right: null for mono) as one block and
  // returns the block's decision, 1 voice or 0; frames decided on the way
  // and the segments the block settles are reported first.
  virtual int push(const int16_t *left, const int16_t *right, std::size_t n) = 0;
  // The end of the input: the last segments; returns the samples run.
  virtual int64_t finish() = 0;
  // The segment output before the returned position is final; voice from
  // *in_progress_start (when not negative) up to it.
  virtual int64_t settled(int64_t *in_progress_start) const = 0;
  // What --auto measured.
  virtual VelmoraVadAutoLevels auto_levels() const = 0;
};

// A freshly configured detector for rate and the options. on_frame (may be
// empty) receives every decided frame, on_segment every final segment.
std::unique_ptr<StreamDetector> make_stream_detector(int rate, const Options &opts,
                                                     FrameCallback on_frame,
                                                     SegmentCallback on_segment);

// True when several detectors may run at the same time (on other threads).
bool detectors_are_independent();

}  // namespace vtool

#endif  // VELMORA_TOOL_STREAM_DETECTOR_H
