// Stream properties of the block call, over seeded random streams.
//
// The detector's result may depend only on the samples, never on how the
// caller cuts them into blocks. Each case configures the detector (random
// rate, attenuation, hangover, threshold, and a random starting point of the
// signal path and frame count written directly), generates a stream of
// silence, noise bursts, tones and full-scale stretches, and feeds it:
//   - one sample per call: the reference, whose full state is recorded
//     after every sample;
//   - in other splits (one call, 1..64-sample blocks, blocks up to 9000 with
//     empty and negative calls between them, fixed sizes around the frame
//     and work buffer sizes), mono and through two channel buffers.
// After every call of every split the whole detector state (filter states,
// frame position and energy, statistics, frame count, hangover, decision)
// must equal, bit for bit, the reference state at the same sample, and the
// call must return that decision. m_MeanE is an exponential average of every
// frame's level, so its equality pins the sequence of frame levels.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "test_random.h"
#include "state_snapshot.h"
#include "model.h"
#include "velmora_vad.h"

namespace {

using vadstate::State;


using vadtest::Rng;

struct CaseConfig {
  int rate;
  int frame;  // frame size of the rate in force
  int mode;
  int hangover;  // 0: keep the rate's default
  double threshold;
  bool unsupported_rate_after;  // keeps the frame, swaps in 44100 Hz coefficients
  bool written_start;           // signal path and frame count written directly
  int32_t data[4];
  int16_t counter;
  int64_t energy;
  int32_t frame_count;
};

CaseConfig random_config(Rng &rng) {
  CaseConfig c{};
  const velmora::RateRow &row = velmora::kRateRows[rng.range(0, velmora::kRateCount - 1)];
  c.rate = row.rate_hz;
  c.frame = row.frame_samples;
  static const int modes[] = {36, 20, 6, 1, 50, -6, -12};
  c.mode = rng.chance(70) ? modes[rng.range(0, 6)] : rng.range(-20, 70);
  if (c.mode == 0) c.mode = 36;  // the bypass makes every split trivially equal
  static const int hangovers[] = {0, 0, 1, 5, 45, -3};
  c.hangover = hangovers[rng.range(0, 5)];
  c.threshold = rng.range(-40, 10) * 0.5;
  c.unsupported_rate_after = rng.chance(10);
  c.written_start = rng.chance(50);
  for (int32_t &d : c.data) d = static_cast<int32_t>(rng.next()) >> rng.range(0, 31);
  c.counter = static_cast<int16_t>(rng.range(0, c.frame + 2));
  c.energy = static_cast<int64_t>(rng.next()) << rng.range(0, 20);
  static const int32_t counts[] = {0, 25, 26, 30, 9990, 9999, 10000};
  c.frame_count = counts[rng.range(0, 6)];
  return c;
}

void configure(const CaseConfig &c) {
  vadstate::reset_to_load_state();
  Zorva_VOR_Init();
  Zorva_VOR_SetMode(c.mode);
  Zorva_VOR_SetFs(c.rate);
  if (c.unsupported_rate_after) Zorva_VOR_SetFs(12345);
  if (c.hangover != 0) Zorva_VOR_SetHangOverTime(c.hangover);
  Zorva_VOR_SetThr(c.threshold);
  m_frm_cnt = c.frame_count;
  if (c.written_start) {
    m_VAD_data1[0] = c.data[0];
    m_VAD_data1[1] = c.data[1];
    m_VAD_data2[0] = c.data[2];
    m_VAD_data2[1] = c.data[3];
    m_counter = c.counter;
    m_VAD_ENERGY = c.energy;
  }
}

// A stream of segments: silence, quiet or loud noise, square tones, DC and
// full-scale alternation.
std::vector<int16_t> random_stream(Rng &rng, int length) {
  std::vector<int16_t> s(static_cast<size_t>(length));
  for (int pos = 0; pos < length;) {
    const int seg = std::min(length - pos, rng.range(40, 3000));
    const int kind = rng.range(0, 5);
    const int shift = kind == 1 ? rng.range(9, 14) : rng.range(0, 4);
    const int period = rng.range(2, 200);
    const int16_t level = rng.sample();
    for (int k = 0; k < seg; ++k) {
      int16_t v = 0;
      switch (kind) {
        case 0: v = 0; break;
        case 1:
        case 2: v = static_cast<int16_t>(rng.sample() >> shift); break;
        case 3: v = (k / period) % 2 ? level : static_cast<int16_t>(-level); break;
        case 4: v = level; break;
        default: v = k % 2 ? INT16_MIN : INT16_MAX; break;
      }
      s[static_cast<size_t>(pos + k)] = v;
    }
    pos += seg;
  }
  return s;
}

// Ways of cutting a stream of `length` samples into calls. Entries <= 0 are
// calls that must change nothing.
enum class Split { kOneCall, kSmallBlocks, kAnyBlocks, kFrameMinusOne, kFrame, kWorkBuffer, kAboveWorkBuffer };

const char *split_name(Split s) {
  switch (s) {
    case Split::kOneCall: return "one call";
    case Split::kSmallBlocks: return "1..64-sample blocks";
    case Split::kAnyBlocks: return "blocks up to 9000 with empty calls";
    case Split::kFrameMinusOne: return "blocks of N-1";
    case Split::kFrame: return "blocks of N";
    case Split::kWorkBuffer: return "blocks of 4096";
    default: return "blocks of 4097";
  }
}

std::vector<int> make_split(Split kind, int length, int frame, Rng &rng) {
  std::vector<int> blocks;
  auto fixed = [&](int size) {
    for (int pos = 0; pos < length; pos += size) blocks.push_back(std::min(size, length - pos));
  };
  switch (kind) {
    case Split::kOneCall: blocks.push_back(length); break;
    case Split::kSmallBlocks:
      for (int pos = 0; pos < length;) {
        const int n = std::min(length - pos, rng.range(1, 64));
        blocks.push_back(n);
        pos += n;
      }
      break;
    case Split::kAnyBlocks:
      for (int pos = 0; pos < length;) {
        if (rng.chance(10)) blocks.push_back(rng.chance(50) ? 0 : -rng.range(1, 100000));
        const int n = std::min(length - pos, rng.range(1, 9000));
        blocks.push_back(n);
        pos += n;
      }
      break;
    case Split::kFrameMinusOne: fixed(frame - 1); break;
    case Split::kFrame: fixed(frame); break;
    case Split::kWorkBuffer: fixed(4096); break;
    default: fixed(4097); break;
  }
  return blocks;
}

// The reference run: one sample per call, full state after each sample.
std::vector<State> reference_states(const CaseConfig &c, const std::vector<int16_t> &s) {
  configure(c);
  std::vector<State> states;
  states.reserve(s.size() + 1);
  states.push_back(State::capture());
  for (size_t i = 0; i < s.size(); ++i) {
    Zorva_VOR(&s[i], &s[i], 1);
    states.push_back(State::capture());
  }
  return states;
}

enum class Channels { kMono, kEqualBuffers, kAveragedPair };

const char *channels_name(Channels ch) {
  switch (ch) {
    case Channels::kMono: return "mono";
    case Channels::kEqualBuffers: return "two equal buffers";
    default: return "two channels averaging to the stream";
  }
}

// Left and right channels whose floor average (l + r) >> 1 is the stream.
void averaged_pair(const std::vector<int16_t> &s, Rng &rng, std::vector<int16_t> &left,
                   std::vector<int16_t> &right) {
  left.resize(s.size());
  right.resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const int x = s[i];
    // l + r is 2x or 2x + 1; keep both channels in range.
    const int odd = x < 32767 ? rng.range(0, 1) : 0;
    const int room = std::min(32767 - x - odd, x + 32768);
    const int d = room > 0 ? rng.range(0, std::min(room, 3000)) : 0;
    left[i] = static_cast<int16_t>(x + d + odd);
    right[i] = static_cast<int16_t>(x - d);
  }
}

// Feeds the stream with one split and compares against the reference after
// every call. Returns a description of the first mismatch, or "".
std::string run_split(const CaseConfig &c, const std::vector<int16_t> &s,
                      const std::vector<State> &ref, const std::vector<int> &blocks,
                      Channels ch, Rng &rng) {
  std::vector<int16_t> left = s, right = s;
  if (ch == Channels::kAveragedPair) averaged_pair(s, rng, left, right);
  configure(c);
  size_t pos = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const int n = blocks[b];
    const int16_t *l = left.data() + pos;
    const int16_t *r = ch == Channels::kMono ? l : right.data() + pos;
    const int ret = Zorva_VOR(l, r, n);
    if (n > 0) pos += static_cast<size_t>(n);
    const vadstate::Mask diff = vadstate::differences(State::capture(), ref[pos]);
    if (diff != 0)
      return "after sample " + std::to_string(pos) + " (call " + std::to_string(b) + ", n " +
             std::to_string(n) + "): " + vadstate::describe(diff) + " differ";
    if (ret != ref[pos].decision)
      return "call " + std::to_string(b) + " returned " + std::to_string(ret);
  }
  return "";
}

TEST(StreamProperty, BlockSplitAndChannelsDoNotChangeTheResult) {
  constexpr int kCases = 2500;
  const Split splits[] = {Split::kOneCall,       Split::kSmallBlocks, Split::kAnyBlocks,
                          Split::kFrameMinusOne, Split::kFrame,       Split::kWorkBuffer,
                          Split::kAboveWorkBuffer};
  bool saw_voice = false, saw_silence = false, saw_hangover = false;
  for (uint32_t seed = 1; seed <= kCases; ++seed) {
    Rng rng(seed);
    const CaseConfig c = random_config(rng);
    // Mostly a few frames; one case in four long enough for calls above the
    // work buffer and many frames.
    const int length = rng.chance(75) ? rng.range(1, 3000) : rng.range(4097, 14000);
    const std::vector<int16_t> stream = random_stream(rng, length);
    const std::vector<State> ref = reference_states(c, stream);
    for (size_t i = 1; i < ref.size(); ++i) {
      if (ref[i].frm_cnt != ref[i - 1].frm_cnt || ref[i].hang_cnt != ref[i - 1].hang_cnt) {
        (ref[i].decision ? saw_voice : saw_silence) = true;
        if (ref[i].hang_cnt > 0) saw_hangover = true;
      }
    }
    // Every split in mono; two of them, chosen per case, through two buffers.
    const Split two_a = splits[rng.range(0, 6)], two_b = splits[rng.range(0, 6)];
    struct Run {
      Split split;
      Channels ch;
    };
    std::vector<Run> runs;
    for (Split sp : splits) runs.push_back({sp, Channels::kMono});
    runs.push_back({two_a, Channels::kEqualBuffers});
    runs.push_back({two_b, Channels::kAveragedPair});
    for (const Run &run : runs) {
      const std::vector<int> blocks = make_split(run.split, length, c.frame, rng);
      const std::string mismatch = run_split(c, stream, ref, blocks, run.ch, rng);
      ASSERT_EQ(mismatch, "") << "seed " << seed << ", rate " << c.rate << ", mode " << c.mode
                              << ", " << length << " samples, " << split_name(run.split)
                              << ", " << channels_name(run.ch);
    }
  }
  // The generator must reach both decisions and the hangover, or the
  // comparison above would prove little.
  EXPECT_TRUE(saw_voice);
  EXPECT_TRUE(saw_silence);
  EXPECT_TRUE(saw_hangover);
}

// Zorva_VOR_Init in the middle of a stream resets the statistics and leaves
// the signal path as it was: filtering and framing continue exactly as in a
// run without it.
TEST(StreamProperty, InitLeavesTheSignalPathUntouched) {
  constexpr int kCases = 500;
  constexpr vadstate::Mask kFiltering = vadstate::kSignalPathFields & ~vadstate::bit(vadstate::k_decision);
  for (uint32_t seed = 1; seed <= kCases; ++seed) {
    Rng rng(seed * 7919u);
    CaseConfig c = random_config(rng);
    // Init re-selects the rate in m_VAD_Fs, which would swap the 44100 Hz
    // coefficients of an unsupported rate back to the rate's own.
    c.unsupported_rate_after = false;
    const int length = rng.range(2, 9000);
    const std::vector<int16_t> s = random_stream(rng, length);
    const int cut = rng.range(1, length - 1);

    configure(c);
    Zorva_VOR(s.data(), s.data(), length);
    const State without_init = State::capture();

    configure(c);
    Zorva_VOR(s.data(), s.data(), cut);
    const State before = State::capture();
    std::vector<int16_t> work_before(m_left_tmp, m_left_tmp + 4096);
    Zorva_VOR_Init();
    const State after = State::capture();
    const vadstate::Mask touched =
        vadstate::differences(before, after) &
        (vadstate::kSignalPathFields | vadstate::bit(vadstate::k_voice_thr) |
         vadstate::bit(vadstate::k_gain_db) | vadstate::bit(vadstate::k_gain_reducer));
    ASSERT_EQ(touched, 0u) << "seed " << seed << ": Init changed " << vadstate::describe(touched);
    ASSERT_EQ(memcmp(work_before.data(), m_left_tmp, sizeof m_left_tmp), 0) << "seed " << seed;
    ASSERT_EQ(after.mean_e, 0.001);
    ASSERT_EQ(after.frm_cnt, 0);
    ASSERT_EQ(after.hang_cnt, 0);

    Zorva_VOR(s.data() + cut, s.data() + cut, length - cut);
    const vadstate::Mask diff = vadstate::differences(State::capture(), without_init) & kFiltering;
    ASSERT_EQ(diff, 0u) << "seed " << seed << ", cut " << cut << ": "
                        << vadstate::describe(diff) << " differ from the run without Init";
  }
}

}  // namespace
