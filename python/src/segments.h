// Voice segments from the library's decider: over a whole input at once
// (the automatic settings measured on all of it first), and over a stream
// fed in pieces (the automatic settings following it), reporting each
// segment's start and end as soon as no later input can change them.
#ifndef VELMORA_PY_SEGMENTS_H
#define VELMORA_PY_SEGMENTS_H

#include <stdint.h>

#include <utility>
#include <vector>

#include "detector_settings.h"
#include "pcm_input.h"
#include "segment_options.h"

namespace vpy {

using Span = std::pair<int64_t, int64_t>;  // [start, end) in samples

// The segments of a whole input, as velmora-vad reports them for a file
// with the same samples and options.
std::vector<Span> speech_segments(const PcmInput &in, int rate_hz, const Options &opts);

struct SegmentEvent {
  bool start = false;  // start of a segment, else its end
  int64_t sample = 0;
};

// The same segments from a stream: feed() takes pieces of any size and
// returns the events they settle, in order (start, end, start, ...); finish()
// ends the stream and returns the rest. The events of a whole stream pair up
// into exactly the segments speech_segments gives for it (with automatic
// settings: those velmora-vad gives on standard input).
class StreamSegmenter {
 public:
  StreamSegmenter(int rate_hz, const Options &opts);

  // Throws std::invalid_argument with the library's text when it refuses in.
  std::vector<SegmentEvent> feed(const PcmInput &in);
  // Ends the stream; the segmenter then starts a new one.
  std::vector<SegmentEvent> finish();
  // Drops the stream in progress without reporting it.
  void reset();
  int64_t position() const { return velmora_vad_decider_position(d_.get()); }

 private:
  static void event(void *ctx, int64_t start, int64_t end);
  std::vector<SegmentEvent> take();

  DeciderPtr d_;
  std::vector<SegmentEvent> events_;  // settled, not yet returned
};

}  // namespace vpy

#endif  // VELMORA_PY_SEGMENTS_H
