// The instance library against the legacy library, and its own contract.
//
// Seeded scenarios drive an instance and the legacy library with the same
// blocks and settings (every rate, both input gains, mono and two channels,
// settings changed between blocks): decisions and frame records must be
// identical. Interleaved instances must give what separate runs give; bad
// arguments must return -1 and change nothing.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "legacy_reference.h"
#include "model.h"
#include "test_random.h"
#include "velmora/vad.h"

using namespace vadtest;

namespace {

// A stream of speech-like stretches: noise and tones at levels from quiet to
// full scale (wrapping through the handle's gain), and digital silence.
std::vector<int16_t> scenario_signal(Rng &rng, size_t n) {
  // Everything comes from the caller's generator, so a seed fixes the whole scenario. Adding,
  // removing or reordering a draw here changes not only this signal but also whatever the caller
  // draws afterwards.
  std::vector<int16_t> s(n);
  size_t i = 0;
  while (i < n) {
    // The last stretch is cut to the samples that remain, so the result has exactly n samples.
    const size_t len = std::min(n - i, static_cast<size_t>(rng.range(200, 6000)));
    // Kind 0 is silence, 1 is noise, and both 2 and 3 are sine tones, so tones are drawn twice as
    // often as either of the others.
    const int kind = rng.range(0, 3);
    const int amp = kind == 0 ? 0 : (rng.chance(20) ? 32767 : rng.range(1, 12000));
    // The period is counted in samples, so the same draw is a different pitch at each rate: 80
    // samples are 100 Hz at 8000 Hz and 600 Hz at 48000 Hz.
    const int period = rng.range(8, 400);
    for (size_t k = 0; k < len; ++k, ++i) {
      int v = 0;
      // The remainder lies in 0 to 2 * amp, so the noise covers -amp to amp evenly. Even at amp
      // 32767 the result fits an int16_t, and the cast below loses nothing.
      if (kind == 1) v = static_cast<int>(rng.next() % (2u * amp + 1)) - amp;
      if (kind >= 2) v = static_cast<int>(amp * sin(6.2831853 * static_cast<double>(k) / period));
      s[i] = static_cast<int16_t>(v);
    }
  }
  return s;
}

// Each value is drawn even when its set_ flag is false. The flag decides whether the setting is
// meant to be applied or the default kept, and the number of draws does not depend on it.
Settings random_settings(Rng &rng, int rate, bool handle_gain) {
  Settings s;
  s.rate = rate;
  s.handle_gain = handle_gain;
  s.set_attenuation = rng.chance(60);
  static const int kAttenuations[] = {36, 24, 12, 6, 40, 60, -6, 0};
  s.attenuation_db = kAttenuations[rng.range(0, 7)];
  s.set_threshold = rng.chance(60);
  // Tenths of a dB from -12.0 to 6.0. Exactly 0.0 would be rare among these 181 values, so the
  // next line picks it in a further 15 percent of cases; zero hangover gets the same treatment
  // below.
  s.threshold_db = rng.range(-120, 60) / 10.0;
  if (rng.chance(15)) s.threshold_db = 0.0;
  s.set_hangover = rng.chance(60);
  s.hangover_frames = rng.chance(20) ? 0 : rng.range(1, 45);
  return s;
}

// The first argument is the reference. The size check has to be fatal, because the loop indexes
// both vectors by the length of the first. A fatal assertion leaves only this helper, so the
// calling test carries on after a mismatch.
void expect_same_frames(const std::vector<VelmoraVadFrame> &want,
                        const std::vector<VelmoraVadFrame> &got) {
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_TRUE(same_frame(want[i], got[i]))
        << "frame " << i << ": end " << want[i].end_sample << "/" << got[i].end_sample << " level "
        << want[i].level_db << "/" << got[i].level_db << " score " << want[i].score_db << "/"
        << got[i].score_db << " decision " << want[i].decision << "/" << got[i].decision;
  }
}

// The parameter is the sample rate in Hz.
class InstanceAgainstLegacy : public ::testing::TestWithParam<int> {};

// Each scenario runs one reference and one instance from the same settings, block by block.
// Decisions are compared after each block, and the frame records once at the end, so a difference
// in a level or score is found even if no decision changed.
TEST_P(InstanceAgainstLegacy, SameDecisionsAndFrameRecords) {
  const int rate = GetParam();
  for (int gain = 0; gain < 2; ++gain) {
    for (int stereo = 0; stereo < 2; ++stereo) {
      for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(::testing::Message()
                     << "gain " << gain << " stereo " << stereo << " seed " << seed);
        // Gain and stereo add 0, 1, 4 or 5 and seeds lie 1000 apart, so the twelve scenarios of a
        // rate all use different generators. At 8000 Hz, seed 2 with gain and stereo both 1 gives
        // 2000 + 8000 + 5 = 10005. A reported trace can be replayed from these numbers.
        Rng rng(seed * 1000u + static_cast<uint32_t>(rate) +
                static_cast<uint32_t>(4 * gain + stereo));
        const Settings settings = random_settings(rng, rate, gain == 1);
        LegacyReference legacy(settings);
        InstanceRun inst(settings);
        // The length and the block limit below follow the starting rate and stay put when a later
        // change selects another rate.
        const size_t total = static_cast<size_t>(rate) * 3;  // 3 s
        const std::vector<int16_t> left = scenario_signal(rng, total);
        std::vector<int16_t> right = scenario_signal(rng, total);
        for (size_t pos = 0; pos < total;) {
          // One block in ten is tiny, which places frame ends at many offsets within a block; the
          // others reach up to 100 ms, or 800 samples at 8000 Hz.
          int n = rng.chance(10) ? rng.range(1, 20) : rng.range(20, rate / 10);
          if (rng.chance(5)) n = rng.range(4097, 9000);  // beyond one legacy chunk
          // This must follow both draws, since either length can exceed what is left of the
          // signal.
          n = static_cast<int>(std::min(static_cast<size_t>(n), total - pos));
          if (rng.chance(3)) {
            // A setting changed between blocks, the same way on both.
            const auto what = static_cast<Change>(rng.range(0, 2));
            // One double carries all three kinds of change: a rate from the table, a threshold in
            // tenths of a dB from -10.0 to 3.0, or a hangover of 0 to 45 frames.
            const double value =
                what == Change::kRate
                    ? velmora::kRateRows[rng.range(0, velmora::kRateCount - 1)].rate_hz
                : what == Change::kThreshold ? rng.range(-100, 30) / 10.0
                                             : rng.range(0, 45);
            // Both sides must accept the change. If only one did, every later comparison would be
            // between detectors with different settings.
            ASSERT_EQ(change_both(legacy, inst.vad, what, value), 0);
          }
          const int16_t *l = left.data() + pos;
          const int16_t *r = right.data() + pos;
          // A null right channel makes the reference run mono, while the instance library has a
          // separate call for each case.
          const int want = legacy.process(l, stereo ? r : nullptr, n);
          const int got = stereo
                              ? velmora_vad_process_stereo(inst.vad, l, r, static_cast<size_t>(n))
                              : velmora_vad_process(inst.vad, l, static_cast<size_t>(n));
          ASSERT_EQ(want, got) << "block at " << pos << " of " << n;
          pos += static_cast<size_t>(n);
        }
        expect_same_frames(legacy.frames(), inst.frames);
        // With attenuation 0 an empty record list is accepted. In the other cases the check below
        // keeps the comparison from passing merely because neither side produced a frame.
        const bool bypass = settings.set_attenuation && settings.attenuation_db == 0;
        if (!bypass) {
          ASSERT_GT(inst.frames.size(), 0u);
        }
      }
    }
  }
}

// Built from the library's own rate table, so a row added there is tested without a change here.
std::vector<int> every_rate() {
  std::vector<int> rates;
  for (const velmora::RateRow &row : velmora::kRateRows) rates.push_back(row.rate_hz);
  return rates;
}

// Each rate becomes its own test case and can be run or fail on its own.
INSTANTIATE_TEST_SUITE_P(EveryRate, InstanceAgainstLegacy, ::testing::ValuesIn(every_rate()));

// Several detectors fed block by block in turn give what each gives alone,
// and reset gives what a new detector gives.
TEST(Instance, InterleavedAndResetRunsMatchSeparateRuns) {
  // The block lengths are drawn once and stored, because all three passes over a stream (alone,
  // after reset and interleaved) must cut it at the same places for their per-block decisions to
  // line up.
  Rng rng(77);
  constexpr int kStreams = 3;
  const int rates[kStreams] = {8000, 16000, 48000};
  std::vector<int16_t> signal[kStreams];
  std::vector<std::vector<int>> blocks(kStreams);
  for (int k = 0; k < kStreams; ++k) {
    signal[k] = scenario_signal(rng, static_cast<size_t>(rates[k]) * 2);
    for (size_t pos = 0; pos < signal[k].size();) {
      const int n = static_cast<int>(std::min<size_t>(rng.range(1, 2000), signal[k].size() - pos));
      blocks[k].push_back(n);
      pos += static_cast<size_t>(n);
    }
  }
  // Alone.
  std::vector<int> alone[kStreams];
  std::vector<VelmoraVadFrame> alone_frames[kStreams];
  for (int k = 0; k < kStreams; ++k) {
    InstanceRun run({rates[k]});
    size_t pos = 0;
    for (int n : blocks[k]) {
      alone[k].push_back(
          velmora_vad_process(run.vad, signal[k].data() + pos, static_cast<size_t>(n)));
      pos += static_cast<size_t>(n);
    }
    // The records are copied before the second pass, and the list is then emptied by hand so that
    // the pass does not append to the old ones.
    alone_frames[k] = run.frames;
    // Reset, then the same stream again.
    velmora_vad_reset(run.vad);
    run.frames.clear();
    pos = 0;
    for (size_t b = 0; b < blocks[k].size(); ++b) {
      ASSERT_EQ(
          velmora_vad_process(run.vad, signal[k].data() + pos, static_cast<size_t>(blocks[k][b])),
          alone[k][b]);
      pos += static_cast<size_t>(blocks[k][b]);
    }
    expect_same_frames(alone_frames[k], run.frames);
  }
  // Interleaved.
  InstanceRun a({rates[0]}), b({rates[1]}), c({rates[2]});
  InstanceRun *runs[kStreams] = {&a, &b, &c};
  size_t next[kStreams] = {}, pos[kStreams] = {};
  // Each round gives one block to each stream that still has some. The streams hold 16000, 32000
  // and 96000 samples, so they run out at different times and are skipped from then on; a round in
  // which nobody had a block ends the loop.
  for (bool more = true; more;) {
    more = false;
    for (int k = 0; k < kStreams; ++k) {
      if (next[k] == blocks[k].size()) continue;
      more = true;
      const int n = blocks[k][next[k]];
      ASSERT_EQ(
          velmora_vad_process(runs[k]->vad, signal[k].data() + pos[k], static_cast<size_t>(n)),
          alone[k][next[k]]);
      pos[k] += static_cast<size_t>(n);
      ++next[k];
    }
  }
  // Records are compared only after all streams are done, so a frame credited to the wrong
  // detector would show up in either list.
  for (int k = 0; k < kStreams; ++k) expect_same_frames(alone_frames[k], runs[k]->frames);
}

// The settings a detector reports, for checking that a refused call changed
// nothing.
struct Readback {
  // The order matters: readback() fills the struct by position, and swapping two of the six int
  // members would compile without complaint.
  int rate, frame, attenuation, hangover, gain, forced;
  double threshold;
  bool operator==(const Readback &o) const {
    return rate == o.rate && frame == o.frame && attenuation == o.attenuation &&
           hangover == o.hangover && gain == o.gain && forced == o.forced &&
           threshold == o.threshold;
  }
};
// Goes through the public getters only, so it sees settings but not signal state. That is why the
// tests below also compare decisions.
Readback readback(const VelmoraVad *v) {
  return {velmora_vad_rate(v),     velmora_vad_frame_samples(v), velmora_vad_attenuation(v),
          velmora_vad_hangover(v), velmora_vad_input_gain(v),    velmora_vad_forced(v),
          velmora_vad_threshold(v)};
}

// The calls happen while the table is being built, top to bottom, on one shared detector. The
// state before them must therefore be read first, and the loop afterwards only inspects results. A
// new row has to be a call that is refused, or the later comparisons lose their meaning.
TEST(Instance, BadArgumentsReturnMinusOneAndChangeNothing) {
  VelmoraVad *vad = velmora_vad_new(16000);
  ASSERT_NE(vad, nullptr);
  const Readback before = readback(vad);
  const struct {
    const char *what;
    int result;
  } cases[] = {
      {"rate 0", velmora_vad_set_rate(vad, 0)},
      {"rate 9600", velmora_vad_set_rate(vad, 9600)},
      {"rate -16000", velmora_vad_set_rate(vad, -16000)},
      {"attenuation -97", velmora_vad_set_attenuation(vad, -97)},
      {"attenuation 201", velmora_vad_set_attenuation(vad, 201)},
      {"threshold NaN", velmora_vad_set_threshold(vad, NAN)},
      {"threshold inf", velmora_vad_set_threshold(vad, INFINITY)},
      {"threshold -inf", velmora_vad_set_threshold(vad, -INFINITY)},
      {"threshold 1000.5", velmora_vad_set_threshold(vad, 1000.5)},
      {"hangover -1", velmora_vad_set_hangover(vad, -1)},
      {"hangover 999", velmora_vad_set_hangover(vad, 999)},
      {"hangover -999", velmora_vad_set_hangover(vad, -999)},
      {"input gain 2", velmora_vad_set_input_gain(vad, 2)},
      {"forced 2", velmora_vad_set_forced(vad, 2)},
      {"forced -2", velmora_vad_set_forced(vad, -2)},
      {"process null pcm", velmora_vad_process(vad, nullptr, 10)},
      {"stereo null right", velmora_vad_process_stereo(vad, nullptr, nullptr, 10)},
      {"null detector: rate", velmora_vad_set_rate(nullptr, 16000)},
      {"null detector: attenuation", velmora_vad_set_attenuation(nullptr, 36)},
      {"null detector: threshold", velmora_vad_set_threshold(nullptr, 1.0)},
      {"null detector: hangover", velmora_vad_set_hangover(nullptr, 3)},
      {"null detector: input gain", velmora_vad_set_input_gain(nullptr, 0)},
      {"null detector: forced", velmora_vad_set_forced(nullptr, -1)},
      {"null detector: callback", velmora_vad_set_frame_callback(nullptr, nullptr, nullptr)},
      {"null detector: process", velmora_vad_process(nullptr, nullptr, 0)},
      {"null detector: stereo", velmora_vad_process_stereo(nullptr, nullptr, nullptr, 0)},
      {"null detector: rate read", velmora_vad_rate(nullptr)},
  };
  for (const auto &c : cases) EXPECT_EQ(c.result, -1) << c.what;
  EXPECT_EQ(readback(vad), before);
  // The threshold getter reports a missing detector with NaN, since -1.0 is itself a valid
  // threshold.
  EXPECT_TRUE(isnan(velmora_vad_threshold(nullptr)));
  // Neither call returns anything; the check is that a null detector passes through them without a
  // crash.
  velmora_vad_reset(nullptr);
  velmora_vad_free(nullptr);

  // A detector that refused everything decides as a new one does.
  VelmoraVad *fresh = velmora_vad_new(16000);
  Rng rng(5);
  const std::vector<int16_t> s = scenario_signal(rng, 16000);
  // The 16000 samples make 50 whole blocks and 31 frames, which goes past the 26 warm-up frames,
  // so the comparison also covers decisions made after warm-up.
  for (size_t pos = 0; pos < s.size(); pos += 320) {
    ASSERT_EQ(velmora_vad_process(vad, s.data() + pos, 320),
              velmora_vad_process(fresh, s.data() + pos, 320));
  }
  velmora_vad_free(fresh);
  velmora_vad_free(vad);
}

// A frame callback that tries to change its own detector (every changing
// call) and runs another detector: the calls on its own return -1 and
// change nothing, so the run's decisions and records are those of a
// detector whose callback only records; the other detector runs as usual.
struct Reentry {
  // Null selects the recording-only mode. When this is set, other must point to a live detector as
  // well, since the callback then runs it on each frame.
  VelmoraVad *self = nullptr;
  VelmoraVad *other = nullptr;
  std::vector<VelmoraVadFrame> frames;
  std::vector<int> results;  // of the calls on self, all expected -1
  int other_calls = 0;
  // Static, so that it can be passed as a plain function pointer; the object travels through ctx
  // and must outlive the processing calls.
  static void on_frame(void *ctx, const VelmoraVadFrame *f) {
    Reentry &r = *static_cast<Reentry *>(ctx);
    // The record is copied before any nested call is made, so those calls cannot affect what is
    // stored.
    r.frames.push_back(*f);
    if (r.self == nullptr) return;
    int16_t pcm[64] = {1000, -1000};
    VelmoraVad *v = r.self;
    // Ten calls per frame, made in the order written because a braced list is evaluated left to
    // right. The test multiplies by this number, so adding a call here means changing the 10
    // there. The new values differ from the detector's defaults, so a call that got through would
    // be visible.
    r.results.insert(r.results.end(),
                     {velmora_vad_process(v, pcm, 64), velmora_vad_process(v, nullptr, 0),
                      velmora_vad_process_stereo(v, pcm, pcm, 64), velmora_vad_set_rate(v, 8000),
                      velmora_vad_set_attenuation(v, 12), velmora_vad_set_threshold(v, 20.0),
                      velmora_vad_set_hangover(v, 0), velmora_vad_set_input_gain(v, 0),
                      velmora_vad_set_forced(v, VELMORA_VAD_FORCE_VOICE),
                      velmora_vad_set_frame_callback(v, nullptr, nullptr)});
    // Reset has no result to record. Had it taken effect, the statistics would start over and the
    // run would drift away from the recording-only one.
    velmora_vad_reset(v);
    // Reading is allowed, and another detector is not affected.
    if (velmora_vad_rate(v) != 16000) r.results.push_back(0);
    // The other detector gets 64 samples per frame of this one and has to accept them even though
    // it is called from inside a callback.
    if (velmora_vad_process(r.other, pcm, 64) >= 0) ++r.other_calls;
  }
};

// Two detectors get the same audio, one with a callback that only records and one with the
// callback that interferes. If the refused calls really change nothing, decisions, records and
// settings must agree to the end.
TEST(Instance, CallbackCannotChangeItsOwnDetector) {
  Rng rng(11);
  const std::vector<int16_t> s = scenario_signal(rng, 48000);
  Reentry plain, reentrant;
  VelmoraVad *a = velmora_vad_new(16000);
  VelmoraVad *b = velmora_vad_new(16000);
  reentrant.self = b;
  reentrant.other = velmora_vad_new(8000);
  ASSERT_EQ(velmora_vad_set_frame_callback(a, &Reentry::on_frame, &plain), 0);
  ASSERT_EQ(velmora_vad_set_frame_callback(b, &Reentry::on_frame, &reentrant), 0);
  for (size_t pos = 0; pos < s.size(); pos += 320) {
    ASSERT_EQ(velmora_vad_process(a, s.data() + pos, 320),
              velmora_vad_process(b, s.data() + pos, 320));
    // A call with zero samples is valid and returns a decision, so this compares the two detectors
    // once more between blocks without moving either stream.
    ASSERT_EQ(velmora_vad_process_stereo(a, s.data() + pos, s.data() + pos, 0),
              velmora_vad_process_stereo(b, s.data() + pos, s.data() + pos, 0));
  }
  ASSERT_FALSE(plain.frames.empty());
  expect_same_frames(plain.frames, reentrant.frames);
  // This comparison alone would also pass with no results at all. The count below rules that out,
  // together with the earlier check that frames were produced. A wrong rate read inside the
  // callback appends a 0 and breaks both.
  EXPECT_EQ(reentrant.results, std::vector<int>(reentrant.results.size(), -1));
  EXPECT_EQ(reentrant.results.size(), 10 * reentrant.frames.size());
  EXPECT_EQ(reentrant.other_calls, static_cast<int>(reentrant.frames.size()));
  EXPECT_EQ(readback(a), readback(b));
  // Outside the callback every call works again.
  EXPECT_EQ(velmora_vad_set_hangover(b, 0), 0);
  // The callback uses this detector, so it may be freed only once b will process nothing more.
  velmora_vad_free(reentrant.other);
  velmora_vad_free(b);
  velmora_vad_free(a);
}

TEST(Instance, InitChecksMemoryAndRate) {
  const size_t size = velmora_vad_size();
  EXPECT_LE(size, 256u);
  // Twice the 256 byte limit, so mem + 1 with the full size still lies inside the array and the
  // refusal below can only be due to alignment.
  alignas(8) unsigned char mem[512];
  // Each refused call has one thing wrong: null memory, one byte too few, a misaligned address, or
  // an unsupported rate.
  EXPECT_EQ(velmora_vad_init(nullptr, size, 16000), nullptr);
  EXPECT_EQ(velmora_vad_init(mem, size - 1, 16000), nullptr);
  EXPECT_EQ(velmora_vad_init(mem + 1, size, 16000), nullptr);
  EXPECT_EQ(velmora_vad_init(mem, size, 9600), nullptr);
  // Rates must match exactly; 44099 is not taken as 44100.
  EXPECT_EQ(velmora_vad_new(44099), nullptr);
  // The detector is built in place, at the very address passed in. The memory belongs to this
  // function, so it is not given to velmora_vad_free.
  VelmoraVad *vad = velmora_vad_init(mem, size, 16000);
  ASSERT_EQ(static_cast<void *>(vad), static_cast<void *>(mem));
  EXPECT_EQ(velmora_vad_rate(vad), 16000);
  EXPECT_EQ(velmora_vad_frame_samples(vad), 512);
  EXPECT_EQ(velmora_vad_attenuation(vad), 36);
  EXPECT_EQ(velmora_vad_threshold(vad), -5.0);
  EXPECT_EQ(velmora_vad_hangover(vad), 45);
  EXPECT_EQ(velmora_vad_input_gain(vad), VELMORA_VAD_INPUT_GAIN_HANDLE);
  EXPECT_EQ(velmora_vad_forced(vad), VELMORA_VAD_FORCE_NONE);
  // The model's facts as the API reports them, against the documented
  // rates, frame sizes and the handle family's thresholds.
  const struct {
    int rate, frame;
    double threshold;
  } documented[] = {
      {8000, 256, -4.0},   {11025, 256, -4.0},  {12000, 256, -4.0},
      {16000, 512, -5.0},  {22050, 768, -6.0},  {24000, 768, -7.0},
      {32000, 1024, -8.0}, {44100, 1280, -9.0}, {48000, 1536, -10.0},
  };
  // The index is checked along with the values, so the order of the supported rates is part of
  // what callers may rely on.
  for (size_t i = 0; i < sizeof documented / sizeof documented[0]; ++i) {
    EXPECT_EQ(velmora_vad_supported_rate(i), documented[i].rate);
    EXPECT_EQ(velmora_vad_rate_frame_samples(documented[i].rate), documented[i].frame);
    EXPECT_EQ(velmora_vad_rate_threshold(documented[i].rate), documented[i].threshold);
  }
  // Index 9 is one past the last rate, and 0 marks the end, so a caller can loop until it sees 0
  // without knowing the count.
  EXPECT_EQ(velmora_vad_supported_rate(9), 0);
  EXPECT_EQ(velmora_vad_rate_frame_samples(9600), -1);
  EXPECT_TRUE(isnan(velmora_vad_rate_threshold(9600)));
  EXPECT_EQ(velmora_vad_warmup_frames(), 26);
}

// Forced decisions stop the signal path; lifting them resumes it where it
// stood, and the forced value stays the decision until the next frame.
TEST(Instance, ForcedDecisionsStandStill) {
  Rng rng(9);
  const std::vector<int16_t> s = scenario_signal(rng, 48000);
  InstanceRun plain({16000}), forced({16000});
  size_t pos = 0;
  // Both detectors first take the same 50 blocks, which end 31 frames; the 31st ends at sample 512
  // + 30 * 511 = 15842, so the 32nd is already in progress when forcing starts.
  for (; pos < 16000; pos += 320) {
    velmora_vad_process(plain.vad, s.data() + pos, 320);
    velmora_vad_process(forced.vad, s.data() + pos, 320);
  }
  ASSERT_EQ(velmora_vad_set_forced(forced.vad, VELMORA_VAD_FORCE_SILENCE), 0);
  EXPECT_EQ(velmora_vad_hangover(forced.vad), 45);  // the setting is kept
  // The audio passed here is the start of the signal again, not the next part. While a decision is
  // forced it must leave no trace, or the runs would not line up later.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(velmora_vad_process(forced.vad, s.data(), 320), 0);
  ASSERT_EQ(velmora_vad_set_forced(forced.vad, VELMORA_VAD_FORCE_VOICE), 0);
  EXPECT_EQ(velmora_vad_process(forced.vad, s.data(), 320), 1);
  ASSERT_EQ(velmora_vad_set_forced(forced.vad, VELMORA_VAD_FORCE_NONE), 0);
  // Also serves below as the index of the first frame completed after forcing was lifted.
  const size_t frames_before = forced.frames.size();
  for (; pos < s.size(); pos += 320) {
    const int want = velmora_vad_process(plain.vad, s.data() + pos, 320);
    const int got = velmora_vad_process(forced.vad, s.data() + pos, 320);
    // Until a new frame ends, the forced run still answers with the forced voice value while the
    // plain run gives its own decision. The 32nd frame ends at sample 16353, so the block at 16000
    // is skipped and comparison starts with the one at 16320.
    if (forced.frames.size() > frames_before) {
      EXPECT_EQ(want, got) << pos;
    }
  }
  // Equal counts show that the eleven forced blocks produced no frames of their own.
  ASSERT_EQ(plain.frames.size(), forced.frames.size());
  for (size_t i = 0; i < plain.frames.size(); ++i) {
    // Same statistics; the forced run's stream positions are 3520 samples on.
    VelmoraVadFrame f = forced.frames[i];
    // Forced blocks still advance the stream position: ten of silence and one of voice, 320
    // samples each. The 32nd frame ends at 16353 in the plain run and at 19873 in the forced one.
    // Only the local copy is shifted back.
    if (i >= frames_before) f.end_sample -= 11 * 320;
    EXPECT_TRUE(same_frame(plain.frames[i], f)) << i;
  }
}

}  // namespace
