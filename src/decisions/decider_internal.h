// What the decider's source files share: the stream's start, the automatic
// choice and the detector settings applied under the explicit ones.
#ifndef VELMORA_DECISIONS_DECIDER_INTERNAL_H
#define VELMORA_DECISIONS_DECIDER_INTERNAL_H

#include "decider_state.h"
#include "detector_internal.h"

namespace velmora {

// The default block length at rate_hz: 20 ms.
inline int default_block_samples(int rate_hz) { return rate_hz / 50; }

// The detector defaults of a new detector at the decider's rate for every
// setting not set explicitly, and the explicit ones.
void apply_default_settings(VelmoraVadDecider &d);

// The deciding detector's frame tap (ctx: the decider): the levels tracked
// on a stream, warm-up removal.
void decided_frame(void *ctx, const FrameTap &f);

// Sets the deciding detector's frame callback to the caller's, if any.
void route_frames(VelmoraVadDecider &d);

// Whether warm-up removal applies with the settings in force.
bool warmup_applies(const VelmoraVadDecider &d);

// Whether the speech model applies with the settings in force: set, or
// else with the automatic settings, where frames are decided.
bool model_applies(const VelmoraVadDecider &d);

// The state checks of a setter: EINVAL, EBUSY, EFINISHED, and with
// `at_start` ESTARTED once the stream has begun; 0 when it may go on.
int check_setter(const VelmoraVadDecider *d, bool at_start);

// Chooses the automatic settings from the levels held and applies those not
// set explicitly; `first` applies the attenuation whatever its change.
void choose_auto(VelmoraVadDecider &d, bool first);

// The offsets the automatic choice adds: the caller's plus the mode's
// margins (mode_presets.cpp), each within its limit.
void apply_auto_offsets(VelmoraVadDecider &d);

// On a stream: chooses again when it is time (after a block).
void track_auto(VelmoraVadDecider &d);

// The levels a stream's choice looks at, and the recent ones a step of the
// background is recognised in, in frames.
int stream_window_frames(const VelmoraVadDecider &d);
int recent_window_frames(const VelmoraVadDecider &d);

// The meter's frame tap (ctx: the decider).
void meter_frame(void *ctx, const FrameTap &f);

// A frame of the deciding detector on a stream with the automatic settings.
void tracked_frame(VelmoraVadDecider &d, const FrameTap &f);

// The stream after a new stream's first measurement or processing call has
// been decided: the choice from an offline measurement, tracking from here.
void start_stream(VelmoraVadDecider &d);

// A new stream: every piece of state that the samples change.
void restart(VelmoraVadDecider &d);

}  // namespace velmora

#endif  // VELMORA_DECISIONS_DECIDER_INTERNAL_H
