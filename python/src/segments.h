// Voice segments after the tool's post-processing: over a whole input at
// once, and over a stream fed in pieces, reporting each segment's start and
// end as soon as no later input can change them.
#ifndef VELMORA_PY_SEGMENTS_H
#define VELMORA_PY_SEGMENTS_H

#include <stdint.h>

#include <memory>
#include <vector>

#include "block_runner.h"
#include "postprocess.h"

namespace vpy {

struct SegmentOptions {
  double block_ms = 20;
  vtool::PostprocessOptions post;
  bool no_warmup = false;
};

// The segments of a whole input, as velmora-vad reports them for a file
// with the same samples, settings and post-processing.
std::vector<vtool::SampleSpan> speech_segments(const PcmInput &in, int rate_hz,
                                               const Settings &settings,
                                               const SegmentOptions &opts);

struct SegmentEvent {
  bool start = false;  // start of a segment, else its end
  int64_t sample = 0;
};

// The same segments from a stream: feed() takes pieces of any size and
// returns the events they settle, in order (start, end, start, ...); finish()
// ends the stream and returns the rest. The events of a whole stream pair up
// into exactly the segments speech_segments gives for it.
//
// The post-processor gets each block's voice or silence as it is decided
// and says when a segment's start and end are final: a start once its
// segment is sure to be kept, an end once nothing later can change it.
class StreamSegmenter {
 public:
  StreamSegmenter(int rate_hz, const Settings &settings, const SegmentOptions &opts);

  std::vector<SegmentEvent> feed(const PcmInput &in);
  // Ends the stream; the segmenter then starts a new one.
  std::vector<SegmentEvent> finish();
  // Drops the stream in progress without reporting it.
  void reset();
  int64_t position() const { return runner_.position(); }

 private:
  void on_block(int64_t start, int64_t end, int decision);
  void emitted(const vtool::SampleSpan &s);
  void new_postprocessor();

  int rate_;
  SegmentOptions opts_;
  BlockRunner runner_;
  std::unique_ptr<vtool::SegmentPostprocessor> post_;
  std::vector<SegmentEvent> events_;  // settled, not yet returned
  bool start_reported_ = false;       // for the segment in progress
};

}  // namespace vpy

#endif  // VELMORA_PY_SEGMENTS_H
