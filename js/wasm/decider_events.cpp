// A decider whose segment events and frame records are kept in a buffer
// in the module's memory, for the JavaScript side to read after each call
// (the module imports nothing, so it cannot call out). Layout, as doubles:
//   [0] segment events, [1] frame records, [2] events lost (buffer full),
//   then kMaxEvents pairs (start, end or -1), then kMaxFrames records of
//   (end sample, level dB, score dB, threshold dB, decision, the speech
//   model's probability from 0 to 1 or -1 without the model).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "velmora/decisions.h"

namespace {

constexpr int kMaxEvents = 64;
constexpr int kMaxFrames = 64;
constexpr int kFrameFields = 6;

struct Events {
  double counts[3];
  double segments[kMaxEvents][2];
  double frames[kMaxFrames][kFrameFields];
};

void on_segment(void *ctx, int64_t start, int64_t end) {
  Events &e = *static_cast<Events *>(ctx);
  const int i = static_cast<int>(e.counts[0]);
  if (i == kMaxEvents) {
    e.counts[2] += 1;
    return;
  }
  e.segments[i][0] = static_cast<double>(start);
  e.segments[i][1] = static_cast<double>(end);
  e.counts[0] = i + 1;
}

void on_frame(void *ctx, const VelmoraVadFrame *f) {
  Events &e = *static_cast<Events *>(ctx);
  const int i = static_cast<int>(e.counts[1]);
  if (i == kMaxFrames) {
    e.counts[2] += 1;
    return;
  }
  double *r = e.frames[i];
  r[0] = static_cast<double>(f->end_sample);
  r[1] = f->level_db;
  r[2] = f->score_db;
  r[3] = f->threshold_db;
  r[4] = f->decision;
  const int32_t p = velmora_vad_decider_frame(f)->probability;
  r[5] = p < 0 ? -1.0 : static_cast<double>(p) / VELMORA_VAD_PROBABILITY_ONE;
  e.counts[1] = i + 1;
}

}  // namespace

// The event buffer for a decider (frames recorded only when frames is 1),
// or null when no memory is left. Free it with free() after the decider.
extern "C" VELMORA_VAD_EXPORT double *velmora_wasm_decider_events(VelmoraVadDecider *d,
                                                                  int frames) {
  Events *e = static_cast<Events *>(calloc(1, sizeof(Events)));
  if (!e) return nullptr;
  velmora_vad_decider_set_segment_callback(d, on_segment, e);
  if (frames) velmora_vad_decider_set_frame_callback(d, on_frame, e);
  return e->counts;
}

// What the automatic settings measured, as doubles: frames, noise dB,
// speech dB, separated, choices. Returns 0 or the decider's error.
extern "C" VELMORA_VAD_EXPORT int velmora_wasm_auto_levels(const VelmoraVadDecider *d,
                                                           double *out) {
  VelmoraVadAutoLevels l;
  const int rc = velmora_vad_decider_auto_levels(d, &l);
  if (rc != 0) return rc;
  out[0] = static_cast<double>(l.frames);
  out[1] = l.noise_db;
  out[2] = l.speech_db;
  out[3] = l.separated;
  out[4] = l.choices;
  return 0;
}
