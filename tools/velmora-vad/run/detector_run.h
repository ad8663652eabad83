// Running the detector over one input, block by block as an audio client
// does, telling the observers as decisions are made.
#ifndef VELMORA_TOOL_DETECTOR_RUN_H
#define VELMORA_TOOL_DETECTOR_RUN_H

#include <functional>
#include <vector>

#include "cli/options.h"
#include "input/detector_input.h"
#include "run/run_observer.h"
#include "run/stream_detector.h"

namespace vtool {

// Reads input to its end (or an interruption, or until should_stop returns
// true) in blocks of the options' length and feeds them to a freshly
// configured detector. The last block may be shorter; a segment open at the
// end closes at the last sample read. Throws InputError when the input
// cannot be read. lead_in: samples already read from input (a calibration
// lead-in), fed first. prepare (may be empty) is called with the new
// detector and the lead-in before the run starts (--auto's measurement).
using Prepare = std::function<void(StreamDetector &, const LeadIn &lead_in)>;
RunSummary run_detector(DetectorInput &input, const Options &opts,
                        const std::vector<RunObserver *> &observers,
                        bool (*should_stop)(void *) = nullptr, void *stop_ctx = nullptr,
                        LeadIn lead_in = {}, const Prepare &prepare = {});

}  // namespace vtool

#endif  // VELMORA_TOOL_DETECTOR_RUN_H
