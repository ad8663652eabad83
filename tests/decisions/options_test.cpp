// The option table (velmora/options.h) against the library it describes:
// each row's limits are the ones the decider's setters accept, its defaults
// the library's; the number and range texts; every error code's text; the
// presets' order.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "library_handles.h"
#include "velmora/decisions.h"
#include "velmora/options.h"

namespace {

using vtool::DeciderPtr;

// Uses the two-call pattern: a null buffer of size 0 yields the length, then the same function
// writes into a buffer of exactly that length plus the terminator. Both calls must report the same
// length, which leaves the terminator out. tool selects the narrower or wider limits of the
// command-line side over the library's own.
std::string range_of(const VelmoraVadOption *o, bool tool = false) {
  const size_t n = tool ? velmora_vad_option_tool_range_text(o, nullptr, 0)
                        : velmora_vad_option_range_text(o, nullptr, 0);
  std::string s(n + 1, '?');
  EXPECT_EQ(tool ? velmora_vad_option_tool_range_text(o, s.data(), s.size())
                 : velmora_vad_option_range_text(o, s.data(), s.size()),
            n);
  // Drops the terminator the call wrote, so the result compares equal to a plain literal.
  s.resize(n);
  return s;
}

TEST(Options, RowsByNameAndIndex) {
  // The rows every front end reads, in order.
  const std::vector<std::string> names = {"rate_hz",
                                          "block_ms",
                                          "attenuation_db",
                                          "threshold_db",
                                          "hangover_frames",
                                          "attenuation_offset_db",
                                          "threshold_offset_db",
                                          "hangover_offset_ms",
                                          "mode",
                                          "min_speech_ms",
                                          "min_silence_ms",
                                          "pad_ms",
                                          "max_speech_ms",
                                          "auto"};
  // Declared outside the loop because its final value, the number of rows, is checked afterwards.
  size_t i = 0;
  for (; velmora_vad_option_at(i) != nullptr; ++i) {
    const VelmoraVadOption *o = velmora_vad_option_at(i);
    SCOPED_TRACE(o->name);
    // Rows beyond the list skip only the name check, so a row appended at the end passes here
    // while one inserted in the middle fails.
    if (i < names.size()) {
      EXPECT_EQ(o->name, names[i]);
    }
    // Compares pointers: the lookup must return the table's own row. Two rows sharing a name would
    // fail for at least one of them.
    EXPECT_EQ(velmora_vad_option(o->name), o);
    EXPECT_LE(o->min, o->max);
    EXPECT_LE(o->tool_min, o->tool_max);
    // A note is present exactly when the tool's limits differ from the library's, as for rate_hz
    // with 8000 to 48000 against 1000 to 384000.
    EXPECT_EQ(o->tool_note != nullptr, o->tool_min != o->min || o->tool_max != o->max);
    // NaN needs its own test because every ordered comparison with it is false, so the range check
    // alone would reject it.
    EXPECT_TRUE(std::isnan(o->default_value) ||
                (o->default_value >= o->min && o->default_value <= o->max));
    if (o->integer) {
      EXPECT_EQ(o->min, std::floor(o->min));
      EXPECT_EQ(o->max, std::floor(o->max));
    }
    const std::string summary = o->summary;
    EXPECT_FALSE(summary.empty());
    EXPECT_EQ(summary.find('\n'), std::string::npos);
  }
  EXPECT_GE(i, names.size());
  EXPECT_EQ(velmora_vad_option_at(i), nullptr);
  // The match is exact: a prefix, another case, a trailing space or an extra character finds
  // nothing.
  for (const char *unknown : {"", "rate", "Rate_hz", "rate_hz ", "auto_"}) {
    EXPECT_EQ(velmora_vad_option(unknown), nullptr) << unknown;
  }
  EXPECT_EQ(velmora_vad_option(nullptr), nullptr);
}

TEST(Options, LimitsAreTheLibrarys) {
  // Each row's limits are accepted by the decider and the values just past
  // them refused; its default is the library's where the library has one.
  const int rate = 16000;
  using Set = std::function<int(VelmoraVadDecider *, double)>;
  // step is 1 where the setter takes an int, since the cast truncates toward zero. With 0.5, the
  // hangover limit of 998 would become 998.5, reach the setter as 998 and be accepted, so the
  // refusal check would fail.
  struct Case {
    const char *name;
    double step;  // past the limits by this
    Set set;
  };
  // The three segment rules share one setter, so this builds a setter that varies the argument at
  // index which and holds the other two at 0. A refusal then comes from the value under test.
  const auto rules = [](int which) {
    return [which](VelmoraVadDecider *d, double v) {
      double r[3] = {0, 0, 0};
      r[which] = v;
      return velmora_vad_decider_set_segment_rules(d, r[0], r[1], r[2]);
    };
  };
  const std::vector<Case> cases = {
      {"attenuation_db", 1,
       [](VelmoraVadDecider *d, double v) {
         return velmora_vad_decider_set_attenuation(d, static_cast<int>(v));
       }},
      {"threshold_db", 0.5, velmora_vad_decider_set_threshold},
      {"hangover_frames", 1,
       [](VelmoraVadDecider *d, double v) {
         return velmora_vad_decider_set_hangover(d, static_cast<int>(v));
       }},
      {"attenuation_offset_db", 1,
       [](VelmoraVadDecider *d, double v) {
         // The other two offsets stay at 0, so only this one can be out of range.
         return velmora_vad_decider_set_auto_offsets(d, static_cast<int>(v), 0, 0);
       }},
      {"threshold_offset_db", 0.5,
       [](VelmoraVadDecider *d, double v) {
         return velmora_vad_decider_set_auto_offsets(d, 0, v, 0);
       }},
      {"hangover_offset_ms", 0.5,
       [](VelmoraVadDecider *d, double v) {
         return velmora_vad_decider_set_auto_offsets(d, 0, 0, v);
       }},
      {"mode", 1,
       [](VelmoraVadDecider *d, double v) {
         return velmora_vad_decider_set_mode(d, static_cast<int>(v));
       }},
      {"min_speech_ms", 0.5, rules(0)},
      {"min_silence_ms", 0.5, rules(1)},
      {"pad_ms", 0.5, rules(2)},
      {"max_speech_ms", 0.5, velmora_vad_decider_set_max_speech},
      {"auto", 1,
       [](VelmoraVadDecider *d, double v) {
         return velmora_vad_decider_set_auto(d, static_cast<int>(v));
       }},
  };
  // No samples are processed, so the setters are tried on a decider whose stream has not started.
  // For attenuation_db the four values are -96, 200, -97 and 201.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const VelmoraVadOption *o = velmora_vad_option(c.name);
    ASSERT_NE(o, nullptr);
    const DeciderPtr d(velmora_vad_decider_new(rate));
    EXPECT_EQ(c.set(d.get(), o->min), 0);
    EXPECT_EQ(c.set(d.get(), o->max), 0);
    EXPECT_EQ(c.set(d.get(), o->min - c.step), VELMORA_VAD_DECIDER_EINVAL);
    EXPECT_EQ(c.set(d.get(), o->max + c.step), VELMORA_VAD_DECIDER_EINVAL);
    // Integer rows are left out because their setters cast to int, and converting NaN to int is
    // undefined behaviour.
    if (!o->integer) {
      EXPECT_EQ(c.set(d.get(), NAN), VELMORA_VAD_DECIDER_EINVAL);
    }
  }
  // Rates and blocks: the nine rates, blocks of one sample at the lowest to
  // the longest block at the highest.
  const VelmoraVadOption *r = velmora_vad_option("rate_hz");
  EXPECT_EQ(r->min, velmora_vad_supported_rate(0));
  EXPECT_EQ(r->max, velmora_vad_supported_rate(8));
  EXPECT_EQ(velmora_vad_supported_rate(9), 0);
  const VelmoraVadOption *b = velmora_vad_option("block_ms");
  // At the lowest rate, 0.125 ms * 8000 / 1000 is exactly 1 sample.
  EXPECT_EQ(std::floor(b->min * r->min / 1000), 1);
  // At the highest rate, 341.3125 ms * 48000 / 1000 is 16383 samples. Both limits are exact in
  // binary, so the floor loses nothing.
  EXPECT_EQ(std::floor(b->max * r->max / 1000), VELMORA_VAD_BLOCK_MAX_SAMPLES);
  EXPECT_EQ(b->default_value, VELMORA_VAD_DEFAULT_BLOCK_MS);
  const DeciderPtr d(velmora_vad_decider_new(static_cast<int>(r->default_value)));
  ASSERT_TRUE(d);
  EXPECT_EQ(velmora_vad_decider_block_samples(d.get()),
            static_cast<int>(r->default_value * b->default_value / 1000));
  // The library's own defaults.
  const VelmoraVad *vad = velmora_vad_decider_detector(d.get());
  // No setter has been called on d, so its detector still holds the values it was created with.
  EXPECT_EQ(velmora_vad_option("attenuation_db")->default_value, velmora_vad_attenuation(vad));
  EXPECT_EQ(velmora_vad_option("hangover_frames")->default_value, velmora_vad_hangover(vad));
  EXPECT_EQ(VELMORA_VAD_WARMUP_FRAMES, velmora_vad_warmup_frames());
}

TEST(Options, NumberAndRangeTexts) {
  struct Number {
    double value;
    const char *text;
  };
  const std::vector<Number> numbers = {
      {0, "0"},
      {-0.0, "0"},
      {3600000, "3600000"},
      {0.125, "0.125"},
      {341.3125, "341.3125"},
      {-1000, "-1000"},
      {-2.5, "-2.5"},
      {10.1, "10.1"},
      {1e-7, "0"},
      {-4e-7, "0"},
      {5e-7, "0.000001"},
      {2147483647, "2147483647"},
      {1.5e20, "150000000000000000000"},
      {NAN, "nan"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
  };
  // Texts use plain decimals, at most six places, without trailing zeros or an exponent. A value
  // that rounds to zero loses its sign, so -4e-7 gives 0, while 5e-7 rounds up to 0.000001.
  for (const Number &n : numbers) {
    char buf[64];
    EXPECT_EQ(velmora_vad_number_text(n.value, buf, sizeof buf), std::string(n.text).size());
    EXPECT_STREQ(buf, n.text) << n.value;
  }
  // Cut to fit as snprintf cuts, still terminated; the whole length counted.
  char small[4] = {'x', 'x', 'x', 'x'};
  // Three characters and the terminator fit, yet the result is the full 7, so a caller detects a
  // cut by a result not below the buffer size.
  EXPECT_EQ(velmora_vad_number_text(3600000, small, sizeof small), 7u);
  EXPECT_STREQ(small, "360");
  // A size of 1 has room for the terminator alone.
  EXPECT_EQ(velmora_vad_number_text(3600000, small, 1), 7u);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(velmora_vad_number_text(3600000, nullptr, 0), 7u);

  struct Range {
    const char *name;
    const char *library, *tool;
  };
  const std::vector<Range> ranges = {
      {"rate_hz", "8000 to 48000 Hz", "1000 to 384000 Hz"},
      {"block_ms", "0.125 to 341.3125 ms", "0.125 to 341.3125 ms"},
      {"attenuation_db", "-96 to 200 dB", "0 to 96 dB"},
      {"threshold_db", "-1000 to 1000 dB", "-100 to 100 dB"},
      {"hangover_frames", "0 to 998 frames", "0 to 998 frames"},
      {"mode", "-1 to 3", "-1 to 3"},
      {"min_silence_ms", "0 to 3600000 ms", "0 to 3600000 ms"},
      {"max_speech_ms", "0 to 3600000 ms", "0 to 3600000 ms"},
  };
  for (const Range &r : ranges) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(range_of(velmora_vad_option(r.name)), r.library);
    EXPECT_EQ(range_of(velmora_vad_option(r.name), true), r.tool);
  }
  // A null option has a text of length 0, so the buffer here is a single byte for the terminator.
  EXPECT_EQ(range_of(nullptr), "");
}

TEST(Options, EveryErrorCodeHasItsText) {
  const std::vector<int> codes = {VELMORA_VAD_DECIDER_EINVAL, VELMORA_VAD_DECIDER_EFINISHED,
                                  VELMORA_VAD_DECIDER_ESTARTED, VELMORA_VAD_DECIDER_EBUSY,
                                  VELMORA_VAD_DECIDER_ECHANNELS};
  // A set drops repeats, so its size equals the number of codes only if no two share a text.
  std::set<std::string> texts;
  for (int code : codes) {
    const std::string text = velmora_vad_strerror(code);
    EXPECT_NE(text, "unknown error") << code;
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), codes.size());  // each its own
  // vad.h's invalid argument is the decider's.
  const std::vector<int16_t> none;
  EXPECT_STREQ(velmora_vad_strerror(velmora_vad_process(nullptr, none.data(), 0)),
               velmora_vad_strerror(VELMORA_VAD_DECIDER_EINVAL));
  EXPECT_STREQ(velmora_vad_strerror(0), "no error");
  // INT_MIN is the awkward one: negating it to index a table would overflow.
  for (int other : {1, -6, -100, INT_MIN, INT_MAX}) {
    EXPECT_STREQ(velmora_vad_strerror(other), "unknown error") << other;
  }
}

TEST(Options, ModesGoFromLeastToMostAggressive) {
  VelmoraVadModeMargins m;
  EXPECT_EQ(velmora_vad_mode_margins(VELMORA_VAD_MODE_NONE, &m), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_mode_margins(VELMORA_VAD_MODE_MAX + 1, &m), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_mode_margins(0, nullptr), VELMORA_VAD_DECIDER_EINVAL);
  // These zeros are never compared, because the lowest mode skips the comparison and is then
  // stored here.
  VelmoraVadModeMargins before{};
  for (int mode = VELMORA_VAD_MODE_MIN; mode <= VELMORA_VAD_MODE_MAX; ++mode) {
    ASSERT_EQ(velmora_vad_mode_margins(mode, &m), 0);
    if (mode > VELMORA_VAD_MODE_MIN) {
      // Neighbouring modes may share an attenuation, but the threshold must strictly rise and the
      // hangover strictly shrink, so no two modes are the same.
      EXPECT_GE(m.attenuation_db, before.attenuation_db);
      EXPECT_GT(m.threshold_db, before.threshold_db);
      EXPECT_LT(m.hangover_ms, before.hangover_ms);
    }
    before = m;
  }
}

}  // namespace
