// Direct writes of the legacy library's exported variables, as a client
// may make them, and the invariants each write suspends.
#include <stdint.h>

#include "call_arguments.h"
#include "harness.h"

namespace vadfuzz {
namespace {

// Values for a direct write, by the variable's type.
void write_value(Input &in, int32_t &v) { v = any_int(in); }
void write_value(Input &in, int16_t &v) { v = in.i16(); }
void write_value(Input &in, double &v) { v = any_double(in); }
void write_value(Input &in, int64_t &v) {
  static const int64_t special[] = {
      0, -1, INT64_MAX, INT64_MIN, int64_t{1} << 62, -(int64_t{1} << 53)};
  v = (in.u8() & 1) ? pick(in, special) : static_cast<int64_t>(in.u64());
}
void write_value(Input &in, const VadCoefRecord *&v) {
  const uint8_t k = in.u8();
  v = k >= kRateCount * 16 ? nullptr : g_rows[k % kRateCount];
}
void trace_value(const char *name, int64_t v) {
  trace("write %s = %lld", name, static_cast<long long>(v));
}
void trace_value(const char *name, int32_t v) { trace_value(name, int64_t{v}); }
void trace_value(const char *name, int16_t v) { trace_value(name, int64_t{v}); }
void trace_value(const char *name, double v) { trace("write %s = %a", name, v); }
void trace_value(const char *name, const VadCoefRecord *v) {
  trace("write %s = row %d", name, v ? row_of(v) : -1);
}

}  // namespace

// Direct write of one exported variable (any field of the state's field
// list, with a value of its type), or of the work buffer, or of a pair of
// variables chosen together; relaxes what the write can break.
void Harness::op_write(Input &in) {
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
    case kFieldCount + 1:
      fill(in, m_left_tmp, kWorkBuffer);
      trace("write m_left_tmp (whole)");
      break;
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
      trace("write m_HangOverCnt = %d, m_HangOverCnt_thrs = %d", m_HangOverCnt, m_HangOverCnt_thrs);
      break;
    }
  }
  // What the write may have broken.
  switch (which) {
    case k_update_e_thrs:
      rx_.ceiling_written = true;
      break;
    case k_mean_e:
    case k_coef:
    case k_c_coef:
      rx_.statistics_written = true;
      break;
    case k_frm_cnt:
      if (m_frm_cnt < 0 || m_frm_cnt > kMaxFrameCount) rx_.frame_count_out = true;
      break;
    case k_decision:
      if (m_VAD_DECISION != 0 && m_VAD_DECISION != 1) {
        rx_.decision_written = true;
        rx_.written_decision = m_VAD_DECISION;
      }
      break;
    default:
      break;
  }
  check_invariants("a direct write");
}

}  // namespace vadfuzz
