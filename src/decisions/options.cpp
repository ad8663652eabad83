// The option table (velmora/options.h): every front-end setting's unit,
// range and default, the one number formatter of the range messages, and
// the text of every error code.
#include <float.h>

#include "engine_state.h"
#include "model.h"
#include "rounding.h"
#include "velmora/decisions.h"

namespace velmora {
namespace {

// These tie the public constants to the values they must agree with, so that changing one side
// alone stops the build.
static_assert(VELMORA_VAD_WARMUP_FRAMES == kLoadState.warmup_last + 1);
static_assert(VELMORA_VAD_TOOL_ATTENUATION_MAX_DB == VELMORA_VAD_AUTO_ATTENUATION_MAX_DB);

// The first and last rows are taken as the extremes, so kRateRows has to stay sorted by rate.
constexpr double kLowestRate = kRateRows[0].rate_hz;
constexpr double kHighestRate = kRateRows[kRateCount - 1].rate_hz;

// A row whose range the tool takes as it is, not chosen by the automatic
// settings.
constexpr VelmoraVadOption row(const char *name, const char *unit, double min, double max,
                               double default_value, int32_t integer, const char *summary) {
  // The values are positional and must follow the order of the struct's fields. The tool's range
  // starts equal to the option's own, with no note, and auto_chosen starts at 0.
  return VelmoraVadOption{name, unit, min,     max, default_value, integer, summary,
                          min,  max,  nullptr, 0};
}

// A row the automatic settings choose where it is not given.
constexpr VelmoraVadOption chosen(VelmoraVadOption o) {
  // The row is taken by value, changed and returned, so wrappers nest inside the constexpr table.
  // chosen and tool_row set different fields and can be applied in either order.
  o.auto_chosen = 1;
  return o;
}

// A row whose range the tool narrows or widens, and why.
constexpr VelmoraVadOption tool_row(VelmoraVadOption o, double tool_min, double tool_max,
                                    const char *note) {
  o.tool_min = tool_min;
  o.tool_max = tool_max;
  o.tool_note = note;
  return o;
}

constexpr double kRuleMax = VELMORA_VAD_SEGMENT_RULE_MAX_MS;

// The order of the rows is visible to callers through velmora_vad_option_at. Limits that depend on
// the rate are computed: at 8000 Hz the shortest block, one sample, is 1000 / 8000 = 0.125 ms. A
// NaN default marks a value that has no single number, as the threshold's depends on the rate.
constexpr VelmoraVadOption kOptions[] = {
    tool_row(row("rate_hz", "Hz", kLowestRate, kHighestRate, kDefaultRateHz, 1,
                 "sampling rate: 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or "
                 "48000 Hz"),
             VELMORA_VAD_TOOL_RATE_MIN_HZ, VELMORA_VAD_TOOL_RATE_MAX_HZ,
             "the tool resamples a file to the nearest of the detector's rates"),
    row("block_ms", "ms", 1000.0 / kLowestRate,
        VELMORA_VAD_BLOCK_MAX_SAMPLES * 1000.0 / kHighestRate, VELMORA_VAD_DEFAULT_BLOCK_MS, 0,
        "block length, one decision each, rounded down to whole samples at the rate"),
    chosen(tool_row(row("attenuation_db", "dB", VELMORA_VAD_ATTENUATION_MIN_DB,
                        VELMORA_VAD_ATTENUATION_MAX_DB, kDefaultAttenuationDb, 1,
                        "input attenuation, the sensitivity: a lower value makes quiet input count "
                        "more; 0 is the bypass (every block voice)"),
                    VELMORA_VAD_TOOL_ATTENUATION_MIN_DB, VELMORA_VAD_TOOL_ATTENUATION_MAX_DB,
                    "below 0 the legacy amplification wraps; 96 dB, the automatic settings' "
                    "ceiling, already scales 16-bit input below one step")),
    chosen(tool_row(row("threshold_db", "dB", VELMORA_VAD_THRESHOLD_MIN_DB,
                        VELMORA_VAD_THRESHOLD_MAX_DB, __builtin_nan(""), 0,
                        "decision threshold, truncated toward zero (default: the rate's, -4 to "
                        "-10 dB)"),
                    VELMORA_VAD_TOOL_THRESHOLD_MIN_DB, VELMORA_VAD_TOOL_THRESHOLD_MAX_DB,
                    "the scores of 16-bit input lie well within it: a threshold beyond only forces "
                    "one decision")),
    chosen(row("hangover_frames", "frames", 0, VELMORA_VAD_HANGOVER_MAX_FRAMES,
               kDefaultHangoverFrames, 1, "frames still voice after the score drops")),
    row("attenuation_offset_db", "dB", -VELMORA_VAD_AUTO_ATTENUATION_OFFSET_MAX_DB,
        VELMORA_VAD_AUTO_ATTENUATION_OFFSET_MAX_DB, 0, 1,
        "added to the attenuation the automatic settings choose"),
    row("threshold_offset_db", "dB", -VELMORA_VAD_AUTO_THRESHOLD_OFFSET_MAX_DB,
        VELMORA_VAD_AUTO_THRESHOLD_OFFSET_MAX_DB, 0, 0,
        "added to the threshold the automatic settings choose"),
    row("hangover_offset_ms", "ms", -VELMORA_VAD_AUTO_HANGOVER_OFFSET_MAX_MS,
        VELMORA_VAD_AUTO_HANGOVER_OFFSET_MAX_MS, 0, 0,
        "added to the hangover the automatic settings choose"),
    row("mode", "", VELMORA_VAD_MODE_NONE, VELMORA_VAD_MODE_MAX, VELMORA_VAD_MODE_NONE, 1,
        "aggressiveness over the automatic settings: 0 (most voice) to 3 (least); -1 none"),
    chosen(row("min_speech_ms", "ms", 0, kRuleMax, 250, 0, "drop segments not longer than this")),
    chosen(row("min_silence_ms", "ms", 0, kRuleMax, 200, 0, "bridge silences shorter than this")),
    chosen(row("pad_ms", "ms", 0, kRuleMax, 30, 0,
               "widen segments by this on each side (sharing the silence between close ones)")),
    row("max_speech_ms", "ms", 0, kRuleMax, 0, 0,
        "cut segments longer than this at their longest silence (0: no limit)"),
    row("auto", "", 0, 1, 1, 1,
        "1: settings chosen from the input's levels, those not given; 0: the device's fixed "
        "settings"),
    row("model", "", 0, 1, 1, 1,
        "1: the speech model gates the level detector (on with the automatic settings); 0: the "
        "level path alone"),
    row("speech_threshold", "", VELMORA_VAD_SPEECH_THRESHOLD_MIN, VELMORA_VAD_SPEECH_THRESHOLD_MAX,
        VELMORA_VAD_SPEECH_THRESHOLD_DEFAULT, 0,
        "the speech model's probability line: higher is stricter, fewer false alarms on music and "
        "noise, more speech missed"),
};
constexpr size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

// The loop stops at the first difference or at the end of a, so the last comparison is true only
// if both strings ended together: "pad" against "pad_ms" compares the terminator with '_' and
// fails. Neither pointer may be null.
bool same_name(const char *a, const char *b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Text into a caller's buffer of size bytes, as snprintf fills one: cut to
// fit, always terminated, the whole length counted.
class Text {
 public:
  Text(char *buf, size_t size) : buf_(buf), size_(size) {}
  void put(char c) {
    // One byte is kept back for the terminator, while len_ counts every character. With size 4,
    // "hello" stores "hel" and counts 5. With size 0 nothing is written, so buf is not touched.
    if (len_ + 1 < size_) buf_[len_] = c;
    ++len_;
  }
  void put(const char *s) {
    while (*s != '\0') put(*s++);
  }
  // The digits of v, a whole number below 2^53 (in double arithmetic, so
  // that no target needs a 64-bit division helper), at least min_digits of
  // them with leading zeros.
  void put_digits(double v, int min_digits) {
    char d[24];
    int n = 0;
    // Digits come out lowest first and are then put in reverse. Running the body before the test
    // makes 0 print as "0".
    do {
      const double q = floor_of(v / 10.0);
      d[n++] = static_cast<char>('0' + static_cast<int>(v - q * 10.0));
      v = q;
    } while (v != 0 || n < min_digits);
    while (n > 0) put(d[--n]);
  }
  size_t done() {
    // The terminator goes after the text if it fits, otherwise into the buffer's last byte.
    if (size_ > 0) buf_[len_ < size_ ? len_ : size_ - 1] = '\0';
    return len_;
  }

 private:
  char *buf_;
  size_t size_;
  size_t len_ = 0;
};

// The three constants belong together: 1e9 * 1e6 = 1e15 stays below 2^53 (about 9e15), so scaled
// values are exact whole numbers. More decimals would need a lower kFractionLimit.
constexpr int kDecimals = 6;
constexpr double kScale = 1e6;  // 10^kDecimals
// Below this, |value| * kScale stays below 2^53; from it on, whole numbers.
constexpr double kFractionLimit = 1e9;

void put_number(Text &t, double v) {
  // NaN and infinity must leave first: NaN has no digits to convert, and dividing infinity by ten
  // would never end the loop below.
  if (__builtin_isnan(v)) {
    t.put("nan");
    return;
  }
  if (__builtin_isinf(v)) {
    t.put(v < 0 ? "-inf" : "inf");
    return;
  }
  const bool negative = v < 0;
  double a = negative ? -v : v;
  if (a >= kFractionLimit) {
    // Whole numbers: the leading 16 digits, then zeros for the rest.
    int zeros = 0;
    // Dividing brings the value into put_digits' exact range. 1.5e16 becomes 1.5e14 with zeros =
    // 2, printed as 150000000000000 and then 00.
    while (a >= 1e15) {
      a /= 10;
      ++zeros;
    }
    if (negative) t.put('-');
    t.put_digits(round_of(a), 1);
    while (zeros-- > 0) t.put('0');
    return;
  }
  const double scaled = round_of(a * kScale);
  // The sign is decided after rounding, so that -0.0000001, which rounds to zero, prints "0" and
  // not "-0".
  if (negative && scaled != 0) t.put('-');
  const double whole = floor_of(scaled / kScale);
  t.put_digits(whole, 1);
  double fraction = scaled - whole * kScale;
  // Whole numbers end here without a decimal point. The return also protects the loop below, which
  // would never finish on a zero fraction.
  if (fraction == 0) return;
  int digits = kDecimals;
  // Trailing zeros are stripped while digits keeps the place value. For 2.05 the fraction 50000
  // shrinks to 5 and digits falls from 6 to 2, so the padding restores the leading zero: ".05".
  while (fraction == floor_of(fraction / 10.0) * 10.0) {
    fraction = floor_of(fraction / 10.0);
    --digits;
  }
  t.put('.');
  t.put_digits(fraction, digits);
}

// A null option gives an empty, still terminated text of length 0. The unit and its space are left
// out for options that have none, such as mode.
size_t range_text(const VelmoraVadOption *o, double min, double max, char *buf, size_t size) {
  Text t(buf, size);
  if (o != nullptr) {
    put_number(t, min);
    t.put(" to ");
    put_number(t, max);
    if (o->unit[0] != '\0') {
      t.put(' ');
      t.put(o->unit);
    }
  }
  return t.done();
}

}  // namespace
}  // namespace velmora

using namespace velmora;

extern "C" {

// The match is exact and case-sensitive. The result points into the static table, so callers must
// not free it; an unknown or null name gives null.
const VelmoraVadOption *velmora_vad_option(const char *name) {
  if (name == nullptr) return nullptr;
  for (const VelmoraVadOption &o : kOptions) {
    if (same_name(o.name, name)) return &o;
  }
  return nullptr;
}

// Null past the last row lets a caller walk the table from 0 without knowing its size.
const VelmoraVadOption *velmora_vad_option_at(size_t index) {
  return index < kOptionCount ? &kOptions[index] : nullptr;
}

// The result is the full length without the terminator, even if the text was cut: a result of size
// or more means truncation, and a call with size 0 measures the text.
size_t velmora_vad_number_text(double value, char *buf, size_t size) {
  Text t(buf, size);
  put_number(t, value);
  return t.done();
}

size_t velmora_vad_option_range_text(const VelmoraVadOption *o, char *buf, size_t size) {
  // The null test comes first because the limits are read through o; range_text ignores the zeros
  // passed in their place.
  return o == nullptr ? range_text(o, 0, 0, buf, size) : range_text(o, o->min, o->max, buf, size);
}

size_t velmora_vad_option_tool_range_text(const VelmoraVadOption *o, char *buf, size_t size) {
  return o == nullptr ? range_text(o, 0, 0, buf, size)
                      : range_text(o, o->tool_min, o->tool_max, buf, size);
}

// The texts are string literals, valid for the whole run and not to be freed. An unlisted code
// still gets a text, so the result is never null.
const char *velmora_vad_strerror(int code) {
  switch (code) {
    case 0:
      return "no error";
    case VELMORA_VAD_DECIDER_EINVAL:
      return "invalid argument (a value out of its range, or a null pointer)";
    case VELMORA_VAD_DECIDER_EFINISHED:
      return "the stream is finished (reset to start another)";
    case VELMORA_VAD_DECIDER_ESTARTED:
      return "a setting of the stream's start, after the stream started";
    case VELMORA_VAD_DECIDER_EBUSY:
      return "called from inside one of the decider's own callbacks";
    case VELMORA_VAD_DECIDER_ECHANNELS:
      return "mono and two-channel input in one stream";
    default:
      return "unknown error";
  }
}

}  // extern "C"
