// The library's segment rules by their definitions (silero-vad's
// min_silence, min_speech, pad and max_speech), case by case, and its
// warm-up removal on frame sequences.
#include "segmenter_support.h"
#include "warmup_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace vtool {
namespace {

using Spans = std::vector<SampleSpan>;

// Half-open intervals, for the message of a failed comparison.
std::string show(const Spans &v) {
  std::string s;
  for (const SampleSpan &x : v)
    s += "[" + std::to_string(x.start) + "," + std::to_string(x.end) + ") ";
  return s;
}

// One row: in is pushed in list order, total goes to finish(), and expected is the exact output.
// Rules left out of opts keep their default of 0, so rows with three values set no max_speech
// limit.
struct PostCase {
  const char *name;
  int rate;
  tooltest::SegmentRules opts;  // min_silence, min_speech, pad (ms)
  Spans in;
  int64_t total;
  Spans expected;
};

// Pads of 30 on [100, 200) and [240, 300) don't fit the silence of 40, so each side gets 20 and
// they meet at 220. A silence of 45 gives 22 a side and leaves sample 222 uncovered. At 11025 Hz a
// pad of 1 ms is 11.025 samples, and the start is 100 - 11.025 = 88.975 rounded down to 88, not
// 89.
TEST(Segmenter, FollowsTheDefinitions) {
  // At 1000 Hz a sample is a millisecond.
  const std::vector<PostCase> cases = {
      {"nothing asked: unchanged",
       1000,
       {},
       {{100, 200}, {250, 400}},
       1000,
       {{100, 200}, {250, 400}}},
      {"a silence shorter than min-silence is bridged",
       1000,
       {100, 0, 0},
       {{100, 200}, {250, 400}, {600, 700}},
       1000,
       {{100, 400}, {600, 700}}},
      {"a silence of exactly min-silence ends the segment",
       1000,
       {100, 0, 0},
       {{100, 200}, {300, 400}},
       1000,
       {{100, 200}, {300, 400}}},
      {"a short silence before the end runs to the end",
       1000,
       {100, 0, 0},
       {{100, 200}, {900, 950}},
       1000,
       {{100, 200}, {900, 1000}}},
      {"segments not longer than min-speech are dropped",
       1000,
       {0, 100, 0},
       {{100, 200}, {300, 401}},
       1000,
       {{300, 401}}},
      {"bridging comes before dropping",
       1000,
       {50, 80, 0},
       {{100, 150}, {180, 230}},
       1000,
       {{100, 230}}},
      {"padding, shared where segments are close",
       1000,
       {0, 0, 30},
       {{100, 200}, {240, 300}, {500, 600}},
       620,
       {{70, 220}, {220, 330}, {470, 620}}},
      {"an odd silence shared rounds both halves down",
       1000,
       {0, 0, 30},
       {{100, 200}, {245, 300}},
       1000,
       {{70, 222}, {223, 330}}},
      {"padding stops at the start", 1000, {0, 0, 30}, {{10, 50}}, 1000, {{0, 80}}},
      {"fractional pad samples round down", 11025, {0, 0, 1}, {{100, 200}}, 1000, {{88, 211}}},
      {"a dropped segment leaves no padding behind",
       1000,
       {0, 50, 60},
       {{100, 200}, {300, 310}, {400, 500}},
       1000,
       {{40, 260}, {340, 560}}},
      {"all three",
       16000,
       {100, 250, 30},
       // 16 samples per ms: the silence of 800 (< 1600) is bridged, those of
       // 3200 and 4000 are kept; [20000, 23000) is 187.5 ms, dropped.
       {{1600, 4800}, {5600, 8000}, {11200, 16000}, {20000, 23000}},
       40000,
       {{1120, 8480}, {10720, 16480}}},
  };
  for (const PostCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Spans got = tooltest::postprocess_segments(c.in, c.total, c.rate, c.opts);
    EXPECT_EQ(got, c.expected) << show(got);
  }
}

// With a pad, the unpadded length is held to max_speech less both pads: 300 - 2 * 50 leaves 200,
// so [100, 600) is cut at 300 and 500. A cut at a bridged silence leaves that silence out: in the
// third row the gaps are 30, 60 and 20, so [200, 260) goes and the rest, 440 long, fits in 500. In
// the last two rows running on to sample 1000 would give 300, which is allowed, and 350, which
// isn't.
TEST(Segmenter, CutsLongSegmentsAsSileroVadDoes) {
  // At 1000 Hz a sample is a millisecond; rules {min silence, min speech,
  // pad, max speech}.
  const std::vector<PostCase> cases = {
      {"a segment as long as the limit stays whole",
       1000,
       {0, 0, 0, 500},
       {{100, 600}},
       1000,
       {{100, 600}}},
      {"no silence inside: cut at the limit, the rest cut again",
       1000,
       {0, 0, 0, 300},
       {{100, 800}},
       1000,
       {{100, 400}, {400, 700}, {700, 800}}},
      {"cut at the longest silence bridged inside",
       1000,
       {100, 0, 0, 500},
       {{0, 100}, {130, 200}, {260, 400}, {420, 700}},
       1000,
       {{0, 200}, {260, 700}}},
      {"of equally long silences, the earliest",
       1000,
       {100, 0, 0, 300},
       {{0, 50}, {90, 150}, {190, 320}},
       1000,
       {{0, 50}, {90, 320}}},
      {"the silences passed before a cut are forgotten",
       1000,
       {100, 0, 0, 300},
       {{0, 100}, {150, 250}, {260, 400}, {480, 600}, {620, 700}},
       1000,
       {{0, 100}, {150, 400}, {480, 700}}},
      {"the padding fits within the limit",
       1000,
       {0, 0, 50, 300},
       {{100, 600}},
       1000,
       {{50, 300}, {300, 500}, {500, 650}}},
      {"the part before a cut is kept whatever min-speech says",
       1000,
       {100, 150, 0, 300},
       {{0, 40}, {100, 320}},
       1000,
       {{0, 40}, {100, 320}}},
      {"the part after the last cut is dropped as any short segment",
       1000,
       {100, 150, 0, 300},
       {{0, 290}, {300, 400}},
       1000,
       {{0, 290}}},
      {"a segment runs to the end within the limit",
       1000,
       {100, 0, 0, 300},
       {{700, 950}},
       1000,
       {{700, 1000}}},
      {"and not beyond it", 1000, {100, 0, 0, 300}, {{650, 950}}, 1000, {{650, 950}}},
  };
  for (const PostCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Spans got = tooltest::postprocess_segments(c.in, c.total, c.rate, c.opts);
    EXPECT_EQ(got, c.expected) << show(got);
  }
}

TEST(Segmenter, EmitsEachSegmentOnceTheNextIsDecided) {
  // Streamed output: with bridging and padding a segment waits for at most
  // two later ones, whatever the length of the input.
  Spans out;
  tooltest::Segments p(1000, {50, 20, 10}, [&out](const SampleSpan &s) { out.push_back(s); });
  for (int64_t k = 0; k < 100; ++k) {
    p.push({k * 1000, k * 1000 + 300});
    // After this push k + 1 spans are in, so at most two may still be held back.
    EXPECT_GE(static_cast<int64_t>(out.size()), k - 1);
  }
  p.finish(100000);
  ASSERT_EQ(out.size(), 100u);
  // The start can't go below 0, so only the end gains the pad of 10. The silence of 700 after the
  // last span is over min_silence, so that segment ends at its own pad and not at the total.
  EXPECT_EQ(out.front(), (SampleSpan{0, 310}));
  EXPECT_EQ(out.back(), (SampleSpan{98990, 99310}));
}

TEST(Segmenter, StreamOfBlocksEqualsTheWholeList) {
  // Random block decisions, fed a block at a time (voice pushed, silence as
  // the position reached): the same segments as the whole list, and at
  // every step the output newly before settled() is already what it ends as, with
  // a delay bounded by the options.
  std::mt19937 rng(5);
  std::mt19937 rng_max(6);  // the longest segments, from their own sequence
  for (int trial = 0; trial < 300; ++trial) {
    const int rate = trial % 2 ? 16000 : 11025;
    const int block = 1 + static_cast<int>(rng() % 400);
    // Braced initializers are evaluated left to right, so the fixed seeds give the same options on
    // each run.
    const tooltest::SegmentRules opts{
        static_cast<double>(rng() % 4) * 40.0, static_cast<double>(rng() % 4) * 50.0,
        static_cast<double>(rng() % 4) * 15.0, static_cast<double>(rng_max() % 3) * 400.0};
    std::vector<int> decisions;
    int run = 0, value = 0;
    for (int b = 0; b < 300; ++b) {
      // A draw of r holds the value for r + 1 blocks, 1 to 40; the next draw may repeat it and
      // lengthen the run.
      if (run-- <= 0) {
        value = static_cast<int>(rng() % 2);
        run = static_cast<int>(rng() % 40);
      }
      decisions.push_back(value);
    }
    // Takes off at most block - 1 samples, so the last block may be short but is never empty.
    const int64_t total =
        static_cast<int64_t>(decisions.size()) * block - static_cast<int64_t>(rng() % block);
    SCOPED_TRACE("trial " + std::to_string(trial));
    const Spans whole = tooltest::postprocess_segments(
        tooltest::segments_from_decisions(decisions, block, total), total, rate, opts);

    Spans out;
    tooltest::Segments p(rate, opts, [&out](const SampleSpan &s) { out.push_back(s); });
    // out only grows, so its size is enough to tell later which segments were already out at this
    // step.
    struct Step {
      int64_t settled, in_progress;
      std::size_t emitted;
    };
    std::vector<Step> steps;
    for (std::size_t b = 0; b < decisions.size(); ++b) {
      const int64_t start = static_cast<int64_t>(b) * block;
      const int64_t end = std::min(total, start + block);
      if (start >= total) break;
      if (decisions[b]) {
        p.push({start, end});
      } else {
        p.advance(end);
      }
      steps.push_back({p.settled(), p.in_progress_start(), out.size()});
      // How far settled() may lag behind the samples fed. The largest draw, 120 + 150 + 2 * 45 +
      // 800 ms at 16000 Hz in blocks of 400, allows 18560 + 802 = 19362 samples.
      const double bound =
          (opts.min_silence_ms + opts.min_speech_ms + 2 * opts.pad_ms + opts.max_speech_ms) * rate /
              1000.0 +
          2 * block + 2;
      EXPECT_GE(static_cast<double>(p.settled()), static_cast<double>(end) - bound);
    }
    p.finish(total);
    ASSERT_EQ(out, whole) << show(out) << " vs " << show(whole);
    // The pads drawn take at most 90 ms and a limit is at least 400, so this skips just the trials
    // without a limit.
    if (opts.max_speech_ms > 2 * opts.pad_ms) {
      for (const SampleSpan &x : out) {
        EXPECT_LE(static_cast<double>(x.end - x.start), opts.max_speech_ms * rate / 1000.0);
      }
    }
    // What was settled at each step agrees with the final output.
    const auto voice_at = [&whole](int64_t x) {
      for (const SampleSpan &s : whole) {
        if (x >= s.start && x < s.end) return true;
      }
      return false;
    };
    // settled() may not go back, so each settled sample is compared once, at the step that first
    // settled it.
    int64_t before = 0;
    for (const Step &st : steps) {
      ASSERT_GE(st.settled, before);
      for (int64_t x = before; x < st.settled; ++x) {
        bool v = false;
        // A settled sample counts as voice if a segment emitted by this step covers it, or if it
        // lies at or after the start of the one in progress. A negative start means that none is.
        for (std::size_t k = 0; k < st.emitted; ++k) v = v || (x >= out[k].start && x < out[k].end);
        if (st.in_progress >= 0 && x >= st.in_progress) v = true;
        ASSERT_EQ(v, voice_at(x)) << "sample " << x << " settled " << st.settled;
      }
      before = st.settled;
    }
  }
}

// The fourth block would end at 640 and is clipped to 600. In the second call [100, 200) and [200,
// 250) touch and come out as one.
TEST(Segmenter, SegmentsFromBlockDecisions) {
  EXPECT_EQ(tooltest::segments_from_decisions({1, 1, 0, 1}, 160, 600),
            (Spans{{0, 320}, {480, 600}}));
  EXPECT_EQ(tooltest::segments_from_decisions({0, 1, 1}, 100, 250), (Spans{{100, 250}}));
  EXPECT_EQ(tooltest::segments_from_decisions({}, 100, 0), Spans{});
}

struct WarmupCase {
  const char *name;
  // Frames as (warm-up, decision, above threshold).
  std::vector<std::array<bool, 3>> frames;
  std::vector<bool> in_warmup_after;
};

// Warm-up lasts past the flagged frames for as long as hangover alone holds the decision. A frame
// decided 0 or one above the threshold ends it for good: frame 4 in the first row, and frame 2 in
// the second, where the hangover of frame 3 then passes.
TEST(Segmenter, WarmupRemovalEndsAtTheFirstOwnDecision) {
  const std::vector<WarmupCase> cases = {
      {"hangover after the warm-up, then silence",
       {{1, 1, 0}, {1, 1, 1}, {0, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 1}},
       {true, true, true, true, false, false}},
      {"a frame above the threshold during the warm-up's hangover",
       {{1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 1, 0}},
       {true, true, false, false}},
      {"no hangover", {{1, 1, 0}, {0, 0, 0}}, {true, false}},
  };
  for (const WarmupCase &c : cases) {
    SCOPED_TRACE(c.name);
    velmora::WarmupFilter w;
    w.start();
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      velmora::FrameTap f{};
      f.warmup = c.frames[i][0];
      f.decision = c.frames[i][1];
      f.hangover = c.frames[i][2] ? 0 : 1;  // above the threshold: no hangover spent
      w.frame(f);
      // The block decision offered is 1 whatever the frame's own, so a 0 can only come from the
      // filter.
      EXPECT_EQ(w.block(1), c.in_warmup_after[i] ? 0 : 1) << "frame " << i;
    }
  }
}

}  // namespace
}  // namespace vtool
