// Running the detector over one input, block by block, as an audio client
// does, with a trace of every frame the detector decides.
#ifndef VELMORA_TOOL_DETECTOR_RUN_H
#define VELMORA_TOOL_DETECTOR_RUN_H

#include <stdint.h>

#include <vector>

#include "audio_input.h"
#include "options.h"

namespace vtool {

// Detector settings in force for a run, read back from the library after
// configuration.
struct Settings {
  Api api = Api::kHandle;
  int rate = 0;
  int frame_samples = 0;
  int block_samples = 0;    // per channel
  int threshold_db = 0;     // as the frame decision uses it (truncated)
  double threshold_set = 0; // VOICE_THR as configured
  int hangover_frames = 0;  // or one of the forcing codes
  int attenuation_db = 0;
};

// One decided frame, from the library's state right after its decision.
struct FrameRecord {
  int64_t end_sample = 0;  // one past the frame's last sample
  double level_db = 0;     // 20 log10 of the frame's RMS level re full scale
  double background_db = 0;
  double score_db = 0;     // the value compared with the threshold
  int threshold_db = 0;
  int hangover = 0;        // m_HangOverCnt after the frame
  int decision = 0;
};

// The decision returned for one block.
struct BlockRecord {
  int64_t start = 0;  // first sample
  int64_t length = 0;
  int decision = 0;
};

struct Segment {
  int64_t start = 0;  // samples
  int64_t end = 0;    // one past the last sample
};

struct RunResult {
  Settings settings;
  int64_t total_samples = 0;  // per channel
  std::vector<BlockRecord> blocks;
  std::vector<FrameRecord> frames;
  std::vector<Segment> segments;  // runs of voice blocks
  int64_t voice_samples = 0;
};

// Block length in samples for rate from the options (20 ms by default).
// Throws UsageError when the result is below one sample or above the limit.
int block_samples_for(const Options &opts, int rate);

// Initialises and configures the detector for rate and the options, runs it
// over feed and returns the decisions. The library's signal path is reset
// first, so every run is independent of the ones before it.
RunResult run_detector(const Feed &feed, int rate, const Options &opts);

// Merges consecutive voice blocks into segments.
std::vector<Segment> segments_from_blocks(const std::vector<BlockRecord> &blocks);

}  // namespace vtool

#endif  // VELMORA_TOOL_DETECTOR_RUN_H
