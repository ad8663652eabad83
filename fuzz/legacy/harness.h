// The legacy library's fuzz harness: the input decoder, the detector state
// it tracks and the checks it makes after every call.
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
//
// The calls are spread by family: engine_family_calls.cpp (Zorva_VOR...),
// handle_family_calls.cpp (VoiceActivityDetection...), state_writes.cpp
// (direct writes); harness.cpp holds the loop, the opcode table and the
// checks every call shares; call_arguments.h the argument decoders.
#ifndef VELMORA_VAD_FUZZ_LEGACY_HARNESS_INTERNAL_H
#define VELMORA_VAD_FUZZ_LEGACY_HARNESS_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_input.h"
#include "model.h"
#include "state_snapshot.h"
#include "velmora_vad.h"

namespace vadfuzz {

using vadstate::bit;
using vadstate::Mask;
using vadstate::State;
using namespace vadstate;  // field enumerators k_*

// Bounds that keep one input fast.
constexpr int kMaxOps = 64;
constexpr long kSampleBudget = 120000;  // samples processed per input
// (samples per Zorva_VOR call: kMaxBlock in call_arguments.cpp)

// The model's facts, from the engine.
using velmora::kFallbackRow;
using velmora::kMaxFrameCount;
using velmora::kRateCount;
using velmora::kRateRows;
using velmora::rate_index;
constexpr int kWorkBuffer = velmora::kWorkBufferSamples;

// Prints one decoded call to stderr while tracing is on.
void trace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Row addresses of the library's rate table, learnt once by selecting every
// rate.
extern const VadCoefRecord *g_rows[kRateCount];
void learn_rows();
// The row index of p in the library's table, -1 for any other address.
int row_of(const VadCoefRecord *p);

// memcmp and memcpy that accept the null pointers of empty blocks.
inline bool same_bytes(const void *a, const void *b, size_t n) {
  return n == 0 || memcmp(a, b, n) == 0;
}
inline void copy_bytes(void *to, const void *from, size_t n) {
  if (n != 0) memcpy(to, from, n);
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
  void resize(size_t need, Input &input);
};

// Which invariants direct writes have suspended.
struct Relaxations {
  bool initialised = false;         // Zorva_VOR_Init ran since the reset
  bool statistics_written = false;  // m_MeanE, m_COEF or m_C_COEF written since
  bool ceiling_written = false;     // m_update_e_thrs written since the last block
  bool frame_count_out = false;     // m_frm_cnt written outside 0..10000
  bool decision_written = false;    // m_VAD_DECISION written outside 0..1
  int32_t written_decision = 0;
};

class Harness {
 public:
  std::string run(const uint8_t *data, size_t size);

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
  void check_invariants(const char *call);
  void after_init();
  void check_init_result(const State &s0, const State &s1, const char *call);
  // Expected state after Zorva_VOR_SetFs(fs) from s0.
  void check_set_fs(const State &s0, const State &s1, int fs, Mask also_allowed, const char *call);

  // One operation: its opcode, then its arguments.
  void step(Input &in);

  // The engine family (engine_family_calls.cpp).
  void op_init();
  void op_set_fs(int fs);
  void op_set_mode(int mode);
  void op_set_hangover(int frames);
  void op_set_thr(double thr);
  void op_block(Input &in, int shape);
  void check_signal_path(const State &s0, const State &s1, const int16_t *left,
                         const int16_t *right, int32_t n);
  void op_frame(double energy);

  // The handle family (handle_family_calls.cpp).
  void op_handle_init();
  void check_rate_config(const State &s0, const State &s1, int rate, const char *call);
  void op_handle_config_all(Input &in);
  void op_handle_config_one(Input &in);
  void op_handle_exe(Input &in);

  // Direct writes of the exported state (state_writes.cpp).
  void op_write(Input &in);
};

}  // namespace vadfuzz

#endif  // VELMORA_VAD_FUZZ_LEGACY_HARNESS_INTERNAL_H
