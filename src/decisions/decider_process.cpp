// Processing on a decider: the offline measurement, blocks cut at fixed
// positions from the stream's start, each block's decision to the segmenter,
// the stream's end. The detectors' frame taps only record; everything
// that calls a detector happens between its calls.
#include <math.h>

#include "decider_internal.h"

using namespace velmora;

namespace velmora {
namespace {

// The caller's frame callback through the decider: the detector's record in
// the decider's (VelmoraVadDeciderFrame), with the speech model's
// probability and the frame's decision after it (the tap, decided_frame,
// has seen the frame first).
void recorded_frame(void *ctx, const VelmoraVadFrame *f) {
  VelmoraVadDecider &d = *static_cast<VelmoraVadDecider *>(ctx);
  d.record.detector = *f;
  d.record.probability = d.model_active ? d.model.probability() : -1;
  d.record.decision = d.model_active ? d.model_gated : f->decision;
  d.frame_fn(d.frame_ctx, &d.record.detector);
}

void emitted_segment(void *ctx, int64_t start, int64_t end) {
  VelmoraVadDecider &d = *static_cast<VelmoraVadDecider *>(ctx);
  if (d.segment_fn != nullptr) {
    // A segment may close before end_block has announced its start. The start is then sent here
    // first, so that the caller gets a call with end -1 before the one with the real end.
    if (!d.start_reported) d.segment_fn(d.segment_ctx, start, -1);
    d.segment_fn(d.segment_ctx, start, end);
  }
  d.start_reported = false;
}

// The latest decision as the caller sees it.
int visible(const VelmoraVadDecider &d) {
  const int latest = d.model_active ? d.model_gated : d.latest;
  return d.warmup_active ? d.warmup.block(latest) : latest;
}

// A block is complete (or the last one ends): its decision to the segmenter.
void end_block(VelmoraVadDecider &d) {
  // The decision visible at the block's last sample stands for the whole block.
  if (visible(d)) {
    d.segments.push(d.block_start, d.position);
  } else {
    d.segments.advance(d.position);
  }
  const int64_t start = d.segments.in_progress_start();
  if (!d.start_reported && start >= 0) {
    d.start_reported = true;
    if (d.segment_fn != nullptr) d.segment_fn(d.segment_ctx, start, -1);
  }
  d.block_start = d.position;
  // Runs once the block is closed, so new settings act from the next block on.
  if (d.auto_on) track_auto(d);
}

// Guards shared by the measuring and processing calls.
int check_call(const VelmoraVadDecider *d, const int16_t *left, const int16_t *right, size_t n) {
  if (d == nullptr || ((left == nullptr || right == nullptr) && n != 0)) {
    return VELMORA_VAD_DECIDER_EINVAL;
  }
  if (d->busy) return VELMORA_VAD_DECIDER_EBUSY;
  if (d->phase == DeciderPhase::kFinished) return VELMORA_VAD_DECIDER_EFINISHED;
  return 0;
}

// One stream is mono or two-channel throughout: its first samples fix which.
// Returns ECHANNELS for samples of the other kind, else records the kind.
int take_channels(VelmoraVadDecider *d, int channels, size_t n) {
  if (n == 0) return 0;
  if (d->channels != 0 && d->channels != channels) return VELMORA_VAD_DECIDER_ECHANNELS;
  d->channels = channels;
  return 0;
}

// Equal pointers mean mono: the mono calls pass one buffer twice, and process moves both pointers
// by the same amount, so the test holds for later pieces too.
int feed(VelmoraVad *vad, const int16_t *left, const int16_t *right, size_t n) {
  return left == right ? velmora_vad_process(vad, left, n)
                       : velmora_vad_process_stereo(vad, left, right, n);
}

int measure(VelmoraVadDecider *d, const int16_t *left, const int16_t *right, size_t n,
            int channels) {
  const int bad = check_call(d, left, right, n);
  if (bad != 0) return bad;
  if (d->phase == DeciderPhase::kRunning) return VELMORA_VAD_DECIDER_ESTARTED;
  if (take_channels(d, channels, n) != 0) return VELMORA_VAD_DECIDER_ECHANNELS;
  d->phase = DeciderPhase::kMeasuring;
  if (n == 0) return 0;
  d->busy = true;
  feed(&d->meter, left, right, n);
  d->busy = false;
  return 0;
}

int process(VelmoraVadDecider *d, const int16_t *left, const int16_t *right, size_t n,
            int channels) {
  const int bad = check_call(d, left, right, n);
  if (bad != 0) return bad;
  if (take_channels(d, channels, n) != 0) return VELMORA_VAD_DECIDER_ECHANNELS;
  if (d->phase != DeciderPhase::kRunning) start_stream(*d);
  if (n == 0) return visible(*d);
  d->busy = true;
  for (size_t done = 0; done < n;) {
    const auto room = static_cast<size_t>(d->block_start + d->block - d->position);
    const size_t len = n - done < room ? n - done : room;
    const int16_t *l = left + done;
    const int16_t *r = right + done;
    if (d->model_active) d->model.begin_block(d->position, l, l == r ? nullptr : r, len);
    d->latest = feed(&d->vad, l, r, len);
    if (d->model_active) d->model.end_block();
    d->position += static_cast<int64_t>(len);
    done += len;
    if (d->position == d->block_start + d->block) end_block(*d);
  }
  d->busy = false;
  return visible(*d);
}

}  // namespace

bool warmup_applies(const VelmoraVadDecider &d) {
  // The automatic settings remove the warm-up unless told otherwise: once the
  // levels are measured, its voice is only false alarms.
  return (d.warmup_set ? d.warmup_removal : d.auto_on) && velmora_vad_attenuation(&d.vad) != 0 &&
         velmora_vad_forced(&d.vad) == VELMORA_VAD_FORCE_NONE;
}

bool model_applies(const VelmoraVadDecider &d) {
  // The automatic settings bring the model unless told otherwise.
  return (d.model_set ? d.model_on : d.auto_on) && velmora_vad_attenuation(&d.vad) != 0 &&
         velmora_vad_forced(&d.vad) == VELMORA_VAD_FORCE_NONE;
}

void decided_frame(void *ctx, const FrameTap &f) {
  VelmoraVadDecider &d = *static_cast<VelmoraVadDecider *>(ctx);
  if (d.phase != DeciderPhase::kRunning) return;
  if (d.auto_on) tracked_frame(d, f);
  if (d.model_active) {
    d.model_gated = d.model_gate.decide(f.decision, d.model.frame(f.end_sample, f.decision),
                                        d.speech_threshold);
  }
  if (d.warmup_active) d.warmup.frame(f);
}

void route_frames(VelmoraVadDecider &d) {
  const bool wanted = d.frame_fn != nullptr;
  velmora_vad_set_frame_callback(&d.vad, wanted ? recorded_frame : nullptr, wanted ? &d : nullptr);
}

void start_stream(VelmoraVadDecider &d) {
  d.offline = d.phase == DeciderPhase::kMeasuring;
  if (d.offline) {
    d.report.frames = d.levels.count();
    if (d.report.frames > 0) {
      if (d.auto_on) {
        choose_auto(d, true);
      } else {
        d.report.noise_db = d.levels.noise_db();
        d.report.speech_db = d.levels.speech_db();
      }
    }
  }
  // From here the levels of the stream as it is processed.
  velmora_vad_reset(&d.meter);
  d.levels.clear(stream_window_frames(d));
  d.recent.clear(recent_window_frames(d));
  d.frames_since_choice = 0;
  d.phase = DeciderPhase::kRunning;
  d.block = d.block_setting > 0 ? d.block_setting : default_block_samples(d.rate);
  d.warmup_active = warmup_applies(d);
  d.warmup.start();
  d.model_active = model_applies(d);
  d.model.start(velmora_vad_frame_samples(&d.vad));
  d.model_gate.start();
  d.model_gated = 0;
  d.segments.start(d.rate, d.min_speech_ms, d.min_silence_ms, d.pad_ms, emitted_segment, &d);
  d.segments.set_max_speech(d.rate, d.max_speech_ms);
  route_frames(d);
}

}  // namespace velmora

extern "C" {

int velmora_vad_decider_measure(VelmoraVadDecider *d, const int16_t *pcm, size_t n) {
  return measure(d, pcm, pcm, n, 1);
}

int velmora_vad_decider_measure_stereo(VelmoraVadDecider *d, const int16_t *left,
                                       const int16_t *right, size_t n) {
  return measure(d, left, right, n, 2);
}

int velmora_vad_decider_process(VelmoraVadDecider *d, const int16_t *pcm, size_t n) {
  return process(d, pcm, pcm, n, 1);
}

int velmora_vad_decider_process_stereo(VelmoraVadDecider *d, const int16_t *left,
                                       const int16_t *right, size_t n) {
  return process(d, left, right, n, 2);
}

int64_t velmora_vad_decider_finish(VelmoraVadDecider *d) {
  const int bad = check_call(d, nullptr, nullptr, 0);
  if (bad != 0) return bad;
  if (d->phase != DeciderPhase::kRunning) start_stream(*d);
  d->busy = true;
  // Closes a part block: at position 1500 with blocks of 320 it spans 1280 to 1500. A length that
  // is a multiple of the block leaves nothing open.
  if (d->position > d->block_start) end_block(*d);
  d->segments.finish(d->position);
  d->phase = DeciderPhase::kFinished;
  d->busy = false;
  return d->position;
}

int64_t velmora_vad_decider_position(const VelmoraVadDecider *d) {
  if (d == nullptr) return VELMORA_VAD_DECIDER_EINVAL;
  return d->position;
}

int64_t velmora_vad_decider_settled(const VelmoraVadDecider *d, int64_t *in_progress_start) {
  if (d == nullptr) return VELMORA_VAD_DECIDER_EINVAL;
  const bool running = d->phase == DeciderPhase::kRunning;
  const int64_t start = running ? d->segments.in_progress_start() : -1;
  if (in_progress_start != nullptr) *in_progress_start = d->start_reported ? start : -1;
  // Before the stream starts this is 0, and after finish the full length processed.
  return running ? d->segments.settled() : d->position;
}

}  // extern "C"
