// Voice segments after the tool's post-processing: over a whole input at
// once, and over a stream fed in pieces, reporting each segment's start and
// end as soon as no later input can change them.
#ifndef VELMORA_PY_SEGMENTS_H
#define VELMORA_PY_SEGMENTS_H

#include <stdint.h>

#include <deque>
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
// A start is reported once its segment is sure to be kept (it has lasted
// longer than min_speech_ms, counting what bridging joined to it); an end
// once a later segment is sure to be kept, or the silence after it has
// lasted longer than both min_silence_ms and twice pad_ms, beyond which no
// later voice can bridge to it or share its padding.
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
  void settle(int64_t now, std::vector<SegmentEvent> *events);
  void announce(const std::vector<vtool::SampleSpan> &known, size_t final_ends,
                std::vector<SegmentEvent> *events);
  void new_postprocessor();

  int rate_;
  SegmentOptions opts_;
  BlockRunner runner_;
  double horizon_;  // samples of silence after which a segment's end is final
  std::unique_ptr<vtool::SegmentPostprocessor> post_;
  std::vector<vtool::SampleSpan> *sink_ = nullptr;  // where post_ (or a probe copy) emits
  std::vector<vtool::SampleSpan> emitted_;          // by post_, not yet fully announced
  std::vector<vtool::SampleSpan> probe_;
  int64_t emitted_before_ = 0;  // segments emitted by post_ before emitted_[0]
  int64_t announced_ = 0;       // segments whose end has been reported
  bool start_announced_ = false;  // for segment number announced_
  bool pushed_ = false;           // post_ holds a segment
  int64_t run_start_ = -1, run_end_ = 0;  // voice blocks not yet pushed
  int64_t last_end_ = 0;                  // end of the last one pushed
};

}  // namespace vpy

#endif  // VELMORA_PY_SEGMENTS_H
