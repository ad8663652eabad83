// The handle family's calls (VoiceActivityDetectionInit, the
// configuration calls, VoiceActivityDetectionExe) on a caller-owned handle
// sized exactly for its length, and what each must leave in the handle and
// the state.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "call_arguments.h"
#include "harness.h"

namespace vadfuzz {

// Runs the handle calls on memory the harness owns, with the handle and its input block allocated
// for the exact sample count wanted. Configuration operations fill the header and resize the slot;
// execution reads the block through the handle, and its output is checked sample by sample.
// Resizing preserves the header but frees the old handle, so pointers to it must be reloaded from
// slot_. An execution halves the stored frameLength, which affects the next one.
void HandleSlot::resize(size_t need, Input &input) {
  VadHandle *nh = static_cast<VadHandle *>(malloc(sizeof(VadHandle) + need * sizeof(int16_t)));
  if (nh == nullptr) abort();
  // Gives work samples that no call has written yet defined bytes, so whole handles can be copied
  // and compared.
  memset(nh, 0xA5, sizeof(VadHandle) + need * sizeof(int16_t));
  if (h != nullptr) memcpy(nh, h, sizeof(VadHandle));
  int16_t *nin = static_cast<int16_t *>(malloc(need * sizeof(int16_t)));
  // malloc(0) may return null, so that is a failure only when samples were requested.
  if (nin == nullptr && need != 0) abort();
  fill(input, nin, need);
  // Must precede the frees: it asks whether the handle still pointed at the old block.
  if (h != nullptr && h->pInOut == in) nh->pInOut = nin;
  free(h);
  free(in);
  h = nh;
  in = nin;
  work_cap = in_cap = need;
}

void Harness::op_handle_init() {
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
  // These values are fixed, whatever was configured before. The gain pair agrees with the >> 15
  // scaling: 519 / 32768 is about 0.0158, an attenuation of 36 dB.
  check(s1.gain_db == 36 && s1.gain_reducer == 519 && s1.coef1 == g_rows[3] &&
            s1.frame_size == 512 && s1.fs == 16000 && s1.hang_thrs == 45,
        "VoiceActivityDetectionInit set a wrong configuration");
  check_init_result(s0, s1, "VoiceActivityDetectionInit");
  check_invariants("VoiceActivityDetectionInit");
}

// The handle family's per-handle configuration leaves the detector state
// alone except for the rate profile and threshold.
void Harness::check_rate_config(const State &s0, const State &s1, int rate, const char *call) {
  // The mask allows a threshold change for any rate, so the else branch must test separately that
  // an unsupported one left it alone, with same_bits to cope with NaN.
  check_set_fs(s0, s1, rate, bit(k_voice_thr), call);
  const int i = rate_index(rate);
  if (i >= 0) {
    check(s1.voice_thr == kRateRows[i].threshold_db, "a supported rate set a wrong threshold");
  } else {
    check(same_bits(s1.voice_thr, s0.voice_thr), "an unsupported rate changed the threshold");
  }
  // The handle keeps the requested rate even when the detector falls back to another row.
  check(slot_.h->samplingRate == rate, "the rate was not stored in the handle");
}

void Harness::op_handle_config_all(Input &in) {
  const int rate = any_rate(in);
  const int length = any_length(in);
  const int mode = any_int(in);
  // Reading into locals fixes the decoding order; C++ leaves the evaluation order of function
  // arguments unspecified, so reads placed there could decode one input differently.
  const int p1 = any_int(in), p2 = any_int(in), p3 = any_int(in);
  // Sized by the length as the handle stores it, in 16 bits: 65540 counts as 4.
  const size_t need = HandleSlot::need_for(static_cast<int16_t>(length));
  slot_.release();
  slot_.resize(need, in);
  trace("VoiceActivityDetectionConfigAll(h, %d, %d, in[%zu], %d, %d, %d, %d)", rate, length, need,
        mode, p1, p2, p3);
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

void Harness::op_handle_config_one(Input &in) {
  // A missing handle is replaced by one without samples. Its length and block are set by hand,
  // since new memory holds the fill pattern and a later execution would take that as a length.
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
      // Comes last because it frees the handle h points to, and the length check above still reads
      // through h.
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

void Harness::op_handle_exe(Input &in) {
  if (slot_.h == nullptr) {
    in.u8();
    return;
  }
  VadHandle *h = slot_.h;
  // Half the stored length is processed, rounded towards zero: 321 gives 160, while 1 and -1 give
  // 0 and count as an empty execution.
  const int half = h->frameLength / 2;
  // The length lives in the handle, so a block over budget is skipped, not shortened as in
  // op_block.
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
  // An empty execution must leave the state alone, so a written ceiling then stays in force and
  // keeps its flag.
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
    // The halved length is written back, so repeated executions without reconfiguration process
    // 160, 80 and then 40 samples from an initial 320.
    check(h->frameLength == half && h->channelMode == 1 && h->pInOut == header.pInOut &&
              h->samplingRate == header.samplingRate,
          "VoiceActivityDetectionExe left the handle header wrong");
    for (int i = 0; i < half; ++i) {
      // The factor 29491 / 16384 is just under 1.8, and the cast wraps instead of saturating: 1000
      // gives 1799, but 20000 gives 35999, stored as -29537.
      const int16_t expected = static_cast<int16_t>((slot_.in[i] * 29491) >> 14);
      if (h->workSamples[i] != expected) {
        fail("workSamples[%d] is %d for input %d", i, h->workSamples[i], slot_.in[i]);
        break;
      }
    }
    // Work samples follow the header, so for half = 160 the comparison starts 320 bytes after it.
    // The slot keeps its size when frameLength is halved, so the next execution has a longer tail
    // to check.
    const size_t tail = sizeof(VadHandle) + static_cast<size_t>(half) * sizeof(int16_t);
    check(same_bytes(handle_before.data() + tail, reinterpret_cast<unsigned char *>(h) + tail,
                     slot_.bytes() - tail),
          "VoiceActivityDetectionExe wrote beyond the block in workSamples");
    expect_changes(s0, s1,
                   bit(k_update_e_thrs) | kSignalPathFields | bit(k_mean_e) | bit(k_mean_szc) |
                       bit(k_frm_cnt) | bit(k_hang_cnt),
                   "VoiceActivityDetectionExe");
    // Same precedence as in op_block: a forced decision, then the bypass, then the stored
    // decision.
    if (s0.hang_thrs == 999 || s0.hang_thrs == -999)
      check(r == (s0.hang_thrs == 999 ? 1 : 0), "a forced decision was not applied");
    else if (s0.gain_db == 0)
      check(r == 1, "the bypass did not return 1");
    else
      check(r == s1.decision, "VoiceActivityDetectionExe did not return the latest decision");
  }
  check_invariants("VoiceActivityDetectionExe");
}

}  // namespace vadfuzz
