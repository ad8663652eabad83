// Frame scoring on hand-made references and segments whose answers are
// counted by hand: 10 ms frames by their midpoints, far non-speech, the
// scored start, pooling, at rates where 10 ms is and is not a whole number
// of samples.
#include "scoring.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vtool {
namespace {

int64_t sample_at(double seconds, int rate) {
  return static_cast<int64_t>(std::ceil(seconds * rate - 1e-9));
}

struct ScoreCase {
  const char *name;
  std::vector<TimeSpan> reference;
  std::vector<TimeSpan> output;  // seconds, converted to samples at each rate
  double seconds;
  double score_from;
  FrameCounts expected;
  int64_t detected, referenced;
};

TEST(Scoring, HandCountedCases) {
  // One second, 100 frames. Reference [0.2, 0.5): frames 20..49 are speech;
  // non-speech farther than 0.3 s from it: frames 80..99 (midpoint > 0.8).
  const std::vector<ScoreCase> cases = {
      {"two segments", {{0.2, 0.5}}, {{0.1, 0.3}, {0.9, 1.0}}, 1.0, 0.0,
       // speech 30, hit 10 (20..29); non-speech 70, voice 10..19 and 90..99;
       // far 20, voice 10.
       {30, 10, 70, 20, 20, 10}, 2, 1},
      {"scored from 0.15 s", {{0.2, 0.5}}, {{0.1, 0.3}, {0.9, 1.0}}, 1.0, 0.15,
       {30, 10, 55, 15, 20, 10}, 2, 1},
      {"scored start after the first segment", {{0.2, 0.5}}, {{0.1, 0.3}, {0.9, 1.0}}, 1.0, 0.31,
       // frames 31..99: speech 31..49 (19), none hit; voice 90..99.
       {19, 0, 50, 10, 20, 10}, 1, 1},
      {"all voice", {{0.2, 0.5}}, {{0.0, 1.0}}, 1.0, 0.0, {30, 30, 70, 70, 20, 20}, 1, 1},
      {"no voice, two spans close together", {{0.1, 0.2}, {0.4, 0.45}}, {}, 1.0, 0.0,
       // speech 10 + 5; far: midpoint > 0.75 (25 frames), none before 0.1.
       {15, 0, 85, 0, 25, 0}, 0, 2},
      {"overlapping reference spans merge", {{0.3, 0.5}, {0.2, 0.4}}, {{0.45, 0.55}}, 1.0, 0.0,
       {30, 5, 70, 5, 20, 0}, 1, 1},
      {"a partial last frame", {{0.0, 0.1}}, {{0.0, 0.1}}, 0.1049, 0.0,
       // frames 0..9 (frame 10's midpoint 0.105 is past the end)
       {10, 10, 0, 0, 0, 0}, 1, 1},
  };
  for (int rate : {8000, 11025, 16000, 48000}) {
    for (const ScoreCase &c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate));
      SegmentScorer scorer(c.reference, rate, c.score_from);
      for (const TimeSpan &s : c.output) scorer.add(sample_at(s.start, rate), sample_at(s.end, rate));
      const FileScore got = scorer.finish(sample_at(c.seconds, rate));
      EXPECT_EQ(got.frames.speech, c.expected.speech);
      EXPECT_EQ(got.frames.speech_voice, c.expected.speech_voice);
      EXPECT_EQ(got.frames.nonspeech, c.expected.nonspeech);
      EXPECT_EQ(got.frames.nonspeech_voice, c.expected.nonspeech_voice);
      EXPECT_EQ(got.frames.far, c.expected.far);
      EXPECT_EQ(got.frames.far_voice, c.expected.far_voice);
      EXPECT_EQ(got.detected_segments, c.detected);
      EXPECT_EQ(got.reference_segments, c.referenced);
    }
  }
}

TEST(Scoring, MetricsOfCounts) {
  const Metrics m = metrics_of({30, 10, 70, 20, 20, 10});
  EXPECT_DOUBLE_EQ(m.precision, 10.0 / 30);
  EXPECT_DOUBLE_EQ(m.recall, 10.0 / 30);
  EXPECT_DOUBLE_EQ(m.f1, 20.0 / 60);
  EXPECT_DOUBLE_EQ(m.false_alarm, 20.0 / 70);
  EXPECT_DOUBLE_EQ(m.miss, 20.0 / 30);
  EXPECT_DOUBLE_EQ(m.far_false_alarm, 0.5);
  // Pooled: sums of the counts, not means of the rates.
  FrameCounts pooled{30, 10, 70, 20, 20, 10};
  pooled += FrameCounts{10, 10, 10, 0, 0, 0};
  const Metrics p = metrics_of(pooled);
  EXPECT_DOUBLE_EQ(p.f1, 40.0 / (40 + 20 + 20));
  EXPECT_DOUBLE_EQ(p.false_alarm, 20.0 / 80);
  // Nothing to divide by: NaN, not a number made up.
  const Metrics none = metrics_of({0, 0, 50, 0, 50, 0});
  EXPECT_TRUE(std::isnan(none.precision));
  EXPECT_TRUE(std::isnan(none.recall));
  EXPECT_TRUE(std::isnan(none.f1));
  EXPECT_EQ(none.false_alarm, 0.0);
}

TEST(Scoring, MidpointsExactInSamples) {
  // 16 kHz: frame 0's midpoint is sample 80 exactly; 11025 Hz: 55.125.
  EXPECT_TRUE(midpoint_in(0, 16000, 80, 81));
  EXPECT_FALSE(midpoint_in(0, 16000, 0, 80));
  EXPECT_TRUE(midpoint_in(0, 11025, 55, 56));
  EXPECT_FALSE(midpoint_in(0, 11025, 56, 200));
  EXPECT_TRUE(midpoint_in(3, 11025, 385, 386));  // 385.875
  EXPECT_EQ(scoring_frame_count(80, 16000), 0);
  EXPECT_EQ(scoring_frame_count(81, 16000), 1);
  EXPECT_EQ(scoring_frame_count(16000, 16000), 100);
  EXPECT_EQ(scoring_frame_count(11025, 11025), 100);
  EXPECT_EQ(scoring_frame_count(56, 11025), 1);
  EXPECT_EQ(scoring_frame_count(55, 11025), 0);
  EXPECT_EQ(scoring_frame_count(0, 8000), 0);
}

}  // namespace
}  // namespace vtool
