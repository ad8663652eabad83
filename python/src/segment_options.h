// The block length and segment rules of the Python segment functions,
// applied to a decider as velmora-vad applies its options.
#ifndef VELMORA_PY_SEGMENT_OPTIONS_H
#define VELMORA_PY_SEGMENT_OPTIONS_H

#include "keywords.h"
#include "velmora/decisions.h"

namespace vpy {

// Checks what the keywords' ranges leave to the rate: block_ms is one
// sample to the library's longest block at rate_hz; throws
// std::invalid_argument.
void check_segment_options(int rate_hz, const Options &opts);

// Applies checked options to a decider at the start of its stream: the
// block, the segment rules (each given or its default, always set, so that
// 0 is kept: the automatic settings choose none of them), the longest
// segment and, when given, warm-up removal.
void apply_segment_options(VelmoraVadDecider *d, int rate_hz, const Options &opts);

}  // namespace vpy

#endif  // VELMORA_PY_SEGMENT_OPTIONS_H
