/*
 * Drives the library's decider and gathers what its segment callback reports, as whole spans for a
 * complete input or as separate start and end events for a stream. Both paths create the decider,
 * apply the segment options and register the callback before audio goes in. Stream events collect
 * in a buffer that feed and finish hand over.
 */
#include "segments.h"

#include <stdexcept>

namespace vpy {
namespace {

// A negative end announces only a start; the closing call carries both bounds.
void collect_end(void *ctx, int64_t start, int64_t end) {
  if (end >= 0) static_cast<std::vector<Span> *>(ctx)->push_back({start, end});
}

}  // namespace

std::vector<Span> speech_segments(const PcmInput &in, int rate_hz, const Options &opts) {
  const DeciderPtr d = new_decider(rate_hz, opts);
  apply_segment_options(d.get(), rate_hz, opts);
  std::vector<Span> spans;
  velmora_vad_decider_set_segment_callback(d.get(), collect_end, &spans);
  // As velmora-vad --auto on a file: measured whole first.
  if (opts.value_or_default(Key::kAuto) != 0) feed_decider(d.get(), in, 0, in.frames, Feed::kMeasure);
  feed_decider(d.get(), in, 0, in.frames);
  // Must precede the return, since ending the stream can still report a segment.
  velmora_vad_decider_finish(d.get());
  return spans;
}

StreamSegmenter::StreamSegmenter(int rate_hz, const Options &opts)
    : d_(new_decider(rate_hz, opts)) {
  apply_segment_options(d_.get(), rate_hz, opts);
  velmora_vad_decider_set_segment_callback(d_.get(), &StreamSegmenter::event, this);
}

// (480, -1) becomes a start at 480; a later (480, 960) becomes an end at 960.
void StreamSegmenter::event(void *ctx, int64_t start, int64_t end) {
  auto &events = static_cast<StreamSegmenter *>(ctx)->events_;
  if (end < 0) {
    events.push_back({true, start});
  } else {
    events.push_back({false, end});
  }
}

std::vector<SegmentEvent> StreamSegmenter::take() {
  std::vector<SegmentEvent> events;
  events.swap(events_);
  return events;
}

std::vector<SegmentEvent> StreamSegmenter::feed(const PcmInput &in) {
  const int r = feed_decider(d_.get(), in, 0, in.frames);
  // The library refuses the input (two channels after mono): the events
  // before it stay to be taken by the next call.
  if (r < 0) throw std::invalid_argument(velmora_vad_strerror(r));
  return take();
}

std::vector<SegmentEvent> StreamSegmenter::finish() {
  velmora_vad_decider_finish(d_.get());
  // Taken before reset, which clears events_.
  std::vector<SegmentEvent> events = take();
  reset();
  return events;
}

void StreamSegmenter::reset() {
  velmora_vad_decider_reset(d_.get());
  events_.clear();
}

}  // namespace vpy
