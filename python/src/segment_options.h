// The block length and segment rules of the Python segment functions,
// checked, and applied to a decider as velmora-vad applies its options.
#ifndef VELMORA_PY_SEGMENT_OPTIONS_H
#define VELMORA_PY_SEGMENT_OPTIONS_H

#include "velmora/decisions.h"

namespace vpy {

struct SegmentOptions {
  double block_ms = 20;
  double min_speech_ms = 0;
  double min_silence_ms = 0;
  double pad_ms = 0;
  bool no_warmup = false;
};

// The options checked (finite milliseconds, 0 or more; a block of one sample
// to the tool's limit at rate_hz); throws std::invalid_argument.
SegmentOptions segment_options(int rate_hz, double block_ms, double min_speech_ms,
                               double min_silence_ms, double pad_ms, bool no_warmup);

// Applies checked options to a decider at the start of its stream.
void apply_segment_options(VelmoraVadDecider *d, int rate_hz, const SegmentOptions &opts);

}  // namespace vpy

#endif  // VELMORA_PY_SEGMENT_OPTIONS_H
