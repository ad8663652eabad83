// Post-processing by its definitions (silero-vad's min_silence, min_speech
// and pad), case by case, and the warm-up removal on frame sequences.
#include "postprocess.h"

#include <gtest/gtest.h>

#include <array>

namespace vtool {
namespace {

using Spans = std::vector<SampleSpan>;

// Writes spans in half-open notation, so a failed comparison prints [70,220) rather than raw
// bytes.
std::string show(const Spans &v) {
  std::string s;
  for (const SampleSpan &x : v) s += "[" + std::to_string(x.start) + "," + std::to_string(x.end) + ") ";
  return s;
}

// The cases fill these fields by position, so their order matters. Times in opts are milliseconds,
// while in, total and expected are samples at rate.
struct PostCase {
  const char *name;
  int rate;
  PostprocessOptions opts;  // min_silence, min_speech, pad (ms)
  Spans in;
  int64_t total;
  Spans expected;
};

TEST(Postprocess, FollowsTheDefinitions) {
  // At 1000 Hz a sample is a millisecond.
  const std::vector<PostCase> cases = {
      {"nothing asked: unchanged", 1000, {}, {{100, 200}, {250, 400}}, 1000, {{100, 200}, {250, 400}}},
      {"a silence shorter than min-silence is bridged", 1000, {100, 0, 0},
       {{100, 200}, {250, 400}, {600, 700}}, 1000, {{100, 400}, {600, 700}}},
      {"a silence of exactly min-silence ends the segment", 1000, {100, 0, 0},
       {{100, 200}, {300, 400}}, 1000, {{100, 200}, {300, 400}}},
      {"a short silence before the end runs to the end", 1000, {100, 0, 0},
       {{100, 200}, {900, 950}}, 1000, {{100, 200}, {900, 1000}}},
      {"segments not longer than min-speech are dropped", 1000, {0, 100, 0},
       {{100, 200}, {300, 401}}, 1000, {{300, 401}}},
      {"bridging comes before dropping", 1000, {50, 80, 0}, {{100, 150}, {180, 230}}, 1000,
       {{100, 230}}},
      {"padding, shared where segments are close", 1000, {0, 0, 30},
       {{100, 200}, {240, 300}, {500, 600}}, 620, {{70, 220}, {220, 330}, {470, 620}}},
      {"an odd silence shared rounds both halves down", 1000, {0, 0, 30},
       {{100, 200}, {245, 300}}, 1000, {{70, 222}, {223, 330}}},
      {"padding stops at the start", 1000, {0, 0, 30}, {{10, 50}}, 1000, {{0, 80}}},
      {"fractional pad samples round down", 11025, {0, 0, 1}, {{100, 200}}, 1000, {{88, 211}}},
      {"a dropped segment leaves no padding behind", 1000, {0, 50, 60},
       {{100, 200}, {300, 310}, {400, 500}}, 1000, {{40, 260}, {340, 560}}},
      {"all three", 16000, {100, 250, 30},
       // 16 samples per ms: the silence of 800 (< 1600) is bridged, those of
       // 3200 and 4000 are kept; [20000, 23000) is 187.5 ms, dropped.
       {{1600, 4800}, {5600, 8000}, {11200, 16000}, {20000, 23000}}, 40000,
       {{1120, 8480}, {10720, 16480}}},
  };
  // Two roundings are pinned here. At 11025 Hz a pad of 1 ms is 11.025 samples: 100 - 11.025 =
  // 88.975 gives 88, and 200 + 11.025 gives 211. A shared silence of 45 gives each side 22, so 200
  // and 245 become 222 and 223 and one sample stays silent.
  for (const PostCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Spans got = postprocess_segments(c.in, c.total, c.rate, c.opts);
    EXPECT_EQ(got, c.expected) << show(got);
  }
}

TEST(Postprocess, EmitsEachSegmentOnceTheNextIsDecided) {
  // Streamed output: with bridging and padding a segment waits for at most
  // two later ones, whatever the length of the input.
  Spans out;
  // The callback collects segments as they are released, so the size of out after each push shows
  // how many are still held back.
  SegmentPostprocessor p(1000, {50, 20, 10}, [&out](const SampleSpan &s) { out.push_back(s); });
  for (int64_t k = 0; k < 100; ++k) {
    p.push({k * 1000, k * 1000 + 300});
    // After push k there have been k + 1 segments, and two may be pending, which leaves k - 1. The
    // cast keeps the comparison signed, because k - 1 is -1 in the first round.
    EXPECT_GE(static_cast<int64_t>(out.size()), k - 1);
  }
  // The last segment ends at 99300. The 700 samples of silence after it exceed the 50 ms minimum,
  // so only the pad of 10 is added.
  p.finish(100000);
  // Fatal on a mismatch, because front and back need a filled vector.
  ASSERT_EQ(out.size(), 100u);
  EXPECT_EQ(out.front(), (SampleSpan{0, 310}));
  EXPECT_EQ(out.back(), (SampleSpan{98990, 99310}));
}

TEST(Postprocess, SegmentsFromBlockDecisions) {
  // Blocks 0 and 1 join into one span. Block 3 would end at 640 and is cut at the total of 600.
  EXPECT_EQ(segments_from_decisions({1, 1, 0, 1}, 160, 600), (Spans{{0, 320}, {480, 600}}));
  EXPECT_EQ(segments_from_decisions({0, 1, 1}, 100, 250), (Spans{{100, 250}}));
  EXPECT_EQ(segments_from_decisions({}, 100, 0), Spans{});
}

struct WarmupCase {
  const char *name;
  // Frames as (warm-up, decision, above threshold).
  std::vector<std::array<bool, 3>> frames;
  // One entry for each frame: the state expected after that frame has been fed.
  std::vector<bool> in_warmup_after;
};

TEST(Postprocess, WarmupRemovalEndsAtTheFirstOwnDecision) {
  const std::vector<WarmupCase> cases = {
      {"hangover after the warm-up, then silence",
       {{1, 1, 0}, {1, 1, 1}, {0, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 1}},
       {true, true, true, true, false, false}},
      {"a frame above the threshold during the warm-up's hangover",
       {{1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 1, 0}}, {true, true, false, false}},
      {"no hangover", {{1, 1, 0}, {0, 0, 0}}, {true, false}},
  };
  for (const WarmupCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The suppressor carries state from frame to frame, so each case starts with a new one.
    WarmupSuppressor w;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      // In the first case the hangover frames (0, 1, 0) keep the warm-up going until the decision
      // drops to 0. In the second, a frame above the threshold ends it although the decision never
      // dropped.
      w.frame(c.frames[i][0], c.frames[i][1], c.frames[i][2]);
      EXPECT_EQ(w.in_warmup(), c.in_warmup_after[i]) << "frame " << i;
      EXPECT_EQ(w.block(1), c.in_warmup_after[i] ? 0 : 1);
    }
  }
}

}  // namespace
}  // namespace vtool
