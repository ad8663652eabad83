// The library's decisions layer (velmora/decisions.h) against the instance
// library on spoken sentences, on a stream whose background steps, and on
// bad input; its presets, longest segments, channels and explicit settings
// on the spoken sentences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "library_handles.h"
#include "segmenter_support.h"
#include "tool_test_support.h"
#include "velmora/decisions.h"

namespace {

using vtool::DeciderPtr;

// Spoken sentences (espeak-ng) with pauses in pink noise (sox), at rate.
std::vector<int16_t> spoken(int rate) {
  static tooltest::TempDir dir;
  const std::string wav = dir.path("spoken-" + std::to_string(rate) + ".wav");
  const std::string speech = dir.path("speech.wav");
  if (!std::ifstream(speech).good()) {
    const std::string raw = dir.path("raw.wav");
    EXPECT_EQ(tooltest::run_command({"espeak-ng", "-w", raw,
                                     "The meeting starts at nine. Please bring your notes, "
                                     "a pen and the report from last week."}),
              0);
    tooltest::sox({raw, "-r", "48000", "-b", "16", speech, "pad", "1.5", "2", "gain", "-n", "-6"});
  }
  tooltest::sox({speech, "-r", std::to_string(rate), "-b", "16", wav});
  const std::string noise = dir.path("noise-" + std::to_string(rate) + ".wav");
  const std::string mixed = dir.path("mixed-" + std::to_string(rate) + ".wav");
  tooltest::sox({wav, noise, "synth", "pinknoise", "gain", "-n", "-26"});
  tooltest::sox({"-m", wav, noise, "-b", "16", mixed});
  return tooltest::read_sndfile(mixed);
}

// What one pass through a decider gives. It also serves as the context of the segment callback,
// which fills in the events while the samples are being processed.
struct Decided {
  std::vector<int> blocks;                          // each block's decision
  // A segment is reported twice: at its start, with a negative end, and again once its end is
  // known.
  std::vector<std::pair<int64_t, int64_t>> events;  // segment events
  int64_t total = 0;
};

// Appends in order of arrival; ctx must be the Decided that was registered along with this
// function.
void on_event(void *ctx, int64_t start, int64_t end) {
  static_cast<Decided *>(ctx)->events.push_back({start, end});
}

// The samples through d in blocks of `block` (the last one shorter), each
// block cut into random calls; then finish.
Decided run_blocks(VelmoraVadDecider *d, const std::vector<int16_t> &s, int block, uint32_t seed) {
  // The decider is handed the address of this local, so the events have to arrive before the
  // function returns. finish is the last call made here, and a decider used again needs its
  // callback set anew.
  Decided r;
  velmora_vad_decider_set_segment_callback(d, on_event, &r);
  std::mt19937 rng(seed);
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t end = std::min(s.size(), at + static_cast<std::size_t>(block));
    int decision = -1;
    for (std::size_t p = at; p < end;) {
      // From 1 to 700 samples, cut to what is left of the block. The 1 guarantees progress, and
      // the limit keeps a call from straddling two blocks, which would blur whose decision it
      // returns. At 48000 a block is 960 samples, so it takes at least two calls.
      const std::size_t n = std::min(end - p, 1 + static_cast<std::size_t>(rng() % 700));
      // Each call overwrites the last, so what is kept is the answer of the call that completes
      // the block.
      decision = velmora_vad_decider_process(d, s.data() + p, n);
      p += n;
    }
    r.blocks.push_back(decision);
    at = end;
  }
  // finish also closes a segment still open at the end of the samples, so its end event is in
  // r.events by the time r is returned.
  r.total = velmora_vad_decider_finish(d);
  return r;
}

// Runs the same samples through the plain detector in whole blocks and through a decider in random
// cuts, and wants identical decisions. The expected segments are then built from the detector's
// blocks alone, independent of the decider's own events.
TEST(Decider, FixedSettingsAreTheInstanceLibrarys) {
  for (int rate : {8000, 16000, 48000}) {
    const std::vector<int16_t> s = spoken(rate);
    struct Setting {
      int attenuation, hangover;
      double threshold;
    };
    // The first entry leaves both sides at their defaults: a negative attenuation skips all three
    // setters, so its other values are not used.
    for (const Setting &st : {Setting{-1, -1, NAN}, Setting{24, 3, 2.5}}) {
      SCOPED_TRACE("rate " + std::to_string(rate) + " attenuation " +
                   std::to_string(st.attenuation));
      VelmoraVad *vad = velmora_vad_new(rate);
      const DeciderPtr d(velmora_vad_decider_new(rate));
      if (st.attenuation >= 0) {
        velmora_vad_set_attenuation(vad, st.attenuation);
        velmora_vad_set_threshold(vad, st.threshold);
        velmora_vad_set_hangover(vad, st.hangover);
        ASSERT_EQ(velmora_vad_decider_set_attenuation(d.get(), st.attenuation), 0);
        ASSERT_EQ(velmora_vad_decider_set_threshold(d.get(), st.threshold), 0);
        ASSERT_EQ(velmora_vad_decider_set_hangover(d.get(), st.hangover), 0);
      }
      const int block = rate / 50;
      std::vector<int> expected;
      for (std::size_t at = 0; at < s.size(); at += static_cast<std::size_t>(block)) {
        expected.push_back(velmora_vad_process(
            vad, s.data() + at, std::min(s.size() - at, static_cast<std::size_t>(block))));
      }
      velmora_vad_free(vad);
      const Decided r = run_blocks(d.get(), s, block, static_cast<uint32_t>(rate));
      EXPECT_EQ(r.blocks, expected);
      EXPECT_EQ(r.total, static_cast<int64_t>(s.size()));
      // With no rules, the segments are the runs of voice blocks.
      std::vector<std::pair<int64_t, int64_t>> runs;
      // Joins neighbouring voice blocks. At 16000 a block is 320 samples: voice in blocks 3 and 4
      // first gives {960, 1280}, then block 4 starts at 1280, where the run ends, and stretches it
      // to {960, 1600}.
      for (std::size_t b = 0; b < expected.size(); ++b) {
        if (!expected[b]) continue;
        const int64_t start = static_cast<int64_t>(b) * block;
        // The last block may be short, so its end is held to the number of samples.
        const int64_t end = std::min<int64_t>(start + block, static_cast<int64_t>(s.size()));
        if (!runs.empty() && runs.back().second == start) {
          runs.back().second = end;
        } else {
          runs.push_back({start, end});
        }
      }
      std::vector<std::pair<int64_t, int64_t>> ends;
      for (const auto &e : r.events) {
        if (e.second >= 0) ends.push_back(e);
      }
      EXPECT_EQ(ends, runs);
      EXPECT_EQ(r.events.size(), 2 * runs.size());  // a start event for each
    }
  }
}

TEST(Decider, OfflineAutoFindsTheSpeechAndAStreamAgrees) {
  // Offline (measured first) and stream (tracked) automatic settings both
  // find the spoken sentences: most blocks of speech are voice, the tail of
  // pink noise silent; past the first seconds the two agree.
  for (int rate : {8000, 16000, 48000}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    const std::vector<int16_t> s = spoken(rate);
    std::vector<std::vector<int>> blocks;
    for (bool offline : {true, false}) {
      const DeciderPtr d(velmora_vad_decider_new(rate));
      velmora_vad_decider_set_auto(d.get(), 1);
      if (offline) {
        // Measuring has to come before the first process call; once the stream has started it is
        // refused.
        ASSERT_EQ(velmora_vad_decider_measure(d.get(), s.data(), s.size()), 0);
      }
      const Decided r = run_blocks(d.get(), s, rate / 50, 3);
      VelmoraVadAutoLevels a;
      ASSERT_EQ(velmora_vad_decider_auto_levels(d.get(), &a), 0);
      EXPECT_TRUE(a.separated);
      EXPECT_GT(a.choices, 1);  // tracked, after the offline choice too
      // In 20 ms blocks: 75 blocks of lead-in and 100 of tail, matching the padding put around the
      // speech.
      const std::size_t lead = 50 * 3 / 2, tail = r.blocks.size() - 50 * 2;
      int speech_voice = 0, tail_voice = 0;
      for (std::size_t b = lead; b < tail; ++b) speech_voice += r.blocks[b];
      // Skips the first 25 blocks (0.5 s) of the tail, where a hangover may still hold voice after
      // the last word.
      for (std::size_t b = tail + 25; b < r.blocks.size(); ++b) tail_voice += r.blocks[b];
      // Well below all blocks, since the span includes the pauses between words and sentences.
      EXPECT_GT(speech_voice, static_cast<int>(tail - lead) * 6 / 10);
      EXPECT_LE(tail_voice, 5);
      blocks.push_back(r.blocks);
    }
    int same = 0, counted = 0;
    // Starts at 3 s, giving the stream time to settle. blocks[0] is the offline run and blocks[1]
    // the stream, in the order of the loop above.
    for (std::size_t b = 150; b < blocks[0].size(); ++b, ++counted) {
      same += blocks[0][b] == blocks[1][b];
    }
    EXPECT_GT(same, counted * 9 / 10);
  }
}

TEST(Decider, StreamFollowsABackgroundStepUpAndDown) {
  // Tone bursts every 2 s over white noise that steps 24 dB up (or down) at
  // 12 s; counted from 5 s after the step: the bursts are found, and the
  // noise between them is not called voice.
  const int rate = 16000;
  std::vector<tooltest::Span> bursts;
  for (double t = 1.0; t < 29.0; t += 2.0) bursts.push_back({t, t + 0.6});
  for (double step_db : {24.0, -24.0}) {
    SCOPED_TRACE("step " + std::to_string(step_db));
    std::vector<int16_t> s = tooltest::make_bursts(rate, 30.0, bursts, 8000, 4);
    std::mt19937 rng(9);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double low = 40, high = low * std::pow(10.0, 24.0 / 20);
    for (std::size_t i = 0; i < s.size(); ++i) {
      const bool after = static_cast<double>(i) >= 12.0 * rate;
      const double sd = (step_db > 0) == after ? high : low;
      s[i] =
          static_cast<int16_t>(std::lround(std::clamp(s[i] + sd * noise(rng), -32768.0, 32767.0)));
    }
    const DeciderPtr d(velmora_vad_decider_new(rate));
    velmora_vad_decider_set_auto(d.get(), 1);
    velmora_vad_decider_set_model(d.get(), 0);  // the level path's tracking (tones: no speech)
    ASSERT_EQ(velmora_vad_decider_set_hangover(d.get(), 0), 0);  // explicit: stays
    const Decided r = run_blocks(d.get(), s, rate / 50, 1);
    EXPECT_EQ(velmora_vad_hangover(velmora_vad_decider_detector(d.get())), 0);
    int64_t hit = 0, speech = 0, false_alarm = 0, silence = 0;
    for (std::size_t b = 50 * 17; b < r.blocks.size(); ++b) {
      const double t = static_cast<double>(b) / 50;
      bool in = false, near = false;
      for (const auto &x : bursts) {
        in = in || (t >= x.start + 0.05 && t < x.end - 0.05);
        near = near || (t >= x.start - 0.1 && t < x.end + 0.3);
      }
      if (in) {
        ++speech;
        hit += r.blocks[b];
      } else if (!near) {
        ++silence;
        false_alarm += r.blocks[b];
      }
    }
    EXPECT_GT(static_cast<double>(hit) / static_cast<double>(speech), 0.9);
    EXPECT_LT(static_cast<double>(false_alarm) / static_cast<double>(silence), 0.05);
  }
}

TEST(Decider, StreamStaysSilentThroughALongPause) {
  // The sentences, a pause of their noise longer than the levels tracked (the
  // tracked speech level sinks to the noise, so the choice wants a longer
  // hangover), then the sentences again: no voice in the pause from 1 s after
  // the speech to just before it starts again.
  for (int rate : {8000, 16000, 48000}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    const std::vector<int16_t> once = spoken(rate);
    const std::size_t tail = static_cast<std::size_t>(2 * rate);  // noise only
    std::vector<int16_t> s = once;
    // Three more copies of the 2 s tail make 8 s of noise, and the lead-in of the repeated
    // sentences adds another 1.5 s. Copying from once, not from s, keeps the iterators valid while
    // s grows.
    for (int k = 0; k < 3; ++k) s.insert(s.end(), once.end() - tail, once.end());
    const std::size_t again = s.size();
    s.insert(s.end(), once.begin(), once.end());
    const DeciderPtr d(velmora_vad_decider_new(rate));
    velmora_vad_decider_set_auto(d.get(), 1);
    const Decided r = run_blocks(d.get(), s, rate / 50, 5);
    // The block where the padding after the speech begins, plus 50 blocks (1 s) for the hangover
    // to run out.
    const std::size_t from = (once.size() - tail) / (rate / 50) + 50;
    // The repeat's lead-in is 75 blocks; stopping 5 blocks (0.1 s) short of its end keeps the
    // onset of speech out of the count.
    const std::size_t to = again / (rate / 50) + 50 * 3 / 2 - 5;
    int voice = 0;
    for (std::size_t b = from; b < to; ++b) voice += r.blocks[b];
    EXPECT_EQ(voice, 0) << "blocks " << from << " to " << to;
  }
}

// The segments of a run: the end events, each after its start event.
std::vector<std::pair<int64_t, int64_t>> segments_of(const Decided &r) {
  std::vector<std::pair<int64_t, int64_t>> out;
  int64_t open = -1;
  for (const auto &e : r.events) {
    if (e.second < 0) {
      EXPECT_EQ(open, -1) << "two start events";
      open = e.first;
    } else {
      EXPECT_EQ(open, e.first) << "an end without its start";
      out.push_back(e);
      open = -1;
    }
  }
  return out;
}

int voice_blocks(const Decided &r) {
  int n = 0;
  for (int b : r.blocks) n += b;
  return n;
}

TEST(Decider, ModesGoFromMostToLeastVoice) {
  // The spoken sentences in noise, with the automatic settings offline and on
  // a stream: each mode calls no more voice than the one below it, and mode 3
  // clearly less than mode 0. A mode adds to the caller's offsets.
  for (int rate : {8000, 16000}) {
    const std::vector<int16_t> s = spoken(rate);
    for (bool offline : {true, false}) {
      SCOPED_TRACE("rate " + std::to_string(rate) + (offline ? " offline" : " stream"));
      const auto run = [&](int mode, int att, double thr, double hang) {
        const DeciderPtr d(velmora_vad_decider_new(rate));
        velmora_vad_decider_set_auto(d.get(), 1);
        // The modes' margins move the level path; the speech model, which
        // they do not move, is off here.
        velmora_vad_decider_set_model(d.get(), 0);
        EXPECT_EQ(velmora_vad_decider_set_auto_offsets(d.get(), att, thr, hang), 0);
        EXPECT_EQ(velmora_vad_decider_set_mode(d.get(), mode), 0);
        if (offline) velmora_vad_decider_measure(d.get(), s.data(), s.size());
        return run_blocks(d.get(), s, rate / 50, 7).blocks;
      };
      std::vector<int> voice;
      for (int mode = VELMORA_VAD_MODE_MIN; mode <= VELMORA_VAD_MODE_MAX; ++mode) {
        int n = 0;
        for (int b : run(mode, 0, 0, 0)) n += b;
        if (!voice.empty()) {
          EXPECT_LE(n, voice.back()) << "mode " << mode;
        }
        voice.push_back(n);
      }
      EXPECT_LT(voice.back(), voice.front() * 9 / 10);
      VelmoraVadModeMargins m;
      ASSERT_EQ(velmora_vad_mode_margins(0, &m), 0);
      EXPECT_EQ(run(0, 2, 1.0, -10.0), run(VELMORA_VAD_MODE_NONE, 2 + m.attenuation_db,
                                           1.0 + m.threshold_db, -10.0 + m.hangover_ms));
    }
  }
}

TEST(Decider, MaxSpeechCutsLongSegmentsOnAnyCalls) {
  // The spoken sentences with silero-vad's usual rules: without a limit some
  // segment is longer than a second; with one none is, each part lies within
  // a segment of the uncut run, and the segments are the same whatever the
  // lengths of the calls (one call, random calls).
  const int rate = 16000;
  const std::vector<int16_t> s = spoken(rate);
  const auto run = [&](double max_speech_ms, uint32_t seed) {
    const DeciderPtr d(velmora_vad_decider_new(rate));
    velmora_vad_decider_set_auto(d.get(), 1);
    EXPECT_EQ(velmora_vad_decider_set_segment_rules(d.get(), 250, 100, 30), 0);
    EXPECT_EQ(velmora_vad_decider_set_max_speech(d.get(), max_speech_ms), 0);
    if (seed == 0) {
      Decided r;
      velmora_vad_decider_set_segment_callback(d.get(), on_event, &r);
      velmora_vad_decider_process(d.get(), s.data(), s.size());
      r.total = velmora_vad_decider_finish(d.get());
      return segments_of(r);
    }
    return segments_of(run_blocks(d.get(), s, rate / 50, seed));
  };
  const auto whole = run(0, 1);
  int64_t longest = 0;
  for (const auto &x : whole) longest = std::max(longest, x.second - x.first);
  ASSERT_GT(longest, rate);
  const auto cut = run(1000, 0);
  EXPECT_GT(cut.size(), whole.size());
  for (const auto &x : cut) {
    EXPECT_LE(x.second - x.first, rate);
    bool inside = false;
    for (const auto &w : whole) inside = inside || (x.first >= w.first && x.second <= w.second);
    EXPECT_TRUE(inside) << x.first << " " << x.second;
  }
  for (uint32_t seed : {2u, 3u}) EXPECT_EQ(run(1000, seed), cut) << "seed " << seed;
}

TEST(Decider, OneStreamKeepsItsChannels) {
  // The first samples fix mono or two channels until reset; the other kind
  // is refused and changes nothing.
  const std::vector<int16_t> s(800, 100);
  enum Call { kMeasure, kMeasureStereo, kProcess, kProcessStereo };
  const auto call = [&s](VelmoraVadDecider *d, Call c, size_t n) {
    switch (c) {
      case kMeasure:
        return velmora_vad_decider_measure(d, s.data(), n);
      case kMeasureStereo:
        return velmora_vad_decider_measure_stereo(d, s.data(), s.data(), n);
      case kProcess:
        return velmora_vad_decider_process(d, s.data(), n);
      case kProcessStereo:
        return velmora_vad_decider_process_stereo(d, s.data(), s.data(), n);
    }
    return 0;
  };
  struct Case {
    const char *name;
    Call first;
    size_t first_n;
    Call second;
    int expected;  // of the second call with samples
  };
  const std::vector<Case> cases = {
      {"stereo after mono", kProcess, 400, kProcessStereo, VELMORA_VAD_DECIDER_ECHANNELS},
      {"mono after stereo", kProcessStereo, 400, kProcess, VELMORA_VAD_DECIDER_ECHANNELS},
      {"stereo after a mono measurement", kMeasure, 400, kProcessStereo,
       VELMORA_VAD_DECIDER_ECHANNELS},
      {"mono measurement after stereo", kMeasureStereo, 400, kMeasure,
       VELMORA_VAD_DECIDER_ECHANNELS},
      {"mono after mono", kProcess, 400, kProcess, 1},
      {"stereo after a stereo measurement", kMeasureStereo, 400, kProcessStereo, 1},
      {"stereo after an empty mono call", kProcess, 0, kProcessStereo, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DeciderPtr d(velmora_vad_decider_new(8000));
    ASSERT_GE(call(d.get(), c.first, c.first_n), 0);
    const int64_t position = velmora_vad_decider_position(d.get());
    EXPECT_EQ(call(d.get(), c.second, 400), c.expected);
    if (c.expected < 0) {
      EXPECT_EQ(velmora_vad_decider_position(d.get()), position);
      // Either kind, without samples, still answers; reset frees the choice.
      EXPECT_GE(call(d.get(), c.second == kMeasure ? kMeasure : kProcess, 0), 0);
      EXPECT_EQ(velmora_vad_decider_reset(d.get()), 0);
      EXPECT_GE(call(d.get(), c.second, 400), 0);
    }
  }
}

TEST(Decider, ExplicitSettingsWinOverTheAutomaticChoiceZeroIncluded) {
  // Each setting the automatic choice makes, set explicitly (0 where 0 is
  // valid), stays as set, offline and on a stream, whatever the mode and the
  // offsets say. Segment rules of 0 give the runs of voice blocks as they are,
  // where the automatic choice bridges silences.
  const int rate = 16000;
  const int block = rate / 50;
  const std::vector<int16_t> s = spoken(rate);
  struct Case {
    const char *name;
    std::vector<std::string> options;  // the option table's rows it sets
    std::function<int(VelmoraVadDecider *)> set;
    std::function<void(VelmoraVadDecider *, const Decided &)> check;
  };
  const auto runs_of = [&](const Decided &r) {
    std::vector<std::pair<int64_t, int64_t>> runs;
    for (std::size_t b = 0; b < r.blocks.size(); ++b) {
      if (!r.blocks[b]) continue;
      const int64_t start = static_cast<int64_t>(b) * block;
      const int64_t end = std::min<int64_t>(start + block, r.total);
      if (!runs.empty() && runs.back().second == start) {
        runs.back().second = end;
      } else {
        runs.push_back({start, end});
      }
    }
    return runs;
  };
  const std::vector<Case> cases = {
      {"hangover 0",
       {"hangover_frames"},
       [](VelmoraVadDecider *d) { return velmora_vad_decider_set_hangover(d, 0); },
       [](VelmoraVadDecider *d, const Decided &) {
         EXPECT_EQ(velmora_vad_hangover(velmora_vad_decider_detector(d)), 0);
       }},
      {"threshold 0",
       {"threshold_db"},
       [](VelmoraVadDecider *d) { return velmora_vad_decider_set_threshold(d, 0); },
       [](VelmoraVadDecider *d, const Decided &) {
         EXPECT_EQ(velmora_vad_threshold(velmora_vad_decider_detector(d)), 0.0);
       }},
      {"attenuation 0 (the bypass)",
       {"attenuation_db"},
       [](VelmoraVadDecider *d) { return velmora_vad_decider_set_attenuation(d, 0); },
       [](VelmoraVadDecider *d, const Decided &r) {
         EXPECT_EQ(velmora_vad_attenuation(velmora_vad_decider_detector(d)), 0);
         EXPECT_EQ(voice_blocks(r), static_cast<int>(r.blocks.size()));
       }},
      {"segment rules 0",
       {"min_speech_ms", "min_silence_ms", "pad_ms"},
       [](VelmoraVadDecider *d) { return velmora_vad_decider_set_segment_rules(d, 0, 0, 0); },
       [&](VelmoraVadDecider *, const Decided &r) { EXPECT_EQ(segments_of(r), runs_of(r)); }},
      {"min silence 0 beside other rules",
       {"min_silence_ms"},
       [](VelmoraVadDecider *d) { return velmora_vad_decider_set_segment_rules(d, 250, 0, 30); },
       [&](VelmoraVadDecider *, const Decided &r) {
         std::vector<vtool::SampleSpan> runs;
         for (const auto &x : runs_of(r)) runs.push_back({x.first, x.second});
         std::vector<std::pair<int64_t, int64_t>> expected;
         for (const auto &x : tooltest::postprocess_segments(runs, r.total, rate, {0, 250, 30})) {
           expected.push_back({x.start, x.end});
         }
         EXPECT_EQ(segments_of(r), expected);
       }},
  };
  // Every setting the table says the choice makes is among the cases.
  for (size_t i = 0; velmora_vad_option_at(i) != nullptr; ++i) {
    const VelmoraVadOption *o = velmora_vad_option_at(i);
    if (!o->auto_chosen) continue;
    bool covered = false;
    for (const Case &c : cases) {
      for (const std::string &name : c.options) covered = covered || name == o->name;
    }
    EXPECT_TRUE(covered) << o->name;
  }
  for (bool offline : {true, false}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (offline ? ", offline" : ", stream"));
      const DeciderPtr d(velmora_vad_decider_new(rate));
      velmora_vad_decider_set_auto(d.get(), 1);
      velmora_vad_decider_set_mode(d.get(), 0);
      velmora_vad_decider_set_auto_offsets(d.get(), 3, 2.0, 50.0);
      ASSERT_EQ(c.set(d.get()), 0);
      if (offline) velmora_vad_decider_measure(d.get(), s.data(), s.size());
      const Decided r = run_blocks(d.get(), s, block, 4);
      c.check(d.get(), r);
    }
  }
  // Without them the choice bridges silences: the check above can fail.
  const DeciderPtr d(velmora_vad_decider_new(rate));
  velmora_vad_decider_set_auto(d.get(), 1);
  const Decided r = run_blocks(d.get(), s, block, 4);
  EXPECT_LT(segments_of(r).size(), runs_of(r).size());
}

// Bad input and misuse, each with its defined answer.
TEST(Decider, BadInputHasDefinedAnswers) {
  const int rate = 16000;
  const std::vector<int16_t> zeros(rate * 2, 0);
  std::vector<int16_t> clipped(rate * 2), dc(rate * 2, 12000);
  for (std::size_t i = 0; i < clipped.size(); ++i) clipped[i] = (i / 8) % 2 ? 32767 : -32768;
  const std::vector<int16_t> short_input(100, 500);
  struct Case {
    const char *name;
    const std::vector<int16_t> *samples;  // measured (offline) then processed
    bool offline;
    int64_t frames_measured;  // -1: some
    int separated;
  };
  const std::vector<Case> cases = {
      {"empty, offline", nullptr, true, 0, 0},
      {"empty, stream", nullptr, false, 0, 0},
      {"shorter than one frame, offline", &short_input, true, 0, 0},
      {"shorter than one frame, stream", &short_input, false, 0, 0},
      {"all zero", &zeros, true, -1, 0},
      {"full-scale clipping", &clipped, true, -1, 0},
      {"DC", &dc, true, -1, 0},
      {"DC, stream", &dc, false, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DeciderPtr d(velmora_vad_decider_new(rate));
    velmora_vad_decider_set_auto(d.get(), 1);
    const std::size_t n = c.samples ? c.samples->size() : 0;
    const int16_t *pcm = c.samples ? c.samples->data() : nullptr;
    if (c.offline) {
      ASSERT_EQ(velmora_vad_decider_measure(d.get(), pcm, n), 0);
    }
    const int decision = velmora_vad_decider_process(d.get(), pcm, n);
    EXPECT_TRUE(decision == 0 || decision == 1);
    EXPECT_EQ(velmora_vad_decider_finish(d.get()), static_cast<int64_t>(n));
    VelmoraVadAutoLevels a;
    ASSERT_EQ(velmora_vad_decider_auto_levels(d.get(), &a), 0);
    const VelmoraVad *vad = velmora_vad_decider_detector(d.get());
    if (c.frames_measured == 0) {
      // Nothing measured: no level reported, the detector's defaults kept.
      EXPECT_EQ(a.frames, 0);
      EXPECT_TRUE(std::isnan(a.noise_db) && std::isnan(a.speech_db));
      EXPECT_EQ(a.choices, 0);
      EXPECT_EQ(velmora_vad_attenuation(vad), 36);
      EXPECT_EQ(velmora_vad_hangover(vad), 45);
    } else {
      EXPECT_GT(a.frames, 0);
      EXPECT_GE(a.noise_db, -200.0);
      EXPECT_LE(a.speech_db, 20.0);
      EXPECT_EQ(a.separated, c.separated);
      EXPECT_GE(velmora_vad_attenuation(vad), 1);
      EXPECT_LE(velmora_vad_attenuation(vad), 96);
    }
    // After finish: every stream call is refused until reset.
    EXPECT_EQ(velmora_vad_decider_finish(d.get()), VELMORA_VAD_DECIDER_EFINISHED);
    EXPECT_EQ(velmora_vad_decider_process(d.get(), zeros.data(), 10),
              VELMORA_VAD_DECIDER_EFINISHED);
    EXPECT_EQ(velmora_vad_decider_measure(d.get(), zeros.data(), 10),
              VELMORA_VAD_DECIDER_EFINISHED);
    EXPECT_EQ(velmora_vad_decider_set_hangover(d.get(), 3), VELMORA_VAD_DECIDER_EFINISHED);
    EXPECT_EQ(velmora_vad_decider_reset(d.get()), 0);
    // The warm-up: its voice removed by the automatic settings, unless kept
    // explicitly (and the speech model, which gives no voice before its
    // first frame, off).
    EXPECT_EQ(velmora_vad_decider_process(d.get(), zeros.data(), 10), 0);
    EXPECT_EQ(velmora_vad_decider_reset(d.get()), 0);
    EXPECT_EQ(velmora_vad_decider_set_warmup_removal(d.get(), 0), 0);
    EXPECT_EQ(velmora_vad_decider_set_model(d.get(), 0), 0);
    EXPECT_EQ(velmora_vad_decider_process(d.get(), zeros.data(), 10), 1);
  }
  // Settings of the stream's start, once it has started; a rate change
  // before it; invalid values; null arguments.
  const DeciderPtr d(velmora_vad_decider_new(rate));
  EXPECT_EQ(velmora_vad_decider_set_rate(d.get(), 12345), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_set_rate(d.get(), 8000), 0);
  EXPECT_EQ(velmora_vad_decider_block_samples(d.get()), 160);
  EXPECT_EQ(velmora_vad_decider_set_segment_rules(d.get(), -1, 0, 0), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_set_segment_rules(d.get(), NAN, 0, 0), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_set_auto_offsets(d.get(), 0, INFINITY, 0),
            VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_set_hangover(d.get(), 999), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_process(d.get(), nullptr, 5), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_process(d.get(), zeros.data(), 300), 1);
  EXPECT_EQ(velmora_vad_decider_set_rate(d.get(), 16000), VELMORA_VAD_DECIDER_ESTARTED);
  EXPECT_EQ(velmora_vad_decider_set_block_samples(d.get(), 10), VELMORA_VAD_DECIDER_ESTARTED);
  EXPECT_EQ(velmora_vad_decider_measure(d.get(), zeros.data(), 10), VELMORA_VAD_DECIDER_ESTARTED);
  EXPECT_EQ(velmora_vad_decider_position(d.get()), 300);
  EXPECT_EQ(velmora_vad_decider_process(nullptr, zeros.data(), 1), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_finish(nullptr), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_init(nullptr, 1 << 20, rate), nullptr);
  std::vector<double> small(velmora_vad_decider_size() / sizeof(double) - 1);
  EXPECT_EQ(velmora_vad_decider_init(small.data(), small.size() * sizeof(double), rate), nullptr);
  EXPECT_EQ(velmora_vad_decider_new(44000), nullptr);
}

// A callback calling back into its own decider is refused.
TEST(Decider, CallbacksCannotChangeTheirDecider) {
  const DeciderPtr d(velmora_vad_decider_new(8000));
  // Carries the decider into the callback and the setter's answer back out. result starts at 0,
  // the code for success, so the test also fails if the callback is not called.
  struct Ctx {
    VelmoraVadDecider *d;
    int result = 0;
  } ctx{d.get()};
  velmora_vad_decider_set_frame_callback(
      d.get(),
      [](void *c, const VelmoraVadFrame *) {
        auto *x = static_cast<Ctx *>(c);
        x->result = velmora_vad_decider_set_hangover(x->d, 1);
      },
      &ctx);
  // Half a second at 8000, long enough for complete frames and so for the callback to run.
  const std::vector<int16_t> s(4000, 0);
  velmora_vad_decider_process(d.get(), s.data(), s.size());
  EXPECT_EQ(ctx.result, VELMORA_VAD_DECIDER_EBUSY);
  // The default of 45 is still in force, so the refused call changed nothing.
  EXPECT_EQ(velmora_vad_hangover(velmora_vad_decider_detector(d.get())), 45);
}

}  // namespace
