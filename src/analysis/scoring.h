// Scoring decisions against reference speech spans, on a grid of 10 ms
// frames: each frame takes the decision in force at its midpoint (the
// decision of the block holding it) and the reference class of its midpoint.
#ifndef VELMORA_ANALYSIS_SCORING_H
#define VELMORA_ANALYSIS_SCORING_H

#include <stdint.h>

#include <vector>

#include "labels.h"

namespace vtool {

// The scoring grid: frames of 10 ms from the start of the file.
inline constexpr int kScoringFramesPerSecond = 100;
// Non-speech farther than this from any reference speech is "far".
inline constexpr double kFarFromSpeechSeconds = 0.3;

// Frame counts of one file or of several pooled.
struct FrameCounts {
  int64_t speech = 0;           // reference speech frames
  int64_t speech_voice = 0;     // of them called voice (hits)
  int64_t nonspeech = 0;        // reference non-speech frames
  int64_t nonspeech_voice = 0;  // of them called voice (false alarms)
  int64_t far = 0;              // non-speech frames far from any speech
  int64_t far_voice = 0;        // of them called voice

  FrameCounts &operator+=(const FrameCounts &o);
};

// Rates of the counts; NaN where the denominator is zero.
struct Metrics {
  double precision = 0;        // hits / frames called voice
  double recall = 0;           // hits / speech frames
  double f1 = 0;               // 2 hits / (2 hits + false alarms + misses)
  double false_alarm = 0;      // false alarms / non-speech frames
  double miss = 0;             // misses / speech frames
  double far_false_alarm = 0;  // far false alarms / far non-speech frames
};
Metrics metrics_of(const FrameCounts &c);

struct FileScore {
  FrameCounts frames;
  int64_t total_samples = 0;       // the length scored
  int64_t detected_segments = 0;   // output segments ending after the scored start
  int64_t reference_segments = 0;  // reference spans ending after the scored start
};

enum class FrameClass { kExcluded, kSpeech, kNearSilence, kFarSilence };

// Grid frames whose midpoint lies within total_samples at rate.
int64_t scoring_frame_count(int64_t total_samples, int rate);

// Whether grid frame k's midpoint lies in the sample range [start, end) at rate.
bool midpoint_in(int64_t k, int rate, int64_t start, int64_t end);

// The reference class of each grid frame, walked in order.
class ReferenceFrames {
 public:
  // The spans are merged; frames whose midpoint lies before score_from
  // seconds are excluded.
  ReferenceFrames(std::vector<TimeSpan> reference, double score_from);
  // Reads *reference in place (it must outlive this) when it is merged as
  // merge_spans leaves it, so that runs on many threads share one label set;
  // otherwise as the constructor above.
  ReferenceFrames(const std::vector<TimeSpan> *reference, double score_from);
  // The class of frame k; k must not decrease from call to call.
  FrameClass class_of(int64_t k);
  // Reference spans that end after the scored start.
  int64_t scored_segments() const;

 private:
  const std::vector<TimeSpan> &spans() const { return borrowed_ ? *borrowed_ : owned_; }

  std::vector<TimeSpan> owned_;
  const std::vector<TimeSpan> *borrowed_ = nullptr;
  double score_from_;
  std::size_t next_ = 0;  // first span ending after the last frame asked for
};

// Adds one frame of class cls, called voice or not, to the counts.
void count_frame(FrameCounts &c, FrameClass cls, bool voice);

// Scores output segments (samples, in order, not overlapping) of one file.
class SegmentScorer {
 public:
  SegmentScorer(std::vector<TimeSpan> reference, int rate, double score_from);
  // Reading *reference in place where it can (ReferenceFrames).
  SegmentScorer(const std::vector<TimeSpan> *reference, int rate, double score_from);
  void add(int64_t start, int64_t end);
  // The score once every segment is added; total_samples is the file length.
  FileScore finish(int64_t total_samples);

 private:
  // Counts the frames whose midpoint lies before sample end, as voice or not.
  void advance(int64_t end, bool voice_from, int64_t voice_start);

  ReferenceFrames ref_;
  int rate_;
  int64_t score_from_sample_;
  int64_t next_frame_ = 0;
  FileScore score_;
};

}  // namespace vtool

#endif  // VELMORA_ANALYSIS_SCORING_H
