// Fuzz input decoder and invariant checks.
//
// An input is a sequence of operations, each one byte of opcode followed by
// its arguments; an exhausted input reads as zeros. Operations are calls of
// both function families with arbitrary arguments, direct frame decisions
// with arbitrary energies, and direct writes of the exported variables.
//
// After every call the harness checks:
//   - m_VAD_DECISION is 0 or 1, and so is every decision returned;
//   - m_frm_cnt is within 0..10000;
//   - m_VAD_coef1 is null or points at a row of the rate table;
//   - m_MeanE is within [0.001, 0.002] once Zorva_VOR_Init has run;
//   - the call changed only the variables it is documented to change, read
//     its buffers without writing them and wrote its outputs as documented;
//   - a processed Zorva_VOR block leaves the filter states, the frame energy
//     and position and the work buffer exactly as the general arithmetic
//     (SignalPath) does, whichever fast form the library took.
// A direct write relaxes exactly the invariants it can break, until the
// library re-establishes them (see Relaxations).
//
// Buffers are allocated with exactly the size the call may touch, so that
// AddressSanitizer reports any access beyond them.
#include "vad_fuzz_harness.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <limits>
#include <vector>

#include "fuzz_input.h"
#include "model.h"
#include "vad_state.h"
#include "velmora_vad.h"

namespace vadfuzz {
namespace {

using vadstate::bit;
using vadstate::Mask;
using vadstate::State;
using namespace vadstate;  // field enumerators k_*

// Bounds that keep one input fast.
constexpr int kMaxOps = 64;
constexpr long kSampleBudget = 120000;  // samples processed per input
constexpr int kMaxBlock = 20000;        // samples per Zorva_VOR call

// The model's facts, from the engine.
using velmora::kFallbackRow;
using velmora::kMaxFrameCount;
using velmora::kRateCount;
using velmora::kRateRows;
using velmora::rate_index;
constexpr int kWorkBuffer = velmora::kWorkBufferSamples;

bool g_trace = getenv("VELMORA_FUZZ_TRACE") != nullptr;

void trace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void trace(const char *fmt, ...) {
  if (!g_trace) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fputc('\n', stderr);
}

// The signal path of one block in the general arithmetic, transcribed
// independently of the library: conditioning, the two high-pass sections,
// and the frame energy and position. The library takes faster forms where
// their preconditions hold (and the state writes make them fail); every form
// must give these bits.
struct SignalPath {
  int32_t s1[2], s2[2];
  uint64_t energy;
  int16_t counter;

  static int16_t section(int16_t in, int32_t s[2], const VadCoefRecord &k) {
    int32_t x = (5 * in) / 2;
    x = x > 32767 ? 32767 : (x < -32768 ? -32768 : x);
    const auto m = [](int32_t v, int16_t c) { return (static_cast<int64_t>(v) * c) >> 16; };
    const int32_t w = static_cast<int32_t>(static_cast<uint32_t>(
        static_cast<int64_t>(x) + m(s[0], k.a1) + m(s[1], k.a2)));
    const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(
        static_cast<int64_t>(w) + m(s[0], k.b1) + m(s[1], k.b2)));
    s[1] = s[0];
    s[0] = static_cast<int32_t>(static_cast<uint32_t>(w) << 3);
    return static_cast<int16_t>((static_cast<uint32_t>(y) * static_cast<uint32_t>(k.gain)) >> 16);
  }

  // Runs n samples; out receives section 2's output.
  void run(const int16_t *l, const int16_t *r, long n, int32_t g, const VadCoefRecord &k,
           int32_t frame_size, std::vector<int16_t> &out) {
    const int32_t last = static_cast<int32_t>(static_cast<uint32_t>(frame_size) - 1u);
    out.resize(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
      const int32_t v = l == r ? l[i] : (l[i] + r[i]) >> 1;
      const int16_t c = static_cast<int16_t>(
          static_cast<int32_t>(static_cast<uint32_t>(g) * static_cast<uint32_t>(v)) >> 15);
      const int16_t f = section(section(c, s1, k), s2, k);
      out[static_cast<size_t>(i)] = f;
      energy += static_cast<uint32_t>(f * f);
      if (counter >= last) {
        energy = 0;
        counter = 1;
      } else {
        counter = static_cast<int16_t>(counter + 1);
      }
    }
  }
};

// Row addresses of the library's rate table, learnt once by selecting every
// rate.
const VadCoefRecord *g_rows[kRateCount];

void learn_rows() {
  static bool done = false;
  if (done) return;
  for (int i = 0; i < kRateCount; ++i) {
    Zorva_VOR_SetFs(kRateRows[i].rate_hz);
    g_rows[i] = m_VAD_coef1;
  }
  done = true;
}

int row_of(const VadCoefRecord *p) {
  for (int i = 0; i < kRateCount; ++i)
    if (p == g_rows[i]) return i;
  return -1;
}

// memcmp and memcpy that accept the null pointers of empty blocks.
bool same_bytes(const void *a, const void *b, size_t n) { return n == 0 || memcmp(a, b, n) == 0; }
void copy_bytes(void *to, const void *from, size_t n) {
  if (n != 0) memcpy(to, from, n);
}

template <typename T, size_t N>
T pick(Input &in, const T (&table)[N]) {
  return table[in.u8() % N];
}

// An arbitrary int, biased towards the values with a meaning somewhere.
// A filter value (the state word / 8) within the 29-bit range, mostly near
// the bounds under which the fused loop keeps its values unwrapped
// (2^25 for the value, 2^20 for its step, 2^21..2^23 for section 1's output
// bound): a power of two, one off, or any value.
int32_t bounded_state_value(Input &in) {
  const unsigned b = in.u8();
  const int32_t sign = b & 1 ? -1 : 1;
  if ((b >> 1) % 4 == 3) return static_cast<int32_t>(in.u32() & 0x1FFFFFFFu) - (1 << 28);
  const int32_t p = int32_t{1} << (16 + (b >> 3) % 12);  // 2^16 .. 2^27
  return sign * (p + static_cast<int32_t>((b >> 1) % 4) - 1);
}

int32_t any_int(Input &in) {
  static const int32_t special[] = {0,     1,     -1,    2,     999,   -999,  998,
                                    1000,  45,    36,    20,    6,     -6,    -96,
                                    -97,   -200,  255,   256,   1280,  1536,  4096,
                                    10000, 10001, 32767, 32768, -32768, INT32_MAX,
                                    INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};
  switch (in.u8() % 5) {
    case 0: return pick(in, special);
    case 1: return static_cast<int8_t>(in.u8());
    case 2: return in.i16();
    default: return in.i32();
  }
}

int32_t any_rate(Input &in) {
  static const int32_t odd[] = {0, -1, 1, 7999, 8001, 44101, 96000, -16000, INT32_MAX, INT32_MIN};
  switch (in.u8() % 4) {
    case 0:
    case 1: return kRateRows[in.u8() % kRateCount].rate_hz;
    case 2: return pick(in, odd);
    default: return in.i32();
  }
}

double any_double(Input &in) {
  static const double special[] = {0.0,
                                   -0.0,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   -std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::max(),
                                   -std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::denorm_min(),
                                   -std::numeric_limits<double>::denorm_min(),
                                   -9.0,
                                   -9.5,
                                   -4.0,
                                   0.5,
                                   -0.5,
                                   0.001,
                                   0.002,
                                   0.0015,
                                   0.985,
                                   0.015,
                                   1.0,
                                   2147483647.0,
                                   2147483647.5,
                                   2147483648.0,
                                   -2147483648.0,
                                   -2147483648.5,
                                   -2147483649.0,
                                   1e300,
                                   -1e300,
                                   1e-300};
  switch (in.u8() % 5) {
    case 0: return pick(in, special);
    case 1: return static_cast<double>(static_cast<int8_t>(in.u8()));
    case 2: return static_cast<double>(in.i16()) / 8.0;
    default: {
      const uint64_t bits = in.u64();
      double d;
      memcpy(&d, &bits, sizeof d);
      return d;
    }
  }
}

// A frame energy: plausible sums of squares, their edges, or any double.
double any_energy(Input &in) {
  switch (in.u8() % 4) {
    case 0: return static_cast<double>(in.u32()) * static_cast<double>(in.u8());
    case 1: return static_cast<double>(static_cast<int64_t>(in.u64()));
    case 2: return ldexp(1.0, static_cast<int8_t>(in.u8()));
    default: return any_double(in);
  }
}

// A block size in samples: small, around the frame sizes and the work
// buffer, large, zero or negative.
int32_t any_block(Input &in) {
  static const int32_t edges[] = {254,  255,  256,  257,  510,  511,  512,  767,   768,
                                  1023, 1024, 1279, 1280, 1281, 1535, 1536, 1537,  4095,
                                  4096, 4097, 8191, 8192, 8193, 12288, 12289, 20000};
  static const int32_t negative[] = {0, -1, -2, -4096, -4097, -100000, INT32_MIN, INT32_MIN + 1};
  switch (in.u8() % 8) {
    case 0: return in.u8() % 17;
    case 1: return pick(in, edges);
    case 2: return in.u16() % (kMaxBlock + 1);
    case 3: return pick(in, negative);
    case 4: return -static_cast<int32_t>(in.u32() & 0x7fffffff);
    case 5: return in.u16() % 2048;
    default: return 1 + in.u8();
  }
}

// A handle length in bytes: odd, negative, beyond 16 bits.
int32_t any_length(Input &in) {
  static const int32_t special[] = {0,     1,     -1,    2,         3,         -2,     -3,
                                    640,   641,   -640,  1024,      2560,      3072,   8192,
                                    8193,  32767, 32766, -32768,    65535,     65536,  65536 + 640,
                                    70000, -70000, INT32_MAX, INT32_MIN, 131071};
  switch (in.u8() % 4) {
    case 0: return pick(in, special);
    case 1: return in.i16();
    case 2: return in.u16() % 8192;
    default: return in.i32();
  }
}

// Fills a block with one of a few signal shapes. The shape's parameters are
// read whatever the block's length, so an input decodes the same way.
void fill(Input &in, int16_t *buf, size_t n) {
  switch (in.u8() % 7) {
    case 0: {  // up to 32 samples from the input, repeated
      int16_t head[32];
      const size_t k = 1 + in.u8() % 32;
      for (size_t i = 0; i < k; ++i) head[i] = in.i16();
      for (size_t i = 0; i < n; ++i) buf[i] = head[i % k];
      break;
    }
    case 1: {  // constant
      const int16_t c = in.i16();
      for (size_t i = 0; i < n; ++i) buf[i] = c;
      break;
    }
    case 2: {  // noise of a chosen level
      uint32_t x = in.u32();
      const int shift = in.u8() % 16;
      for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        buf[i] = static_cast<int16_t>(static_cast<int16_t>(x >> 16) >> shift);
      }
      break;
    }
    case 3: {  // full-scale extremes
      const size_t period = 1 + in.u8() % 8;
      for (size_t i = 0; i < n; ++i) buf[i] = (i / period) % 2 ? INT16_MIN : INT16_MAX;
      break;
    }
    case 4: {  // loud noise bursts between quiet stretches
      uint32_t x = in.u32();
      const size_t period = 1 + in.u16() % 4000;
      const int loud = in.u8() % 4, quiet = 8 + in.u8() % 8;
      for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        const int shift = (i / period) % 2 ? quiet : loud;
        buf[i] = static_cast<int16_t>(static_cast<int16_t>(x >> 16) >> shift);
      }
      break;
    }
    case 5: {  // square wave
      const int16_t a = in.i16();
      const size_t half_period = 1 + in.u8();
      for (size_t i = 0; i < n; ++i)
        buf[i] = (i / half_period) % 2 ? static_cast<int16_t>(-a) : a;
      break;
    }
    default:
      for (size_t i = 0; i < n; ++i) buf[i] = 0;
      break;
  }
}

// A heap block of exactly n samples (none for n <= 0).
struct Samples {
  int16_t *p = nullptr;
  size_t n = 0;
  explicit Samples(long count) : n(count > 0 ? static_cast<size_t>(count) : 0) {
    p = static_cast<int16_t *>(malloc(n * sizeof(int16_t)));
    if (p == nullptr && n != 0) abort();
  }
  ~Samples() { free(p); }
  Samples(const Samples &) = delete;
  Samples &operator=(const Samples &) = delete;
};

// The caller-owned handle, sized for its current length.
struct HandleSlot {
  VadHandle *h = nullptr;
  size_t work_cap = 0;  // samples of workSamples
  int16_t *in = nullptr;
  size_t in_cap = 0;  // samples at in

  static size_t need_for(int16_t frame_length) {
    const int half = frame_length / 2;
    return half > 0 ? static_cast<size_t>(half) : 0;
  }
  size_t bytes() const { return sizeof(VadHandle) + work_cap * sizeof(int16_t); }

  void release() {
    free(h);
    free(in);
    h = nullptr;
    in = nullptr;
    work_cap = in_cap = 0;
  }
  // Allocates a handle with room for `need` work samples, keeping the
  // header of the previous one, and an input block of `need` samples.
  void resize(size_t need, Input &input) {
    VadHandle *nh = static_cast<VadHandle *>(malloc(sizeof(VadHandle) + need * sizeof(int16_t)));
    if (nh == nullptr) abort();
    memset(nh, 0xA5, sizeof(VadHandle) + need * sizeof(int16_t));
    if (h != nullptr) memcpy(nh, h, sizeof(VadHandle));
    int16_t *nin = static_cast<int16_t *>(malloc(need * sizeof(int16_t)));
    if (nin == nullptr && need != 0) abort();
    fill(input, nin, need);
    if (h != nullptr && h->pInOut == in) nh->pInOut = nin;
    free(h);
    free(in);
    h = nh;
    in = nin;
    work_cap = in_cap = need;
  }
};

// Which invariants direct writes have suspended.
struct Relaxations {
  bool initialised = false;       // Zorva_VOR_Init ran since the reset
  bool statistics_written = false;  // m_MeanE, m_COEF or m_C_COEF written since
  bool ceiling_written = false;   // m_update_e_thrs written since the last block
  bool frame_count_out = false;   // m_frm_cnt written outside 0..10000
  bool decision_written = false;  // m_VAD_DECISION written outside 0..1
  int32_t written_decision = 0;
};

class Harness {
 public:
  std::string run(const uint8_t *data, size_t size) {
    learn_rows();
    vadstate::reset_to_load_state();
    slot_.release();
    Input in(data, size);
    for (op_ = 0; op_ < kMaxOps && !in.empty() && failure_.empty(); ++op_) step(in);
    slot_.release();
    return failure_;
  }

 private:
  std::string failure_;
  int op_ = 0;
  long samples_used_ = 0;
  HandleSlot slot_;
  Relaxations rx_;
  int16_t tmp_before_[kWorkBuffer];

  void fail(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

  bool check(bool ok, const char *what) {
    if (!ok) fail("%s", what);
    return ok;
  }

  // Only the fields in `allowed` may differ between before and now.
  void expect_changes(const State &before, const State &now, Mask allowed, const char *call) {
    const Mask extra = differences(before, now) & ~allowed;
    if (extra != 0) fail("%s changed %s", call, describe(extra).c_str());
  }

  void save_tmp() { memcpy(tmp_before_, m_left_tmp, sizeof tmp_before_); }
  bool tmp_unchanged_from(size_t first) const {
    return same_bytes(tmp_before_ + first, m_left_tmp + first,
                      (kWorkBuffer - first) * sizeof(int16_t));
  }

  bool decision_ok(int32_t d) const {
    return d == 0 || d == 1 || (rx_.decision_written && d == rx_.written_decision);
  }

  // The invariants the library keeps across every call.
  void check_invariants(const char *call) {
    if (rx_.decision_written && (m_VAD_DECISION == 0 || m_VAD_DECISION == 1))
      rx_.decision_written = false;  // the library decided again
    if (rx_.frame_count_out && m_frm_cnt >= 0 && m_frm_cnt <= kMaxFrameCount)
      rx_.frame_count_out = false;  // counted back into range
    if (!decision_ok(m_VAD_DECISION))
      fail("after %s: m_VAD_DECISION is %d", call, static_cast<int>(m_VAD_DECISION));
    if (!rx_.frame_count_out && (m_frm_cnt < 0 || m_frm_cnt > kMaxFrameCount))
      fail("after %s: m_frm_cnt is %d", call, static_cast<int>(m_frm_cnt));
    if (m_VAD_coef1 != nullptr && row_of(m_VAD_coef1) < 0)
      fail("after %s: m_VAD_coef1 points outside the rate table", call);
    if (rx_.initialised && !rx_.statistics_written && !(m_MeanE >= 0.001 && m_MeanE <= 0.002))
      fail("after %s: m_MeanE is %.17g", call, m_MeanE);
  }

  void after_init() {
    rx_.initialised = true;
    rx_.statistics_written = false;
  }

  void check_init_result(const State &s0, const State &s1, const char *call) {
    check(s1.mean_e == 0.001 && same_bits(s1.mean_sd, 0.0) && same_bits(s1.mean_szc, 0.0) &&
              s1.frm_cnt == 0 && s1.hang_cnt == 0 && s1.coef == 0.985 && s1.coefzc == 0.985 &&
              s1.c_coef == 0.015 && s1.c_coefzc == 0.015 && s1.weight_e == 1.0 &&
              same_bits(s1.weight_le, 0.0) && same_bits(s1.weight_sd, 0.0) &&
              same_bits(s1.weight_zc, 0.0),
          "initialisation left a statistic at a wrong value");
    check(s1.voice_thr == s0.voice_thr || (isnan(s1.voice_thr) && isnan(s0.voice_thr)),
          "initialisation changed VOICE_THR");
    if ((differences(s0, s1) & kSignalPathFields) != 0 || !tmp_unchanged_from(0))
      fail("%s touched the signal path: %s", call,
           describe(differences(s0, s1) & kSignalPathFields).c_str());
  }

  // Expected state after Zorva_VOR_SetFs(fs) from s0.
  void check_set_fs(const State &s0, const State &s1, int fs, Mask also_allowed,
                    const char *call) {
    const int i = rate_index(fs);
    if (i >= 0) {
      expect_changes(s0, s1,
                     bit(k_frame_size) | bit(k_hang_thrs) | bit(k_fs) | bit(k_coef1) | also_allowed,
                     call);
      check(s1.coef1 == g_rows[i] && s1.frame_size == kRateRows[i].frame_samples &&
                s1.hang_thrs == velmora::kDefaultHangoverFrames &&
                s1.fs == fs,
            "selecting a supported rate set a wrong profile");
    } else {
      expect_changes(s0, s1, bit(k_coef1) | also_allowed, call);
      check(s1.coef1 == g_rows[kFallbackRow], "an unsupported rate did not select 44100 Hz");
    }
  }

  void step(Input &in) {
    const uint8_t op = in.u8();
    switch (op % 16) {
      case 0: op_init(); break;
      case 1: op_handle_init(); break;
      case 2: op_set_fs(any_rate(in)); break;
      case 3: op_set_mode(any_int(in)); break;
      case 4: op_set_hangover(any_int(in)); break;
      case 5: op_set_thr(any_double(in)); break;
      case 6: op_block(in, 0); break;
      case 7: op_block(in, 1); break;
      case 8: op_block(in, 2); break;
      case 9: op_frame(any_energy(in)); break;
      case 10: op_handle_config_all(in); break;
      case 11: op_handle_config_one(in); break;
      case 12:
      case 13: op_handle_exe(in); break;
      case 14: op_write(in); break;
      default:
        if (op & 0x80) {
          op_write(in);
        } else {
          trace("reset to load state");
          vadstate::reset_to_load_state();
          rx_ = Relaxations{};
        }
        break;
    }
  }

  void op_init() {
    trace("Zorva_VOR_Init()");
    const State s0 = State::capture();
    save_tmp();
    Zorva_VOR_Init();
    const State s1 = State::capture();
    after_init();
    check_set_fs(s0, s1, s0.fs, kStatisticFields, "Zorva_VOR_Init");
    check_init_result(s0, s1, "Zorva_VOR_Init");
    check_invariants("Zorva_VOR_Init");
  }

  void op_handle_init() {
    trace("VoiceActivityDetectionInit()");
    const State s0 = State::capture();
    save_tmp();
    const int r = VoiceActivityDetectionInit();
    const State s1 = State::capture();
    after_init();
    check(r == 0, "VoiceActivityDetectionInit did not return 0");
    expect_changes(s0, s1,
                   kStatisticFields | bit(k_frame_size) | bit(k_hang_thrs) | bit(k_fs) |
                       bit(k_coef1) | bit(k_gain_db) | bit(k_gain_reducer),
                   "VoiceActivityDetectionInit");
    check(s1.gain_db == 36 && s1.gain_reducer == 519 && s1.coef1 == g_rows[3] &&
              s1.frame_size == 512 && s1.fs == 16000 && s1.hang_thrs == 45,
          "VoiceActivityDetectionInit set a wrong configuration");
    check_init_result(s0, s1, "VoiceActivityDetectionInit");
    check_invariants("VoiceActivityDetectionInit");
  }

  void op_set_fs(int fs) {
    trace("Zorva_VOR_SetFs(%d)", fs);
    const State s0 = State::capture();
    Zorva_VOR_SetFs(fs);
    check_set_fs(s0, State::capture(), fs, 0, "Zorva_VOR_SetFs");
    check_invariants("Zorva_VOR_SetFs");
  }

  void op_set_mode(int mode) {
    trace("Zorva_VOR_SetMode(%d)", mode);
    const State s0 = State::capture();
    Zorva_VOR_SetMode(mode);
    const State s1 = State::capture();
    expect_changes(s0, s1, bit(k_gain_db) | bit(k_gain_reducer), "Zorva_VOR_SetMode");
    check(s1.gain_db == mode, "Zorva_VOR_SetMode did not store the mode");
    check(s1.gain_reducer >= 0, "Zorva_VOR_SetMode gave a negative gain");
    if (mode == 0) check(s1.gain_reducer == 32768, "mode 0 did not give unity gain");
    check_invariants("Zorva_VOR_SetMode");
  }

  void op_set_hangover(int frames) {
    trace("Zorva_VOR_SetHangOverTime(%d)", frames);
    const State s0 = State::capture();
    Zorva_VOR_SetHangOverTime(frames);
    const State s1 = State::capture();
    expect_changes(s0, s1, frames != 0 ? bit(k_hang_thrs) : 0, "Zorva_VOR_SetHangOverTime");
    if (frames != 0) check(s1.hang_thrs == frames, "the hangover length was not stored");
    check_invariants("Zorva_VOR_SetHangOverTime");
  }

  void op_set_thr(double thr) {
    trace("Zorva_VOR_SetThr(%a)", thr);
    const State s0 = State::capture();
    Zorva_VOR_SetThr(thr);
    const State s1 = State::capture();
    expect_changes(s0, s1, thr != 0.0 ? bit(k_voice_thr) : 0, "Zorva_VOR_SetThr");
    if (thr != 0.0)
      check(s1.voice_thr == thr || (isnan(thr) && isnan(s1.voice_thr)),
            "the threshold was not stored");
    check_invariants("Zorva_VOR_SetThr");
  }

  // Zorva_VOR on a mono block (shape 0), two distinct buffers (1) or two
  // overlapping views of one buffer (2).
  void op_block(Input &in, int shape) {
    int32_t n = any_block(in);
    if (n > 0 && n > kSampleBudget - samples_used_) n = static_cast<int32_t>(kSampleBudget - samples_used_);
    if (n > 0) samples_used_ += n;
    const long len = n > 0 ? n : 0;
    const size_t offset = shape == 2 ? 1 + in.u8() % 3 : 0;
    const bool swap = shape == 2 && (in.u8() & 1);
    Samples a(shape == 2 ? len + static_cast<long>(offset) : len);
    Samples b(shape == 1 ? len : 0);
    fill(in, a.p, a.n);
    if (shape == 1) {
      if (in.u8() & 1) {
        copy_bytes(b.p, a.p, b.n * sizeof(int16_t));  // equal samples, distinct buffers
      } else {
        fill(in, b.p, b.n);
      }
    }
    const int16_t *left = a.p, *right = a.p;
    if (shape == 1) right = b.p;
    if (shape == 2) (swap ? left : right) = a.p + offset;
    std::vector<int16_t> copy_a(a.p, a.p + a.n), copy_b(b.p, b.p + b.n);

    trace("Zorva_VOR(%s, %d)", shape == 0 ? "mono" : shape == 1 ? "two buffers" : "overlapping",
          static_cast<int>(n));
    const State s0 = State::capture();
    save_tmp();
    if (rx_.ceiling_written) rx_.ceiling_written = false;  // every block resets the ceiling
    const int r = Zorva_VOR(left, right, n);
    const State s1 = State::capture();

    check(same_bytes(copy_a.data(), a.p, a.n * sizeof(int16_t)) &&
              same_bytes(copy_b.data(), b.p, b.n * sizeof(int16_t)),
          "Zorva_VOR wrote into its input");
    check(s1.update_e_thrs == 0.002, "Zorva_VOR did not reset m_update_e_thrs");
    const Mask unchanged_but_ceiling = bit(k_update_e_thrs);
    if (s0.hang_thrs == 999 || s0.hang_thrs == -999) {
      const int forced = s0.hang_thrs == 999 ? 1 : 0;
      check(r == forced && s1.decision == forced, "a forced decision was not applied");
      expect_changes(s0, s1, unchanged_but_ceiling | bit(k_decision), "a forced Zorva_VOR");
      check(tmp_unchanged_from(0), "a forced Zorva_VOR wrote the work buffer");
    } else if (s0.gain_db == 0) {
      check(r == 1, "the bypass did not return 1");
      expect_changes(s0, s1, unchanged_but_ceiling, "a bypassed Zorva_VOR");
      check(tmp_unchanged_from(0), "a bypassed Zorva_VOR wrote the work buffer");
    } else if (n <= 0 || s0.coef1 == nullptr) {
      check(r == s0.decision, "an empty Zorva_VOR did not return the last decision");
      expect_changes(s0, s1, unchanged_but_ceiling, "an empty Zorva_VOR");
      check(tmp_unchanged_from(0), "an empty Zorva_VOR wrote the work buffer");
    } else {
      check(r == s1.decision, "Zorva_VOR did not return the latest decision");
      if (!decision_ok(r)) fail("Zorva_VOR returned %d", r);
      expect_changes(s0, s1,
                     unchanged_but_ceiling | kSignalPathFields | bit(k_mean_e) |
                         bit(k_mean_szc) | bit(k_frm_cnt) | bit(k_hang_cnt),
                     "Zorva_VOR");
      if (n < kWorkBuffer)
        check(tmp_unchanged_from(static_cast<size_t>(n)),
              "Zorva_VOR wrote the work buffer beyond the block");
      check_signal_path(s0, s1, left, right, n);
    }
    check_invariants("Zorva_VOR");
  }

  // The block's filter states, frame energy and position and the work
  // buffer's last chunk against the general arithmetic (the block's input is
  // unchanged, as checked before).
  void check_signal_path(const State &s0, const State &s1, const int16_t *left,
                         const int16_t *right, int32_t n) {
    SignalPath p{{s0.data1_0, s0.data1_1}, {s0.data2_0, s0.data2_1},
                 static_cast<uint64_t>(s0.energy), s0.counter};
    std::vector<int16_t> out;
    p.run(left, right, n, s0.gain_reducer, *s0.coef1, s0.frame_size, out);
    check(p.s1[0] == s1.data1_0 && p.s1[1] == s1.data1_1 && p.s2[0] == s1.data2_0 &&
              p.s2[1] == s1.data2_1,
          "Zorva_VOR's filter state differs from the general arithmetic");
    check(p.energy == static_cast<uint64_t>(s1.energy) && p.counter == s1.counter,
          "Zorva_VOR's frame energy or position differs from the general arithmetic");
    const int32_t last_chunk = n - (n - 1) / kWorkBuffer * kWorkBuffer;
    check(same_bytes(out.data() + (n - last_chunk), m_left_tmp,
                     static_cast<size_t>(last_chunk) * sizeof(int16_t)),
          "Zorva_VOR's filter output differs from the general arithmetic");
  }

  void op_frame(double energy) {
    trace("Zorva_VOR_VAD_frame(%a)", energy);
    const State s0 = State::capture();
    save_tmp();
    const int r = Zorva_VOR_VAD_frame(energy);
    const State s1 = State::capture();
    if (rx_.ceiling_written) rx_.statistics_written = true;  // tracked against that ceiling
    if (r != 0 && r != 1) fail("Zorva_VOR_VAD_frame returned %d", r);
    check(r == s1.decision, "Zorva_VOR_VAD_frame did not store its decision");
    expect_changes(s0, s1,
                   bit(k_mean_e) | bit(k_mean_szc) | bit(k_frm_cnt) | bit(k_hang_cnt) |
                       bit(k_decision),
                   "Zorva_VOR_VAD_frame");
    check(tmp_unchanged_from(0), "Zorva_VOR_VAD_frame wrote the work buffer");
    check(s1.frm_cnt == (s0.frm_cnt < kMaxFrameCount ? s0.frm_cnt + 1 : s0.frm_cnt),
          "Zorva_VOR_VAD_frame miscounted the frame");
    check_invariants("Zorva_VOR_VAD_frame");
  }

  // The handle family's per-handle configuration leaves the detector state
  // alone except for the rate profile and threshold.
  void check_rate_config(const State &s0, const State &s1, int rate, const char *call) {
    check_set_fs(s0, s1, rate, bit(k_voice_thr), call);
    const int i = rate_index(rate);
    if (i >= 0) {
      check(s1.voice_thr == kRateRows[i].threshold_db, "a supported rate set a wrong threshold");
    } else {
      check(same_bits(s1.voice_thr, s0.voice_thr), "an unsupported rate changed the threshold");
    }
    check(slot_.h->samplingRate == rate, "the rate was not stored in the handle");
  }

  void op_handle_config_all(Input &in) {
    const int rate = any_rate(in);
    const int length = any_length(in);
    const int mode = any_int(in);
    const int p1 = any_int(in), p2 = any_int(in), p3 = any_int(in);
    const size_t need = HandleSlot::need_for(static_cast<int16_t>(length));
    slot_.release();
    slot_.resize(need, in);
    trace("VoiceActivityDetectionConfigAll(h, %d, %d, in[%zu], %d, %d, %d, %d)", rate, length,
          need, mode, p1, p2, p3);
    const State s0 = State::capture();
    const int r = VoiceActivityDetectionConfigAll(slot_.h, rate, length, slot_.in, mode, p1, p2, p3);
    const State s1 = State::capture();
    check(r == 0, "VoiceActivityDetectionConfigAll did not return 0");
    check_rate_config(s0, s1, rate, "VoiceActivityDetectionConfigAll");
    check(slot_.h->frameLength == static_cast<int16_t>(length) && slot_.h->pInOut == slot_.in &&
              slot_.h->channelMode == static_cast<int16_t>(mode),
          "VoiceActivityDetectionConfigAll filled the handle wrongly");
    check_invariants("VoiceActivityDetectionConfigAll");
  }

  void op_handle_config_one(Input &in) {
    if (slot_.h == nullptr) {
      slot_.resize(0, in);
      slot_.h->frameLength = 0;
      slot_.h->pInOut = slot_.in;
    }
    VadHandle *h = slot_.h;
    const State s0 = State::capture();
    int r = 0;
    const char *call = "";
    switch (in.u8() % 5) {
      case 0: {
        const int rate = any_rate(in);
        trace("VoiceActivityDetectionSamplingRateConfig(h, %d)", rate);
        call = "VoiceActivityDetectionSamplingRateConfig";
        r = VoiceActivityDetectionSamplingRateConfig(h, rate);
        check_rate_config(s0, State::capture(), rate, call);
        break;
      }
      case 1: {
        // The length decides how much the next execution touches: the
        // handle and its input are re-sized to match.
        const int length = any_length(in);
        trace("VoiceActivityDetectionFrameLengthConfig(h, %d)", length);
        call = "VoiceActivityDetectionFrameLengthConfig";
        r = VoiceActivityDetectionFrameLengthConfig(h, length);
        check(h->frameLength == static_cast<int16_t>(length), "the length was not stored");
        expect_changes(s0, State::capture(), 0, call);
        slot_.resize(HandleSlot::need_for(h->frameLength), in);
        break;
      }
      case 2: {
        // A fresh input block of the current length.
        trace("VoiceActivityDetectionInOutConfig(h, new block)");
        call = "VoiceActivityDetectionInOutConfig";
        int16_t *fresh = static_cast<int16_t *>(malloc(slot_.in_cap * sizeof(int16_t)));
        if (fresh == nullptr && slot_.in_cap != 0) abort();
        fill(in, fresh, slot_.in_cap);
        r = VoiceActivityDetectionInOutConfig(h, fresh);
        check(h->pInOut == fresh, "the block was not stored");
        expect_changes(s0, State::capture(), 0, call);
        free(slot_.in);
        slot_.in = fresh;
        break;
      }
      case 3: {
        const int mode = any_int(in);
        trace("VoiceActivityDetectionChannelModeConfig(h, %d)", mode);
        call = "VoiceActivityDetectionChannelModeConfig";
        r = VoiceActivityDetectionChannelModeConfig(h, mode);
        check(h->channelMode == static_cast<int16_t>(mode), "the mode was not stored");
        expect_changes(s0, State::capture(), 0, call);
        break;
      }
      default: {
        const int p1 = any_int(in), p2 = any_int(in), p3 = any_int(in);
        trace("VoiceActivityDetectionParamConfig(h, %d, %d, %d)", p1, p2, p3);
        call = "VoiceActivityDetectionParamConfig";
        std::vector<unsigned char> before(reinterpret_cast<unsigned char *>(h),
                                          reinterpret_cast<unsigned char *>(h) + slot_.bytes());
        r = VoiceActivityDetectionParamConfig(h, p1, p2, p3);
        check(same_bytes(before.data(), h, slot_.bytes()), "ParamConfig changed the handle");
        expect_changes(s0, State::capture(), 0, call);
        break;
      }
    }
    check(r == 0, "a handle configuration call did not return 0");
    check_invariants(call);
  }

  void op_handle_exe(Input &in) {
    if (slot_.h == nullptr) {
      in.u8();
      return;
    }
    VadHandle *h = slot_.h;
    const int half = h->frameLength / 2;
    if (half > 0 && half > kSampleBudget - samples_used_) return;
    if (half > 0) samples_used_ += half;
    if (in.u8() & 1) fill(in, slot_.in, slot_.in_cap);  // new samples, same block

    trace("VoiceActivityDetectionExe(h) with frameLength %d", static_cast<int>(h->frameLength));
    std::vector<unsigned char> handle_before(reinterpret_cast<unsigned char *>(h),
                                             reinterpret_cast<unsigned char *>(h) + slot_.bytes());
    std::vector<int16_t> in_before(slot_.in, slot_.in + slot_.in_cap);
    const VadHandle header = *h;
    const State s0 = State::capture();
    save_tmp();
    if (half > 0) rx_.ceiling_written = false;
    const int r = VoiceActivityDetectionExe(h);
    const State s1 = State::capture();

    check(same_bytes(in_before.data(), slot_.in, slot_.in_cap * sizeof(int16_t)),
          "VoiceActivityDetectionExe wrote into its input");
    if (half <= 0) {
      check(r == 0, "an empty VoiceActivityDetectionExe did not return 0");
      check(same_bytes(handle_before.data(), h, slot_.bytes()),
            "an empty VoiceActivityDetectionExe wrote the handle");
      expect_changes(s0, s1, 0, "an empty VoiceActivityDetectionExe");
      check(tmp_unchanged_from(0), "an empty VoiceActivityDetectionExe wrote the work buffer");
    } else {
      if (!decision_ok(r)) fail("VoiceActivityDetectionExe returned %d", r);
      check(h->frameLength == half && h->channelMode == 1 && h->pInOut == header.pInOut &&
                h->samplingRate == header.samplingRate,
            "VoiceActivityDetectionExe left the handle header wrong");
      for (int i = 0; i < half; ++i) {
        const int16_t expected = static_cast<int16_t>((slot_.in[i] * 29491) >> 14);
        if (h->workSamples[i] != expected) {
          fail("workSamples[%d] is %d for input %d", i, h->workSamples[i], slot_.in[i]);
          break;
        }
      }
      const size_t tail = sizeof(VadHandle) + static_cast<size_t>(half) * sizeof(int16_t);
      check(same_bytes(handle_before.data() + tail, reinterpret_cast<unsigned char *>(h) + tail,
                       slot_.bytes() - tail),
            "VoiceActivityDetectionExe wrote beyond the block in workSamples");
      expect_changes(s0, s1,
                     bit(k_update_e_thrs) | kSignalPathFields | bit(k_mean_e) | bit(k_mean_szc) |
                         bit(k_frm_cnt) | bit(k_hang_cnt),
                     "VoiceActivityDetectionExe");
      if (s0.hang_thrs == 999 || s0.hang_thrs == -999)
        check(r == (s0.hang_thrs == 999 ? 1 : 0), "a forced decision was not applied");
      else if (s0.gain_db == 0)
        check(r == 1, "the bypass did not return 1");
      else
        check(r == s1.decision, "VoiceActivityDetectionExe did not return the latest decision");
    }
    check_invariants("VoiceActivityDetectionExe");
  }

  // Values for a direct write, by the variable's type.
  static void write_value(Input &in, int32_t &v) { v = any_int(in); }
  static void write_value(Input &in, int16_t &v) { v = in.i16(); }
  static void write_value(Input &in, double &v) { v = any_double(in); }
  static void write_value(Input &in, int64_t &v) {
    static const int64_t special[] = {0, -1, INT64_MAX, INT64_MIN, int64_t{1} << 62,
                                      -(int64_t{1} << 53)};
    v = (in.u8() & 1) ? pick(in, special) : static_cast<int64_t>(in.u64());
  }
  static void write_value(Input &in, const VadCoefRecord *&v) {
    const uint8_t k = in.u8();
    v = k >= kRateCount * 16 ? nullptr : g_rows[k % kRateCount];
  }
  static void trace_value(const char *name, int64_t v) {
    trace("write %s = %lld", name, static_cast<long long>(v));
  }
  static void trace_value(const char *name, int32_t v) { trace_value(name, int64_t{v}); }
  static void trace_value(const char *name, int16_t v) { trace_value(name, int64_t{v}); }
  static void trace_value(const char *name, double v) { trace("write %s = %a", name, v); }
  static void trace_value(const char *name, const VadCoefRecord *v) {
    trace("write %s = row %d", name, v ? row_of(v) : -1);
  }

  // Direct write of one exported variable (any field of the state's field
  // list, with a value of its type), or of the work buffer, or of a pair of
  // variables chosen together; relaxes what the write can break.
  void op_write(Input &in) {
    const unsigned which = in.u8() % (kFieldCount + 5);
    switch (which) {
#define VADSTATE_WRITE(f, v) \
  case k_##f:                \
    write_value(in, v);      \
    trace_value(#v, v);      \
    break;
      VADSTATE_FIELDS(VADSTATE_WRITE)
#undef VADSTATE_WRITE
      case kFieldCount: {
        const size_t k = in.u16() % kWorkBuffer;
        m_left_tmp[k] = in.i16();
        trace("write m_left_tmp[%zu] = %d", k, m_left_tmp[k]);
        break;
      }
      case kFieldCount + 1: fill(in, m_left_tmp, kWorkBuffer); trace("write m_left_tmp (whole)"); break;
      case kFieldCount + 2: {  // a whole, consistent-looking rate profile chosen by hand
        const int i = in.u8() % kRateCount;
        m_VAD_coef1 = g_rows[i];
        m_VAD_Fs = any_rate(in);
        m_vad_frame_size = any_int(in);
        trace("write m_VAD_coef1 = row %d, m_VAD_Fs = %d, m_vad_frame_size = %d", i, m_VAD_Fs,
              m_vad_frame_size);
        break;
      }
      case kFieldCount + 3: {  // one section as the filter leaves it, around the fused loop's bounds
        int32_t *data = in.u8() & 1 ? m_VAD_data2 : m_VAD_data1;
        const int32_t q = bounded_state_value(in);
        const int32_t d = bounded_state_value(in) >> 5;
        data[0] = static_cast<int32_t>(static_cast<uint32_t>(q) << 3);
        data[1] = static_cast<int32_t>(static_cast<uint32_t>(q - d) << 3);
        trace("write m_VAD_data%d = {%d, %d}", data == m_VAD_data1 ? 1 : 2, data[0], data[1]);
        break;
      }
      default: {
        m_HangOverCnt = any_int(in);
        m_HangOverCnt_thrs = any_int(in);
        trace("write m_HangOverCnt = %d, m_HangOverCnt_thrs = %d", m_HangOverCnt,
              m_HangOverCnt_thrs);
        break;
      }
    }
    // What the write may have broken.
    switch (which) {
      case k_update_e_thrs: rx_.ceiling_written = true; break;
      case k_mean_e:
      case k_coef:
      case k_c_coef: rx_.statistics_written = true; break;
      case k_frm_cnt:
        if (m_frm_cnt < 0 || m_frm_cnt > kMaxFrameCount) rx_.frame_count_out = true;
        break;
      case k_decision:
        if (m_VAD_DECISION != 0 && m_VAD_DECISION != 1) {
          rx_.decision_written = true;
          rx_.written_decision = m_VAD_DECISION;
        }
        break;
      default: break;
    }
    check_invariants("a direct write");
  }
};

void Harness::fail(const char *fmt, ...) {
  if (!failure_.empty()) return;
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  char where[64];
  snprintf(where, sizeof where, "operation %d: ", op_);
  failure_ = std::string(where) + text;
}

}  // namespace

void set_trace(bool on) { g_trace = on; }

std::string run_input(const uint8_t *data, size_t size) {
  Harness harness;
  return harness.run(data, size);
}

}  // namespace vadfuzz
