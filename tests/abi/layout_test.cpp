// Layout of the public records on the target, as the C and the C++ compilers
// see the header, against the layout the binary interface fixes: 32-bit ARM
// (AAPCS, and any other ILP32 target) and LP64 Linux.
#include <stddef.h>

#include <string>

#include <gtest/gtest.h>

#include "layout.h"
#include "velmora_vad.h"

namespace {

struct Row {
  const char *what;
  size_t value;        // as the C++ compiler sees it
  size_t ilp32, lp64;  // fixed by the interface
};

const Row kLayout[] = {
    {"VadHandle.pInOut", offsetof(VadHandle, pInOut), 0, 0},
    {"VadHandle.frameLength", offsetof(VadHandle, frameLength), 4, 8},
    {"VadHandle.samplingRate", offsetof(VadHandle, samplingRate), 8, 12},
    {"VadHandle.channelMode", offsetof(VadHandle, channelMode), 12, 16},
    {"VadHandle.workSamples", offsetof(VadHandle, workSamples), 14, 18},
    {"sizeof VadHandle", sizeof(VadHandle), 16, 24},
    {"alignof VadHandle", alignof(VadHandle), 4, 8},
    {"VadCoefRecord.gain", offsetof(VadCoefRecord, gain), 0, 0},
    {"VadCoefRecord.b1", offsetof(VadCoefRecord, b1), 2, 2},
    {"VadCoefRecord.b2", offsetof(VadCoefRecord, b2), 4, 4},
    {"VadCoefRecord.a1", offsetof(VadCoefRecord, a1), 6, 6},
    {"VadCoefRecord.a2", offsetof(VadCoefRecord, a2), 8, 8},
    {"sizeof VadCoefRecord", sizeof(VadCoefRecord), 10, 10},
    {"alignof VadCoefRecord", alignof(VadCoefRecord), 2, 2},
    {"sizeof m_left_tmp", sizeof m_left_tmp, 8192, 8192},
    {"sizeof m_VAD_data1", sizeof m_VAD_data1, 8, 8},
    {"sizeof m_VAD_data2", sizeof m_VAD_data2, 8, 8},
    {"sizeof m_counter", sizeof m_counter, 2, 2},
    {"sizeof m_VAD_ENERGY", sizeof m_VAD_ENERGY, 8, 8},
    {"sizeof VOICE_THR", sizeof VOICE_THR, 8, 8},
    {"sizeof m_VAD_coef1", sizeof m_VAD_coef1, 4, 8},
};

constexpr bool kIlp32 = sizeof(void *) == 4;

// On 32-bit ARM the build itself fails when the layout is off.
#if defined(__arm__)
static_assert(sizeof(void *) == 4 && sizeof(long) == 4, "32-bit ARM is ILP32");
static_assert(offsetof(VadHandle, pInOut) == 0);
static_assert(offsetof(VadHandle, frameLength) == 4);
static_assert(offsetof(VadHandle, samplingRate) == 8);
static_assert(offsetof(VadHandle, channelMode) == 12);
static_assert(offsetof(VadHandle, workSamples) == 14);
static_assert(sizeof(VadCoefRecord) == 10);
static_assert(offsetof(VadCoefRecord, gain) == 0 && offsetof(VadCoefRecord, b1) == 2 &&
              offsetof(VadCoefRecord, b2) == 4 && offsetof(VadCoefRecord, a1) == 6 &&
              offsetof(VadCoefRecord, a2) == 8);
static_assert(alignof(int64_t) == 8 && alignof(double) == 8, "AAPCS: 8-byte doubles and int64");
#endif

TEST(AbiLayout, CxxViewMatchesTheInterface) {
  static_assert(sizeof(void *) == 4 || sizeof(void *) == 8);
  for (const Row &row : kLayout) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.value, kIlp32 ? row.ilp32 : row.lp64);
  }
}

TEST(AbiLayout, CViewMatchesTheCxxView) {
  ASSERT_EQ(velmora_c_layout_rows, sizeof kLayout / sizeof kLayout[0]);
  for (size_t i = 0; i < velmora_c_layout_rows; ++i) {
    SCOPED_TRACE(kLayout[i].what);
    ASSERT_EQ(std::string(velmora_c_layout[i].what), kLayout[i].what);
    EXPECT_EQ(velmora_c_layout[i].value, kLayout[i].value);
  }
}

// The flexible work area starts right after the fields and has the
// alignment of a sample; a handle block from malloc holds the record and its
// samples back to back.
TEST(AbiLayout, WorkAreaFollowsTheFields) {
  EXPECT_EQ(offsetof(VadHandle, workSamples),
            offsetof(VadHandle, channelMode) + sizeof(int16_t));
  EXPECT_EQ(offsetof(VadHandle, workSamples) % alignof(int16_t), 0u);
}

}  // namespace
