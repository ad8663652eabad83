// One decider: the deciding detector, the measuring one (for an offline
// measurement), the tracked levels, the segmenter, the settings and where
// the stream stands.
#ifndef VELMORA_DECISIONS_DECIDER_STATE_H
#define VELMORA_DECISIONS_DECIDER_STATE_H

#include <stdint.h>

#include "frame_level.h"
#include "instance_state.h"
#include "level_tracker.h"
#include "model/model_gate.h"
#include "model/speech_model.h"
#include "segmenter.h"
#include "velmora/decisions.h"
#include "warmup_filter.h"

namespace velmora {

enum class DeciderPhase : int32_t {
  kFresh,      // nothing measured or processed since init or reset
  kMeasuring,  // offline measurement in progress
  kRunning,    // processing
  kFinished,
};

// Offsets of the automatic choice.
struct AutoOffsets {
  int32_t attenuation_db;
  double threshold_db;
  double hangover_ms;
};

// An explicit detector setting, or none.
template <typename T>
struct Explicit {
  bool set;
  T value;
};

}  // namespace velmora

struct VelmoraVadDecider {
  VelmoraVad vad;                // decides; its frames' levels are tracked on a stream
  VelmoraVad meter;              // measures offline at the reference attenuation
  velmora::LevelTracker levels;  // the window the choice looks at
  velmora::LevelTracker recent;  // the last second, for steps of the background
  velmora::Segmenter segments;
  velmora::WarmupFilter warmup;
  // Frame levels at the reference attenuation, from each detector's frame
  // energy at the gain it was configured for (0: not yet).
  velmora::ReferenceLevel vad_level;
  velmora::ReferenceLevel meter_level;
  int32_t vad_gain;
  int32_t meter_gain;
  int32_t reference_gain;  // Q15, of VELMORA_VAD_AUTO_REFERENCE_ATTENUATION_DB
  velmora::speech::SpeechModel model;
  velmora::speech::ModelGate model_gate;

  // Settings.
  int32_t rate;
  int32_t block_setting;  // 0: 20 ms at the rate
  bool auto_on;
  bool warmup_removal;
  bool warmup_set;  // warm-up removal set explicitly
  bool rules_set;   // segment rules set explicitly
  bool model_on;    // the speech model (set_model)
  bool model_set;   // the speech model set explicitly
  int32_t speech_threshold;  // the model gate's line, Q15
  int32_t attenuation_offset;
  double threshold_offset;
  double hangover_offset_ms;
  // The three above are what the choice adds: the caller's offsets
  // (set_auto_offsets) plus the mode's margins, within the offsets' limits.
  velmora::AutoOffsets caller_offsets;
  int32_t mode;  // VELMORA_VAD_MODE_NONE or a preset
  double min_speech_ms, min_silence_ms, pad_ms;
  double max_speech_ms;  // 0: no limit
  velmora::Explicit<int32_t> attenuation;
  velmora::Explicit<double> threshold;
  velmora::Explicit<int32_t> hangover;
  VelmoraVadFrameCallback frame_fn;
  void *frame_ctx;
  VelmoraVadSegmentCallback segment_fn;
  void *segment_ctx;

  // The stream.
  velmora::DeciderPhase phase;
  bool busy;            // inside process or finish
  bool offline;         // measured first: tracking once the window is full
  bool warmup_active;   // warm-up removal in force for this stream
  bool model_active;    // the speech model in force for this stream
  int32_t model_gated;  // the latest frame's decision through the model's gate
  VelmoraVadDeciderFrame record;  // the frame callback's record
  bool start_reported;  // the segment in progress has had its start event
  int32_t channels;     // 1 or 2 once samples came, 0 before
  int32_t block;        // block length in force
  int32_t latest;       // the detector's latest decision
  int64_t position;     // samples processed
  int64_t block_start;  // first sample of the open block
  int64_t frames_since_choice;
  VelmoraVadAutoLevels report;
};

#endif  // VELMORA_DECISIONS_DECIDER_STATE_H
