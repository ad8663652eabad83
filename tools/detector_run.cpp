/*
 * Pulls samples from an input, cuts them into blocks of the detector's length and pushes each
 * through the detector, telling a list of observers about every step. For one block they get the
 * samples, the frames decided during the push, the block's decision, any segments that come out,
 * and then how far the results are settled. start() comes before the first block and end() after
 * the last segment. The observers are not owned and must outlive the call.
 */
#include "detector_run.h"

#include "postprocess.h"
#include "segments.h"
#include "stream_detector.h"

namespace vtool {

RunSummary run_detector(AudioInput &input, const Options &opts,
                        const std::vector<RunObserver *> &observers, bool (*should_stop)(void *),
                        void *stop_ctx, FeedBlock lead_in) {
  const int rate = input.info().rate;
  WarmupSuppressor warmup;
  auto detector = make_stream_detector(rate, opts, [&](const FrameRecord &f) {
    // Frames arrive here during push(), so the suppressor has seen the current block's frames
    // before feed asks it for that block's decision.
    warmup.frame(f.warmup, f.decision != 0, f.score_db > f.threshold_db);
    for (RunObserver *o : observers) o->frame(f);
  });
  const Settings &st = detector->settings();
  for (RunObserver *o : observers) o->start(input.info(), st);
  const bool no_warmup =
      opts.no_warmup &&
      warmup_applies(st.attenuation_db, st.hangover_frames == kHangoverForceVoice ||
                                            st.hangover_frames == kHangoverForceSilence);

  const auto block = static_cast<std::size_t>(st.block_samples);
  RunSummary sum;
  // Runs of voice blocks, post-processed when asked (otherwise each segment
  // comes out as the first silent block after it is decided).
  SegmentPostprocessor segments(
      rate, PostprocessOptions{opts.min_silence_ms, opts.min_speech_ms, opts.pad_ms},
      [&](const SampleSpan &s) {
        sum.voice_samples += s.end - s.start;
        ++sum.segments;
        for (RunObserver *o : observers) o->segment(Segment{s.start, s.end});
      });
  auto settled = [&](int64_t position, int64_t in_progress) {
    for (RunObserver *o : observers) o->settled(position, in_progress);
  };
  auto feed = [&](const int16_t *l, const int16_t *r, std::size_t n) {
    for (RunObserver *o : observers) o->samples(l, r, n);
    int decision = detector->push(l, r, n);
    if (no_warmup) decision = warmup.block(decision);
    // The start is the total before this block is added: with blocks of 320 samples the third one
    // starts at 640.
    const BlockRecord b{sum.total_samples, static_cast<int64_t>(n), decision};
    sum.total_samples += static_cast<int64_t>(n);
    for (RunObserver *o : observers) o->block(b);
    if (decision) {
      segments.push({b.start, b.start + b.length});
    } else {
      segments.advance(b.start + b.length);
    }
    settled(segments.settled(), segments.in_progress_start());
  };

  // Samples come in as the input gives them; whole blocks go to the detector.
  FeedBlock pending = std::move(lead_in);
  std::size_t used = 0;
  for (;;) {
    if (should_stop && should_stop(stop_ctx)) break;
    // With a block of 320 and a lead-in of 1000 samples, three blocks go out and used is 960; the
    // 40 left move to the front and 280 more are asked for. A short read comes round again; only a
    // read of 0 ends the input.
    if (pending.size() - used < block) {
      pending.left.erase(pending.left.begin(),
                         pending.left.begin() + static_cast<std::ptrdiff_t>(used));
      if (pending.stereo()) {
        pending.right.erase(pending.right.begin(),
                            pending.right.begin() + static_cast<std::ptrdiff_t>(used));
      }
      used = 0;
      if (input.read(&pending, block - pending.size()) == 0) break;
      continue;
    }
    feed(pending.left.data() + used, pending.stereo() ? pending.right.data() + used : nullptr,
         block);
    used += block;
  }
  // When the input runs out within a block, the rest goes in as a shorter last block, so it counts
  // in the total too.
  if (pending.size() > used) {
    feed(pending.left.data() + used, pending.stereo() ? pending.right.data() + used : nullptr,
         pending.size() - used);
  }
  // A segment still open at the end can come out here and change sum, so this precedes end(). The
  // -1 stands for no segment in progress.
  segments.finish(sum.total_samples);
  settled(sum.total_samples, -1);
  for (RunObserver *o : observers) o->end(sum);
  return sum;
}

}  // namespace vtool
