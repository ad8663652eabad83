// The engine family's calls (Zorva_VOR_Init, _SetFs, _SetMode,
// _SetHangOverTime, _SetThr, Zorva_VOR, Zorva_VOR_VAD_frame) and what each
// must leave in the state; a processed block is compared with the general
// arithmetic.
#include <math.h>

#include <vector>

#include "call_arguments.h"
#include "general_signal_path.h"
#include "harness.h"

namespace vadfuzz {

// Each operation makes one library call between two state captures, then passes both to
// expect_changes with a mask of the fields the call may alter. Operations that also judge the work
// buffer run save_tmp first, since tmp_unchanged_from compares against that copy. A processed
// block is replayed by SignalPath from the captured starting state and compared bit for bit.
// Updates to the rx_ flags come before check_invariants, because they decide which ranges it
// enforces.
void Harness::op_init() {
  trace("Zorva_VOR_Init()");
  const State s0 = State::capture();
  save_tmp();
  Zorva_VOR_Init();
  const State s1 = State::capture();
  after_init();
  // Initialisation must act like selecting the rate already stored, so s0.fs is the expected rate,
  // supported or not. The statistic fields may change too; check_init_result tests their exact
  // values.
  check_set_fs(s0, s1, s0.fs, kStatisticFields, "Zorva_VOR_Init");
  check_init_result(s0, s1, "Zorva_VOR_Init");
  check_invariants("Zorva_VOR_Init");
}

void Harness::op_set_fs(int fs) {
  trace("Zorva_VOR_SetFs(%d)", fs);
  const State s0 = State::capture();
  Zorva_VOR_SetFs(fs);
  check_set_fs(s0, State::capture(), fs, 0, "Zorva_VOR_SetFs");
  check_invariants("Zorva_VOR_SetFs");
}

void Harness::op_set_mode(int mode) {
  trace("Zorva_VOR_SetMode(%d)", mode);
  const State s0 = State::capture();
  Zorva_VOR_SetMode(mode);
  const State s1 = State::capture();
  expect_changes(s0, s1, bit(k_gain_db) | bit(k_gain_reducer), "Zorva_VOR_SetMode");
  check(s1.gain_db == mode, "Zorva_VOR_SetMode did not store the mode");
  check(s1.gain_reducer >= 0, "Zorva_VOR_SetMode gave a negative gain");
  // The signal path computes gain * sample >> 15, so 32768 leaves samples alone: 32768 * 1000 >>
  // 15 is 1000.
  if (mode == 0) check(s1.gain_reducer == 32768, "mode 0 did not give unity gain");
  check_invariants("Zorva_VOR_SetMode");
}

void Harness::op_set_hangover(int frames) {
  trace("Zorva_VOR_SetHangOverTime(%d)", frames);
  const State s0 = State::capture();
  Zorva_VOR_SetHangOverTime(frames);
  const State s1 = State::capture();
  // Zero must leave all fields as they were, hence the empty mask. Other values are stored as
  // given, including 999 and -999, which op_block treats as forced decisions.
  expect_changes(s0, s1, frames != 0 ? bit(k_hang_thrs) : 0, "Zorva_VOR_SetHangOverTime");
  if (frames != 0) check(s1.hang_thrs == frames, "the hangover length was not stored");
  check_invariants("Zorva_VOR_SetHangOverTime");
}

void Harness::op_set_thr(double thr) {
  trace("Zorva_VOR_SetThr(%a)", thr);
  const State s0 = State::capture();
  Zorva_VOR_SetThr(thr);
  const State s1 = State::capture();
  // Both 0.0 and -0.0 compare equal to zero and must change nothing. NaN compares unequal, so it
  // must be stored, and needs isnan because it never equals itself.
  expect_changes(s0, s1, thr != 0.0 ? bit(k_voice_thr) : 0, "Zorva_VOR_SetThr");
  if (thr != 0.0)
    check(s1.voice_thr == thr || (isnan(thr) && isnan(s1.voice_thr)),
          "the threshold was not stored");
  check_invariants("Zorva_VOR_SetThr");
}

// Zorva_VOR on a mono block (shape 0), two distinct buffers (1) or two
// overlapping views of one buffer (2).
void Harness::op_block(Input &in, int shape) {
  int32_t n = any_block(in);
  // Cuts the block to the remaining sample budget, shared with op_handle_exe. Zero and negative
  // sizes pass through to the empty-block case.
  if (n > 0 && n > kSampleBudget - samples_used_)
    n = static_cast<int32_t>(kSampleBudget - samples_used_);
  if (n > 0) samples_used_ += n;
  const long len = n > 0 ? n : 0;
  // An offset of 1 to 3 samples keeps the two pointers different, because SignalPath treats equal
  // pointers as mono. The buffer grows by the same amount: 160 samples at offset 3 need 163.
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
  // Besides detecting writes to the input, these copies justify the replay in check_signal_path,
  // which rereads the same samples after the call.
  std::vector<int16_t> copy_a(a.p, a.p + a.n), copy_b(b.p, b.p + b.n);

  trace("Zorva_VOR(%s, %d)",
        shape == 0   ? "mono"
        : shape == 1 ? "two buffers"
                     : "overlapping",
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
  // Forced decisions are tested first: with a hangover of 999 or -999 they win over the bypass and
  // over an empty block.
  if (s0.hang_thrs == 999 || s0.hang_thrs == -999) {
    const int forced = s0.hang_thrs == 999 ? 1 : 0;
    check(r == forced && s1.decision == forced, "a forced decision was not applied");
    expect_changes(s0, s1, unchanged_but_ceiling | bit(k_decision), "a forced Zorva_VOR");
    check(tmp_unchanged_from(0), "a forced Zorva_VOR wrote the work buffer");
  } else if (s0.gain_db == 0) {
    // The bypass returns 1 without storing it: the decision is not in the mask, so the previous
    // one must survive.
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
                   unchanged_but_ceiling | kSignalPathFields | bit(k_mean_e) | bit(k_mean_szc) |
                       bit(k_frm_cnt) | bit(k_hang_cnt),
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
void Harness::check_signal_path(const State &s0, const State &s1, const int16_t *left,
                                const int16_t *right, int32_t n) {
  SignalPath p{{s0.data1_0, s0.data1_1},
               {s0.data2_0, s0.data2_1},
               static_cast<uint64_t>(s0.energy),
               s0.counter};
  std::vector<int16_t> out;
  p.run(left, right, n, s0.gain_reducer, *s0.coef1, s0.frame_size, out);
  check(p.s1[0] == s1.data1_0 && p.s1[1] == s1.data1_1 && p.s2[0] == s1.data2_0 &&
            p.s2[1] == s1.data2_1,
        "Zorva_VOR's filter state differs from the general arithmetic");
  check(p.energy == static_cast<uint64_t>(s1.energy) && p.counter == s1.counter,
        "Zorva_VOR's frame energy or position differs from the general arithmetic");
  // The work buffer holds just the final chunk, from index 0. Subtracting 1 before dividing makes
  // an exact multiple yield a full chunk: n = 2 * kWorkBuffer gives kWorkBuffer, not 0, and
  // kWorkBuffer + 5 gives 5.
  const int32_t last_chunk = n - (n - 1) / kWorkBuffer * kWorkBuffer;
  check(same_bytes(out.data() + (n - last_chunk), m_left_tmp,
                   static_cast<size_t>(last_chunk) * sizeof(int16_t)),
        "Zorva_VOR's filter output differs from the general arithmetic");
}

void Harness::op_frame(double energy) {
  trace("Zorva_VOR_VAD_frame(%a)", energy);
  const State s0 = State::capture();
  save_tmp();
  const int r = Zorva_VOR_VAD_frame(energy);
  const State s1 = State::capture();
  // Mean energy tracked under a written ceiling may leave its usual range, so check_invariants
  // skips that test until after_init clears the flag.
  if (rx_.ceiling_written) rx_.statistics_written = true;  // tracked against that ceiling
  if (r != 0 && r != 1) fail("Zorva_VOR_VAD_frame returned %d", r);
  check(r == s1.decision, "Zorva_VOR_VAD_frame did not store its decision");
  expect_changes(
      s0, s1, bit(k_mean_e) | bit(k_mean_szc) | bit(k_frm_cnt) | bit(k_hang_cnt) | bit(k_decision),
      "Zorva_VOR_VAD_frame");
  check(tmp_unchanged_from(0), "Zorva_VOR_VAD_frame wrote the work buffer");
  // The count stops at kMaxFrameCount instead of wrapping. Below it, even a negative count rises
  // by one: -3 becomes -2.
  check(s1.frm_cnt == (s0.frm_cnt < kMaxFrameCount ? s0.frm_cnt + 1 : s0.frm_cnt),
        "Zorva_VOR_VAD_frame miscounted the frame");
  check_invariants("Zorva_VOR_VAD_frame");
}

}  // namespace vadfuzz
