// Midpoints are compared exactly in integers: frame k's midpoint is at
// (2k + 1) * rate / 200 samples.
#include "scoring.h"

#include <cmath>
#include <limits>

namespace vtool {
namespace {

// The factor 2 keeps the half frame whole: at 16000 Hz frame 0's midpoint is 1 * 16000 / 200 = 80
// samples.
constexpr int64_t kMidpointScale = 2 * kScoringFramesPerSecond;  // 200

double ratio(int64_t num, int64_t den) {
  return den > 0 ? static_cast<double>(num) / static_cast<double>(den)
                 : std::numeric_limits<double>::quiet_NaN();
}

// Midpoint of frame k in seconds.
double midpoint_seconds(int64_t k) {
  return static_cast<double>(2 * k + 1) / static_cast<double>(kMidpointScale);
}

}  // namespace

FrameCounts &FrameCounts::operator+=(const FrameCounts &o) {
  speech += o.speech;
  speech_voice += o.speech_voice;
  nonspeech += o.nonspeech;
  nonspeech_voice += o.nonspeech_voice;
  far += o.far;
  far_voice += o.far_voice;
  return *this;
}

Metrics metrics_of(const FrameCounts &c) {
  Metrics m;
  const int64_t misses = c.speech - c.speech_voice;
  m.precision = ratio(c.speech_voice, c.speech_voice + c.nonspeech_voice);
  m.recall = ratio(c.speech_voice, c.speech);
  // With 10 speech frames, 8 of them hit, and 4 false alarms this is 16 / (16 + 4 + 2), about
  // 0.73.
  m.f1 = ratio(2 * c.speech_voice, 2 * c.speech_voice + c.nonspeech_voice + misses);
  m.false_alarm = ratio(c.nonspeech_voice, c.nonspeech);
  m.miss = ratio(misses, c.speech);
  m.far_false_alarm = ratio(c.far_voice, c.far);
  return m;
}

int64_t scoring_frame_count(int64_t total_samples, int rate) {
  // Frames k with (2k + 1) * rate < 200 * total.
  if (total_samples <= 0 || rate <= 0) return 0;
  const int64_t limit = kMidpointScale * total_samples;  // (2k + 1) * rate < limit
  // The minus one keeps the bound strict, so a midpoint exactly at the end of the file is not
  // counted. At 16000 Hz, 1600 samples give 319999 / 16000 = 19, hence 10 frames; 80 samples give
  // 0 and no frame, 81 give 1 and one frame.
  const int64_t odd_max = (limit - 1) / rate;            // largest 2k + 1 allowed
  return odd_max >= 1 ? (odd_max - 1) / 2 + 1 : 0;
}

// The range is half open, so a midpoint on the border of two adjoining ranges falls in the later
// one.
bool midpoint_in(int64_t k, int rate, int64_t start, int64_t end) {
  const int64_t m = (2 * k + 1) * static_cast<int64_t>(rate);
  return kMidpointScale * start <= m && m < kMidpointScale * end;
}

ReferenceFrames::ReferenceFrames(std::vector<TimeSpan> reference, double score_from)
    : owned_(merge_spans(std::move(reference))), score_from_(score_from) {}

namespace {

// True when the spans are non-empty, ascending and separated by real gaps. Spans that merely touch
// fail the test, and the negated comparisons make a NaN bound fail it too.
bool merged(const std::vector<TimeSpan> &spans) {
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (!(spans[i].end > spans[i].start)) return false;
    if (i > 0 && !(spans[i].start > spans[i - 1].end)) return false;
  }
  return true;
}

}  // namespace

ReferenceFrames::ReferenceFrames(const std::vector<TimeSpan> *reference, double score_from)
    : score_from_(score_from) {
  // spans() prefers borrowed_ whenever it is set, so owned_ stays empty in this branch.
  if (merged(*reference)) {
    borrowed_ = reference;
  } else {
    owned_ = merge_spans(*reference);
  }
}

// next_ moves forward only, which makes a walk over the whole file linear in frames plus spans.
// Since the spans are merged, the nearest speech is either span next_ - 1 or span next_. For a
// span from 1.0 to 2.0 s, frame 69 (0.695 s) is far at 0.305 s, and frame 70 (0.705 s) is near at
// 0.295 s.
FrameClass ReferenceFrames::class_of(int64_t k) {
  const std::vector<TimeSpan> &merged_spans = spans();
  const double t = midpoint_seconds(k);
  if (t < score_from_) return FrameClass::kExcluded;
  while (next_ < merged_spans.size() && merged_spans[next_].end <= t) ++next_;
  if (next_ < merged_spans.size() && merged_spans[next_].start <= t) return FrameClass::kSpeech;
  const bool far_before = next_ == 0 || t - merged_spans[next_ - 1].end > kFarFromSpeechSeconds;
  const bool far_after = next_ == merged_spans.size() || merged_spans[next_].start - t > kFarFromSpeechSeconds;
  return far_before && far_after ? FrameClass::kFarSilence : FrameClass::kNearSilence;
}

int64_t ReferenceFrames::scored_segments() const {
  const std::vector<TimeSpan> &merged_spans = spans();
  int64_t n = 0;
  for (const TimeSpan &s : merged_spans) n += s.end > score_from_ ? 1 : 0;
  return n;
}

// Far silence falls through to the near case, so far frames are a subset of the non-speech frames.
void count_frame(FrameCounts &c, FrameClass cls, bool voice) {
  const int64_t v = voice ? 1 : 0;
  switch (cls) {
    case FrameClass::kExcluded:
      return;
    case FrameClass::kSpeech:
      ++c.speech;
      c.speech_voice += v;
      return;
    case FrameClass::kFarSilence:
      ++c.far;
      c.far_voice += v;
      [[fallthrough]];
    case FrameClass::kNearSilence:
      ++c.nonspeech;
      c.nonspeech_voice += v;
      return;
  }
}

SegmentScorer::SegmentScorer(std::vector<TimeSpan> reference, int rate, double score_from)
    : ref_(std::move(reference), score_from),
      rate_(rate),
      score_from_sample_(static_cast<int64_t>(std::ceil(score_from * rate))) {
  score_.reference_segments = ref_.scored_segments();
}

SegmentScorer::SegmentScorer(const std::vector<TimeSpan> *reference, int rate, double score_from)
    : ref_(reference, score_from),
      rate_(rate),
      score_from_sample_(static_cast<int64_t>(std::ceil(score_from * rate))) {
  score_.reference_segments = ref_.scored_segments();
}

// Handles the gap before a segment and the segment itself in one pass: frames before voice_start
// count as not voice, later ones as voice. next_frame_ persists between calls, so no frame is
// counted twice. At 16000 Hz a first segment [160, 480) leaves frame 0 (midpoint 80) silent and
// makes frames 1 and 2 (240 and 400) voice.
void SegmentScorer::advance(int64_t end, bool voice_from, int64_t voice_start) {
  for (;; ++next_frame_) {
    const int64_t m = (2 * next_frame_ + 1) * static_cast<int64_t>(rate_);
    if (m >= kMidpointScale * end) break;
    const bool voice = voice_from && m >= kMidpointScale * voice_start;
    count_frame(score_.frames, ref_.class_of(next_frame_), voice);
  }
}

void SegmentScorer::add(int64_t start, int64_t end) {
  if (end <= start) return;
  advance(end, true, start);
  // A segment that ends before the scored start still advances the frames, which are excluded by
  // class, but is left out of the segment count.
  if (end > score_from_sample_) ++score_.detected_segments;
}

FileScore SegmentScorer::finish(int64_t total_samples) {
  // What follows the last segment is counted as not voice, up to the file length.
  advance(total_samples, false, 0);
  score_.total_samples = total_samples;
  return score_;
}

}  // namespace vtool
