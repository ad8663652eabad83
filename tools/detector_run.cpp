#include "detector_run.h"

#include "segments.h"
#include "stream_detector.h"

namespace vtool {

RunSummary run_detector(AudioInput &input, const Options &opts,
                        const std::vector<RunObserver *> &observers,
                        bool (*should_stop)(void *), void *stop_ctx) {
  const int rate = input.info().rate;
  auto detector = make_stream_detector(rate, opts, [&](const FrameRecord &f) {
    for (RunObserver *o : observers) o->frame(f);
  });
  const Settings &st = detector->settings();
  for (RunObserver *o : observers) o->start(input.info(), st);

  const auto block = static_cast<std::size_t>(st.block_samples);
  SegmentTracker tracker;
  RunSummary sum;
  auto emit = [&](const std::optional<Segment> &s) {
    if (!s) return;
    for (RunObserver *o : observers) o->segment(*s);
  };
  auto feed = [&](const int16_t *l, const int16_t *r, std::size_t n) {
    for (RunObserver *o : observers) o->samples(l, r, n);
    const BlockRecord b{sum.total_samples, static_cast<int64_t>(n), detector->push(l, r, n)};
    sum.total_samples += static_cast<int64_t>(n);
    for (RunObserver *o : observers) o->block(b);
    emit(tracker.add(b));
  };

  // Samples come in as the input gives them; whole blocks go to the detector.
  FeedBlock pending;
  std::size_t used = 0;
  for (;;) {
    if (should_stop && should_stop(stop_ctx)) break;
    if (pending.size() - used < block) {
      pending.left.erase(pending.left.begin(), pending.left.begin() + static_cast<std::ptrdiff_t>(used));
      if (pending.stereo()) {
        pending.right.erase(pending.right.begin(), pending.right.begin() + static_cast<std::ptrdiff_t>(used));
      }
      used = 0;
      if (input.read(&pending, block - pending.size()) == 0) break;
      continue;
    }
    feed(pending.left.data() + used, pending.stereo() ? pending.right.data() + used : nullptr, block);
    used += block;
  }
  if (pending.size() > used) {
    feed(pending.left.data() + used, pending.stereo() ? pending.right.data() + used : nullptr,
         pending.size() - used);
  }
  emit(tracker.finish());
  sum.voice_samples = tracker.voice_samples();
  sum.segments = tracker.segment_count();
  for (RunObserver *o : observers) o->end(sum);
  return sum;
}

}  // namespace vtool
