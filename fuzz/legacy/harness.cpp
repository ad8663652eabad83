// The legacy harness's loop, its opcode table and the checks every call
// shares (see harness.h).
#include "harness.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "call_arguments.h"
#include "legacy_harness.h"

namespace vadfuzz {

namespace {

// Turns fuzz input into a bounded sequence of library calls and returns the first broken
// expectation as text, or an empty string. For each operation, step reads an opcode byte and
// passes the decoded arguments on; the operations come back to the shared checks here, and a
// message recorded by fail ends the loop in run. The detector state is global to the process, so a
// run has to begin by resetting it.
bool g_trace = getenv("VELMORA_FUZZ_TRACE") != nullptr;

}  // namespace

void trace(const char *fmt, ...) {
  if (!g_trace) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fputc('\n', stderr);
}

const VadCoefRecord *g_rows[kRateCount];

// Finds each coefficient row's address by selecting its rate and reading the pointer the library
// then holds; row_of and the profile checks compare against these.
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

std::string Harness::run(const uint8_t *data, size_t size) {
  learn_rows();
  // Must follow learn_rows, whose SetFs calls leave the last rate selected; otherwise the first
  // input of a process would start from a different state than later ones.
  vadstate::reset_to_load_state();
  slot_.release();
  Input in(data, size);
  for (op_ = 0; op_ < kMaxOps && !in.empty() && failure_.empty(); ++op_) step(in);
  slot_.release();
  return failure_;
}

void Harness::step(Input &in) {
  const uint8_t op = in.u8();
  // Execution holds two of the sixteen slots, 12 and 13. Slot 15 splits on the top bit: 0x8F calls
  // op_write, 0x0F resets the state.
  switch (op % 16) {
    case 0:
      op_init();
      break;
    case 1:
      op_handle_init();
      break;
    case 2:
      op_set_fs(any_rate(in));
      break;
    case 3:
      op_set_mode(any_int(in));
      break;
    case 4:
      op_set_hangover(any_int(in));
      break;
    case 5:
      op_set_thr(any_double(in));
      break;
    case 6:
      op_block(in, 0);
      break;
    case 7:
      op_block(in, 1);
      break;
    case 8:
      op_block(in, 2);
      break;
    case 9:
      op_frame(any_energy(in));
      break;
    case 10:
      op_handle_config_all(in);
      break;
    case 11:
      op_handle_config_one(in);
      break;
    case 12:
    case 13:
      op_handle_exe(in);
      break;
    case 14:
      op_write(in);
      break;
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

// The invariants the library keeps across every call.
void Harness::check_invariants(const char *call) {
  // Relaxations end before the tests below run, so a value that has returned to its normal range
  // is held to it from this call on.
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
  // The range is negated as a whole so that NaN, for which both comparisons are false, fails too.
  if (rx_.initialised && !rx_.statistics_written && !(m_MeanE >= 0.001 && m_MeanE <= 0.002))
    fail("after %s: m_MeanE is %.17g", call, m_MeanE);
}

void Harness::after_init() {
  rx_.initialised = true;
  rx_.statistics_written = false;
}

void Harness::check_init_result(const State &s0, const State &s1, const char *call) {
  // Zeros are compared by their bits, so -0.0 does not pass for 0.0.
  check(s1.mean_e == 0.001 && same_bits(s1.mean_sd, 0.0) && same_bits(s1.mean_szc, 0.0) &&
            s1.frm_cnt == 0 && s1.hang_cnt == 0 && s1.coef == 0.985 && s1.coefzc == 0.985 &&
            s1.c_coef == 0.015 && s1.c_coefzc == 0.015 && s1.weight_e == 1.0 &&
            same_bits(s1.weight_le, 0.0) && same_bits(s1.weight_sd, 0.0) &&
            same_bits(s1.weight_zc, 0.0),
        "initialisation left a statistic at a wrong value");
  // A threshold set earlier must survive initialisation; the isnan pair lets a stored NaN count as
  // unchanged.
  check(s1.voice_thr == s0.voice_thr || (isnan(s1.voice_thr) && isnan(s0.voice_thr)),
        "initialisation changed VOICE_THR");
  if ((differences(s0, s1) & kSignalPathFields) != 0 || !tmp_unchanged_from(0))
    fail("%s touched the signal path: %s", call,
         describe(differences(s0, s1) & kSignalPathFields).c_str());
}

// Expected state after Zorva_VOR_SetFs(fs) from s0.
void Harness::check_set_fs(const State &s0, const State &s1, int fs, Mask also_allowed,
                           const char *call) {
  const int i = rate_index(fs);
  // A supported rate also resets the hangover to its default, discarding a custom length. An
  // unsupported one replaces the coefficient row but leaves frame size, hangover and stored rate
  // as they were.
  if (i >= 0) {
    expect_changes(s0, s1,
                   bit(k_frame_size) | bit(k_hang_thrs) | bit(k_fs) | bit(k_coef1) | also_allowed,
                   call);
    check(s1.coef1 == g_rows[i] && s1.frame_size == kRateRows[i].frame_samples &&
              s1.hang_thrs == velmora::kDefaultHangoverFrames && s1.fs == fs,
          "selecting a supported rate set a wrong profile");
  } else {
    expect_changes(s0, s1, bit(k_coef1) | also_allowed, call);
    check(s1.coef1 == g_rows[kFallbackRow], "an unsupported rate did not select 44100 Hz");
  }
}

void Harness::fail(const char *fmt, ...) {
  // Later failures are dropped, so the report names the first one; text beyond 511 characters is
  // cut.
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

void set_trace(bool on) { g_trace = on; }

std::string run_input(const uint8_t *data, size_t size) {
  Harness harness;
  return harness.run(data, size);
}

}  // namespace vadfuzz
