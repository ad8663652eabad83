// The segments' audio: voiced, unvoiced and one file per segment, written
// while post-processed segments settle, read back and compared with the
// samples the final segments cover.
#include "output/segment_audio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <random>

#include "cli/tool_error.h"
#include "segmenter_support.h"
#include "tool_test_support.h"

namespace vtool {
namespace {

// Returns the file's samples interleaved, as 16-bit values. If the file cannot be opened the
// result is empty and *channels keeps the caller's value, so an empty result alone does not tell a
// missing file from one without samples.
std::vector<int16_t> read_wav(const std::string &path, int *channels) {
  SF_INFO info{};
  SNDFILE *sf = sf_open(path.c_str(), SFM_READ, &info);
  if (sf == nullptr) return {};
  // libsndfile counts frames, one sample per channel: 100 stereo frames need 200 values.
  std::vector<int16_t> s(static_cast<std::size_t>(info.frames * info.channels));
  sf_read_short(sf, s.data(), static_cast<sf_count_t>(s.size()));
  sf_close(sf);
  *channels = info.channels;
  return s;
}

TEST(SegmentAudio, VoicedUnvoicedAndSplitMatchTheSegments) {
  // Seeded once, outside the loops, so the combinations draw different decisions from one sequence
  // that is the same in every run.
  std::mt19937 rng(3);
  for (int channels : {1, 2}) {
    for (const tooltest::SegmentRules opts :
         {tooltest::SegmentRules{}, tooltest::SegmentRules{40, 30, 10}}) {
      SCOPED_TRACE(std::to_string(channels) + " channels, pad " + std::to_string(opts.pad_ms));
      tooltest::TempDir dir;
      const int rate = 8000, block = 160;
      std::vector<int16_t> left, right;
      std::vector<int> decisions;
      for (int b = 0; b < 400; ++b) decisions.push_back(rng() % 5 < 2);
      // The signal stops 77 samples short of 400 blocks: 63923 samples, with 83 in the last block,
      // so a partial final block is covered too.
      for (int i = 0; i < 400 * block - 77; ++i) {
        // A ramp, negated on the right, makes shifted or swapped samples show up; the modulus
        // keeps both values within int16_t.
        left.push_back(static_cast<int16_t>(i % 30000));
        right.push_back(static_cast<int16_t>(-(i % 30000)));
      }
      const auto total = static_cast<int64_t>(left.size());
      SegmentAudioWriter w({dir.path("voiced.wav"), dir.path("unvoiced.wav"), dir.dir(), "seg"},
                           rate, channels);
      std::vector<SampleSpan> segs;
      // Each reported segment goes both to the list that the expected audio is built from and to
      // the writer under test.
      tooltest::Segments p(rate, opts, [&](const SampleSpan &s) {
        segs.push_back(s);
        w.segment(s);
      });
      for (int64_t start = 0; start < total; start += block) {
        const int64_t end = std::min(total, start + block);
        // The block's samples go in before its decision, so the writer has already been given the
        // audio of a segment that push or advance reports through the callback.
        w.samples(left.data() + start, right.data() + start, static_cast<std::size_t>(end - start));
        if (decisions[static_cast<std::size_t>(start / block)]) {
          p.push({start, end});
        } else {
          p.advance(end);
        }
        w.settle(p.settled(), p.in_progress_start());
      }
      // p finishes first, because a segment it reports here still has to reach w before
      // w.finish().
      p.finish(total);
      w.finish();
      ASSERT_FALSE(segs.empty());
      EXPECT_EQ(w.segments_written(), static_cast<int64_t>(segs.size()));
      std::vector<int16_t> voiced, unvoiced;
      // Marks the samples that some segment covers. Spans are half-open, so the sample at end
      // stays unmarked unless another segment covers it.
      std::vector<bool> in(static_cast<std::size_t>(total), false);
      for (const SampleSpan &s : segs) {
        for (int64_t i = s.start; i < s.end; ++i) in[static_cast<std::size_t>(i)] = true;
      }
      for (int64_t i = 0; i < total; ++i) {
        auto &dst = in[static_cast<std::size_t>(i)] ? voiced : unvoiced;
        dst.push_back(left[static_cast<std::size_t>(i)]);
        if (channels == 2) dst.push_back(right[static_cast<std::size_t>(i)]);
      }
      int ch = 0;
      EXPECT_EQ(read_wav(dir.path("voiced.wav"), &ch), voiced);
      EXPECT_EQ(ch, channels);
      EXPECT_EQ(read_wav(dir.path("unvoiced.wav"), &ch), unvoiced);
      for (std::size_t k = 0; k < segs.size(); ++k) {
        std::vector<int16_t> expect;
        for (int64_t i = segs[k].start; i < segs[k].end; ++i) {
          expect.push_back(left[static_cast<std::size_t>(i)]);
          if (channels == 2) expect.push_back(right[static_cast<std::size_t>(i)]);
        }
        // Split files are numbered from 1: segs[0] is compared with file number 1.
        EXPECT_EQ(read_wav(split_path(dir.dir(), "seg", static_cast<int64_t>(k) + 1), &ch), expect)
            << "segment " << k + 1;
      }
    }
  }
}

// A stereo input on the handle's path is decided on its mix, and its audio
// outputs keep both channels: mixed, they are the outputs of the mix.
TEST(SegmentAudio, StereoInputKeepsItsChannels) {
  tooltest::TempDir dir;
  const int rate = 16000;
  const std::vector<int16_t> left =
      tooltest::make_bursts(rate, 4.0, {{0.8, 1.6}, {2.4, 3.2}}, 6000, 3);
  // The right burst lies inside the left channel's first one, and the left's second burst has no
  // counterpart, so the channels differ.
  const std::vector<int16_t> right = tooltest::make_bursts(rate, 4.0, {{0.9, 1.5}}, 4000, 4);
  std::vector<int16_t> mix(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    // The sum is taken in int, so two full-scale samples do not overflow. The shift rounds down:
    // -3 and 0 give -2, where dividing by 2 would give -1. The mix of the output files below must
    // round the same way.
    mix[i] = static_cast<int16_t>((left[i] + right[i]) >> 1);
  }
  const std::string stereo = dir.path("stereo.wav"), mono = dir.path("mono.wav");
  tooltest::write_bytes(stereo, tooltest::wav_bytes(tooltest::interleave({left, right}), rate, 2));
  tooltest::write_bytes(mono, tooltest::wav_bytes(mix, rate, 1));
  // Returns the segment rows; the audio files stay in dir under the tag, for the comparison
  // further down.
  const auto run = [&](const std::string &in, const std::string &tag) {
    const tooltest::ToolOutput r = tooltest::run_tool(
        {"--hangover", "4", "--voiced-out", dir.path(tag + "-v.wav"), "--unvoiced-out",
         dir.path(tag + "-u.wav"), "--format", "csv", in});
    EXPECT_EQ(r.status, 0) << r.err;
    return tooltest::parse_csv_rows(r.out);
  };
  const auto segs_stereo = run(stereo, "s"), segs_mono = run(mono, "m");
  ASSERT_EQ(segs_stereo.size(), segs_mono.size());
  for (std::size_t k = 0; k < segs_stereo.size(); ++k) {
    EXPECT_EQ(std::vector<std::string>(segs_stereo[k].begin() + 1, segs_stereo[k].end()),
              std::vector<std::string>(segs_mono[k].begin() + 1, segs_mono[k].end()));
  }
  for (const std::string side : {"v", "u"}) {
    int ch = 0;
    const std::vector<int16_t> both = read_wav(dir.path("s-" + side + ".wav"), &ch);
    EXPECT_EQ(ch, 2);
    std::vector<int16_t> mixed;
    for (std::size_t i = 0; i + 1 < both.size(); i += 2) {
      mixed.push_back(static_cast<int16_t>((both[i] + both[i + 1]) >> 1));
    }
    EXPECT_EQ(mixed, read_wav(dir.path("m-" + side + ".wav"), &ch)) << side;
    // Without this check, two empty results would count as a match.
    EXPECT_FALSE(mixed.empty()) << side;
  }
}

TEST(SegmentAudio, UncreatableFileNamed) {
  try {
    SegmentAudioWriter w({"/nonexistent-dir/v.wav", "", "", ""}, 8000, 1);
    ADD_FAILURE() << "no error";
  } catch (const InputError &e) {
    // rfind from position 0 is a starts-with test; whatever reason follows the parenthesis is not
    // compared.
    EXPECT_EQ(std::string(e.what()).rfind("/nonexistent-dir/v.wav: cannot create (", 0), 0u)
        << e.what();
  }
}

}  // namespace
}  // namespace vtool
