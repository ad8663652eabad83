#include "run/detector_run.h"

#include "block_runner.h"
#include "input/search_input.h"
#include "run/run_records.h"
#include "run/stream_detector.h"

namespace vtool {

RunSummary run_detector(DetectorInput &input, const Options &opts,
                        const std::vector<RunObserver *> &observers, bool (*should_stop)(void *),
                        void *stop_ctx, LeadIn lead_in, const Prepare &prepare) {
  const int rate = input.info().rate;
  RunSummary sum;
  // Runs of voice blocks, after the segment rules when asked (otherwise each
  // segment comes out as the first silent block after it is decided).
  StreamDetector detector(
      rate, opts.detector, opts.segments,
      [&](const FrameRecord &f) {
        for (RunObserver *o : observers) o->frame(f);
      },
      [&](int64_t start, int64_t end) {
        sum.voice_samples += end - start;
        ++sum.segments;
        for (RunObserver *o : observers) o->segment(Segment{start, end});
      });
  if (prepare) prepare(detector, lead_in);
  detector.start();
  const Settings st = detector.settings();
  for (RunObserver *o : observers) o->start(input.info(), st);

  const auto block = static_cast<std::size_t>(st.block_samples);
  auto feed = [&](const int16_t *l, const int16_t *r, std::size_t n) {
    for (RunObserver *o : observers) o->samples(l, r, n);
    const int decision = detector.push(l, r, n);
    const BlockRecord b{sum.total_samples, static_cast<int64_t>(n), decision};
    sum.total_samples += static_cast<int64_t>(n);
    for (RunObserver *o : observers) o->block(b);
    int64_t in_progress = -1;
    const int64_t settled = detector.settled(&in_progress);
    for (RunObserver *o : observers) o->settled(settled, in_progress);
  };

  // Samples come in as the input gives them; whole blocks go to the detector
  // (the last may be shorter), through the one block runner.
  InputSamples samples(input, std::move(lead_in), should_stop, stop_ctx);
  for_each_block(samples, input.stereo(), block, 0, feed);
  detector.finish();
  for (RunObserver *o : observers) o->settled(sum.total_samples, -1);
  const Settings last = detector.settings();
  sum.final_settings = "--attenuation " + std::to_string(last.attenuation_db) + " --threshold " +
                       std::to_string(last.threshold_db) + " --hangover " +
                       std::to_string(last.hangover_frames);
  for (RunObserver *o : observers) o->end(sum);
  return sum;
}

}  // namespace vtool
