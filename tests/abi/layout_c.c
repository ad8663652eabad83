/* The public records and variables as a C99 compiler lays them out. */
#include <stddef.h>

#include "layout.h"
#include "velmora_vad.h"

/* C99 has no alignment operator of its own (_Alignof came with C11), so the compilers' extension
   is used. */
#define ALIGN_OF(type) __alignof__(type)

/* The rows must keep the names and order of kLayout in layout_test.cpp, which compares the two
   tables index by index. A new field or variable therefore needs a row at the same place in both. */
const struct velmora_layout_row velmora_c_layout[] = {
    {"VadHandle.pInOut", offsetof(VadHandle, pInOut)},
    {"VadHandle.frameLength", offsetof(VadHandle, frameLength)},
    {"VadHandle.samplingRate", offsetof(VadHandle, samplingRate)},
    {"VadHandle.channelMode", offsetof(VadHandle, channelMode)},
    {"VadHandle.workSamples", offsetof(VadHandle, workSamples)},
    {"sizeof VadHandle", sizeof(VadHandle)},
    {"alignof VadHandle", ALIGN_OF(VadHandle)},
    {"VadCoefRecord.gain", offsetof(VadCoefRecord, gain)},
    {"VadCoefRecord.b1", offsetof(VadCoefRecord, b1)},
    {"VadCoefRecord.b2", offsetof(VadCoefRecord, b2)},
    {"VadCoefRecord.a1", offsetof(VadCoefRecord, a1)},
    {"VadCoefRecord.a2", offsetof(VadCoefRecord, a2)},
    {"sizeof VadCoefRecord", sizeof(VadCoefRecord)},
    {"alignof VadCoefRecord", ALIGN_OF(VadCoefRecord)},
    {"sizeof m_left_tmp", sizeof m_left_tmp},
    {"sizeof m_VAD_data1", sizeof m_VAD_data1},
    {"sizeof m_VAD_data2", sizeof m_VAD_data2},
    {"sizeof m_counter", sizeof m_counter},
    {"sizeof m_VAD_ENERGY", sizeof m_VAD_ENERGY},
    {"sizeof VOICE_THR", sizeof VOICE_THR},
    {"sizeof m_VAD_coef1", sizeof m_VAD_coef1},
};

/* Exported as a variable because the header declares the table without a size, so other sources
   cannot take its sizeof. The test checks this count before it walks the rows. */
const size_t velmora_c_layout_rows = sizeof velmora_c_layout / sizeof velmora_c_layout[0];
