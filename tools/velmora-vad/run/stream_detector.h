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
#include <vector>

#include "run/detector_settings.h"
#include "velmora/decisions.h"

namespace vtool {

// Detector settings in force, read back from the detector after
// configuration.
struct Settings {
  DetectorPath detector_path = DetectorPath::kHandle;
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
  // The speech model's probability, 0 to 32767 over 32768, or -1 with the
  // model off; the frame's decision after the model.
  int probability = -1;
  int decided = 0;
};

using FrameCallback = std::function<void(const FrameRecord &)>;

// Whether the library puts its speech model in force with these settings
// (asked of a decider configured with them).
bool model_in_force(const DetectorSettings &given);
// A final segment [start, end) in samples.
using SegmentCallback = std::function<void(int64_t start, int64_t end)>;

class StreamDetector {
 public:
  // A freshly configured detector for rate, the settings and the segment
  // rules. on_frame (may be empty) receives every decided frame, on_segment
  // every final segment.
  StreamDetector(int rate, const DetectorSettings &settings, const SegmentRules &rules,
                 FrameCallback on_frame, SegmentCallback on_segment);
  ~StreamDetector();
  // The library calls back with this object's address: it stays in place.
  StreamDetector(const StreamDetector &) = delete;
  StreamDetector &operator=(const StreamDetector &) = delete;

  // The settings in force now (with --auto on a stream they change).
  Settings settings() const;
  // --auto's offline measurement: samples of the input, before it is run.
  void measure(const int16_t *left, const int16_t *right, std::size_t n);
  // Starts the run: after a measurement the settings are chosen here.
  void start();
  // Processes n samples per channel (right: null for mono) as one block and
  // returns the block's decision, 1 voice or 0; frames decided on the way
  // and the segments the block settles are reported first.
  int push(const int16_t *left, const int16_t *right, std::size_t n);
  // The end of the input: the last segments; returns the samples run.
  int64_t finish();
  // The segment output before the returned position is final; voice from
  // *in_progress_start (when not negative) up to it.
  int64_t settled(int64_t *in_progress_start) const;
  // What --auto measured.
  VelmoraVadAutoLevels auto_levels() const;

 private:
  static void frame(void *ctx, const VelmoraVadFrame *f);
  static void segment(void *ctx, int64_t start, int64_t end);
  // Two channels as the handle's path takes them, mixed to one.
  const int16_t *mixed(const int16_t *left, const int16_t *right, std::size_t n);

  VelmoraVadDecider *d_;
  std::vector<int16_t> mix_;
  DetectorPath detector_path_;
  FrameCallback on_frame_;
  SegmentCallback on_segment_;
};

}  // namespace vtool

#endif  // VELMORA_TOOL_STREAM_DETECTOR_H
