// The handle family: initialisation, configuration calls and the execute
// call, checked against direct engine calls.
#include <gtest/gtest.h>

#include <memory>

#include "detector_state.h"
#include "test_signals.h"

using namespace vadtest;

namespace {

// A handle record with room for `samples` work samples.
struct HandleBuffer {
  // The uint64_t array keeps the record 8-byte aligned, and dividing by 8 and adding 1 rounds the
  // byte count up, so the work samples behind the record always fit. The trailing () zeroes the
  // memory, which the whole-record memcmp further down relies on.
  explicit HandleBuffer(size_t samples)
      : storage(new uint64_t[(sizeof(VadHandle) + samples * sizeof(int16_t)) / 8 + 1]()) {}
  VadHandle *get() { return reinterpret_cast<VadHandle *>(storage.get()); }
  std::unique_ptr<uint64_t[]> storage;
};

// The 1.8 gain (Q14) as a model: floor(v * 29491 / 16384), low 16 bits.
int16_t model_gain_1p8(int16_t v) {
  // The product fits in 32 bits, since 32768 * 29491 is about 966 million. The right shift rounds
  // towards minus infinity, which makes the gain uneven around zero: 1000 gives 1799 but -1000
  // gives -1800.
  const int32_t p = (int32_t{v} * 29491) >> 14;
  return static_cast<int16_t>(static_cast<uint16_t>(p & 0xffff));
}

// Leaves the handle with frame length 0, a null sample pointer and channel mode 2, so a test must
// set pInOut and frameLength itself before it executes. The engine state is global, so calling
// this also discards whatever an earlier handle had built up.
void handle_setup(VadHandle *h, int rate) {
  reset_to_load_state();
  VoiceActivityDetectionInit();
  VoiceActivityDetectionConfigAll(h, rate, 0, nullptr, 2, 0, 0, 0);
}

}  // namespace

TEST(HandleConfig, InitSelects16kHzAt36dBAndKeepsTheThreshold) {
  reset_to_load_state();
  // This differs from the -5.0 that configuring 16000 Hz would store, so an init that wrote the
  // threshold would be noticed.
  VOICE_THR = -9.0;
  EXPECT_EQ(VoiceActivityDetectionInit(), 0);
  EXPECT_EQ(m_vad_frame_size, 512);
  EXPECT_EQ(m_VAD_Fs, 16000);
  ASSERT_NE(m_VAD_coef1, nullptr);
  EXPECT_EQ(m_VAD_coef1->gain, 15935);
  EXPECT_EQ(m_gain_dB, 36);
  EXPECT_EQ(m_gain_reducer, 519);
  EXPECT_EQ(VOICE_THR, -9.0);
  EXPECT_EQ(m_MeanE, 0.001);
  EXPECT_EQ(m_HangOverCnt_thrs, 45);
}

TEST(HandleConfig, SamplingRateSetsProfileAndThreshold) {
  const struct {
    int rate, frame;
    double thr;
  } cases[] = {
      {8000, 256, -4.0},   {11025, 256, -4.0}, {12000, 256, -4.0},
      {16000, 512, -5.0},  {22050, 768, -6.0}, {24000, 768, -7.0},
      {32000, 1024, -8.0}, {44100, 1280, -9.0}, {48000, 1536, -10.0},
  };
  HandleBuffer hb(0);
  VadHandle *h = hb.get();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rate);
    reset_to_load_state();
    VoiceActivityDetectionInit();
    // No row of the table holds 1.5, so the comparison below passes only if the rate call really
    // wrote the threshold.
    VOICE_THR = 1.5;
    EXPECT_EQ(VoiceActivityDetectionSamplingRateConfig(h, c.rate), 0);
    EXPECT_EQ(h->samplingRate, c.rate);
    EXPECT_EQ(m_vad_frame_size, c.frame);
    EXPECT_EQ(m_VAD_Fs, c.rate);
    EXPECT_EQ(VOICE_THR, c.thr);
  }
  // An unsupported rate: 44100 Hz coefficients, frame size and threshold kept.
  reset_to_load_state();
  VoiceActivityDetectionInit();
  // Selecting 44100 first captures its coefficient row. Going through 16000 before 9600 then
  // separates the two effects: the coefficients must return to the captured row, while frame size
  // 512 and threshold -5.0 must be those of 16000 rather than 1280 and -9.0.
  VoiceActivityDetectionSamplingRateConfig(h, 44100);
  const VadCoefRecord *row44100 = m_VAD_coef1;
  VoiceActivityDetectionSamplingRateConfig(h, 16000);
  VoiceActivityDetectionSamplingRateConfig(h, 9600);
  EXPECT_EQ(h->samplingRate, 9600);
  EXPECT_EQ(m_VAD_coef1, row44100);
  EXPECT_EQ(m_vad_frame_size, 512);
  EXPECT_EQ(VOICE_THR, -5.0);
}

TEST(HandleConfig, SingleCallsStoreTheirFields) {
  HandleBuffer hb(0);
  VadHandle *h = hb.get();
  int16_t samples[4];
  // The field has 16 bits, so the value is cut to its low half: 70000 - 65536 = 4464. The channel
  // mode below is cut the same way, from 0x12345 to 0x2345.
  EXPECT_EQ(VoiceActivityDetectionFrameLengthConfig(h, 70000), 0);
  EXPECT_EQ(h->frameLength, 4464);
  EXPECT_EQ(VoiceActivityDetectionFrameLengthConfig(h, -2), 0);
  EXPECT_EQ(h->frameLength, -2);
  EXPECT_EQ(VoiceActivityDetectionInOutConfig(h, samples), 0);
  EXPECT_EQ(h->pInOut, samples);
  EXPECT_EQ(VoiceActivityDetectionChannelModeConfig(h, 0x12345), 0);
  EXPECT_EQ(h->channelMode, 0x2345);
  // The three parameters must leave the fields stored earlier alone, hence the second look at
  // frame length and channel mode.
  EXPECT_EQ(VoiceActivityDetectionParamConfig(h, 1, 2, 3), 0);
  EXPECT_EQ(h->frameLength, -2);
  EXPECT_EQ(h->channelMode, 0x2345);
}

TEST(HandleConfig, ConfigAllEqualsTheFiveCallsInOrder) {
  HandleBuffer a(0), b(0);
  int16_t samples[4];
  reset_to_load_state();
  VoiceActivityDetectionInit();
  EXPECT_EQ(VoiceActivityDetectionConfigAll(a.get(), 22050, 70000, samples, 2, 7, 8, 9), 0);
  // Engine state, threshold and coefficient pointer are globals, so they are copied here before
  // the reset for the second handle overwrites them.
  const Snapshot engine_a = snapshot();
  const double thr_a = VOICE_THR;
  const VadCoefRecord *coef_a = m_VAD_coef1;

  reset_to_load_state();
  VoiceActivityDetectionInit();
  VoiceActivityDetectionSamplingRateConfig(b.get(), 22050);
  VoiceActivityDetectionFrameLengthConfig(b.get(), 70000);
  VoiceActivityDetectionInOutConfig(b.get(), samples);
  VoiceActivityDetectionChannelModeConfig(b.get(), 2);
  VoiceActivityDetectionParamConfig(b.get(), 7, 8, 9);
  // Comparing raw bytes works because both buffers start zeroed, padding included, and both
  // handles were given the same samples pointer.
  EXPECT_EQ(memcmp(a.get(), b.get(), sizeof(VadHandle)), 0);
  EXPECT_TRUE(snapshot() == engine_a);
  EXPECT_EQ(VOICE_THR, thr_a);
  EXPECT_EQ(m_VAD_coef1, coef_a);
  EXPECT_EQ(m_vad_frame_size, 768);
}

TEST(HandleExe, InputGainOf1Point8Wraps) {
  // The pairs sit on both sides of the 16-bit limit. 18204 scales to 32766 and still fits; 18205
  // scales to 32768 and wraps to -32768; 32767 scales to 58980 and wraps to 58980 - 65536 = -6556.
  // The gain must wrap, not saturate.
  const struct {
    int16_t in, out;
  } cases[] = {{1000, 1799},    {-1000, -1800}, {18204, 32766}, {-18204, -32767},
               {18205, -32768}, {32767, -6556}, {-32768, 6554}, {0, 0}};
  HandleBuffer hb(8);
  VadHandle *h = hb.get();
  handle_setup(h, 16000);
  int16_t in[8];
  for (size_t i = 0; i < 8; ++i) in[i] = cases[i].in;
  h->pInOut = in;
  h->frameLength = 16;
  VoiceActivityDetectionExe(h);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(h->workSamples[i], cases[i].out) << cases[i].in;
    EXPECT_EQ(h->workSamples[i], model_gain_1p8(cases[i].in));
  }
}

// The execute call reads frameLength as bytes and writes the sample count back into the same
// field. A caller that doesn't set the length again before each call therefore processes half as
// much each time: 320, 160, then 80 samples, 560 in total.
TEST(HandleExe, LengthInBytesBecomesSamplesAndHalvesOnEveryCall) {
  HandleBuffer hb(400);
  VadHandle *h = hb.get();
  handle_setup(h, 16000);
  auto signal = test_signal(400);
  h->pInOut = signal.data();
  h->channelMode = 5;
  h->frameLength = 641;  // acts as 640
  VoiceActivityDetectionExe(h);
  EXPECT_EQ(h->frameLength, 320);
  EXPECT_EQ(h->channelMode, 1);
  EXPECT_EQ(m_counter, 320);
  VoiceActivityDetectionExe(h);
  EXPECT_EQ(h->frameLength, 160);
  EXPECT_EQ(m_counter, 480);
  VoiceActivityDetectionExe(h);
  EXPECT_EQ(h->frameLength, 80);
  // A finished frame restarts the counter at 1, not 0, so the 48 samples after the frame end leave
  // it at 49.
  EXPECT_EQ(m_counter, 1 + (560 - 512));  // the first frame ended at sample 512
}

TEST(HandleExe, LengthsWithoutWholeSamplesWriteNothing) {
  HandleBuffer hb(8);
  VadHandle *h = hb.get();
  for (int16_t length : {int16_t{0}, int16_t{1}, int16_t{-1}, int16_t{-2}, int16_t{-640}, int16_t{-32768}}) {
    SCOPED_TRACE(length);
    // Setup runs again for each length, so one case cannot influence the next.
    handle_setup(h, 16000);
    int16_t in[8] = {100, 200, 300, 400, 500, 600, 700, 800};
    h->pInOut = in;
    h->frameLength = length;
    h->channelMode = 7;
    // The marker values -5, channel mode 7 and decision 1 would all be disturbed by a call that
    // did any work. The decision of 1 also shows that the returned 0 is a fixed answer here and
    // not the current decision.
    for (int i = 0; i < 8; ++i) h->workSamples[i] = -5;
    m_VAD_DECISION = 1;
    const Snapshot before = snapshot();
    EXPECT_EQ(VoiceActivityDetectionExe(h), 0);
    EXPECT_EQ(h->frameLength, length);
    EXPECT_EQ(h->channelMode, 7);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(h->workSamples[i], -5);
    EXPECT_TRUE(snapshot() == before);
  }
}

TEST(HandleExe, MatchesEngineCallsOnTheScaledSamples) {
  // Block sizes in bytes, including one above the engine's 4096 samples.
  for (int bytes : {640, 320, 2, 10000, 32766}) {
    SCOPED_TRACE(bytes);
    // 10000 bytes are 5000 samples, which is above 4096, and 32766 is the largest even length an
    // int16_t can hold. A length of 2 bytes runs the detector one sample at a time.
    const int half = bytes / 2;
    const auto signal = test_signal(static_cast<size_t>(half) * 6, static_cast<unsigned>(bytes));
    HandleBuffer hb(static_cast<size_t>(half));
    VadHandle *h = hb.get();
    handle_setup(h, 16000);
    // Both passes use the same global engine, so they cannot run side by side. The handle pass
    // records its decision and a snapshot after each block, and the direct pass is compared with
    // those.
    std::vector<int> by_handle;
    std::vector<Snapshot> states;
    for (int b = 0; b < 6; ++b) {
      h->pInOut = const_cast<int16_t *>(&signal[static_cast<size_t>(half) * b]);
      h->frameLength = static_cast<int16_t>(bytes);
      by_handle.push_back(VoiceActivityDetectionExe(h));
      states.push_back(snapshot());
    }

    engine_setup(16000);
    // Configuring the handle for 16000 Hz set this threshold, so the direct run needs the same one
    // before decisions can match.
    Zorva_VOR_SetThr(-5.0);
    for (int b = 0; b < 6; ++b) {
      std::vector<int16_t> scaled(static_cast<size_t>(half));
      for (int i = 0; i < half; ++i) scaled[i] = model_gain_1p8(signal[static_cast<size_t>(half) * b + i]);
      EXPECT_EQ(Zorva_VOR(scaled.data(), scaled.data(), half), by_handle[b]);
      EXPECT_TRUE(snapshot() == states[b]) << "block " << b;
    }
  }
}

TEST(HandleExe, DigitalSilenceIsSilentAtEveryRate) {
  for (const RateRow &rate : kRates) {
    SCOPED_TRACE(rate.rate_hz);
    const int half = rate.rate_hz / 50;  // 20 ms blocks
    HandleBuffer hb(static_cast<size_t>(half));
    VadHandle *h = hb.get();
    handle_setup(h, rate.rate_hz);
    std::vector<int16_t> zeros(static_cast<size_t>(half), 0);
    int last = -1;
    // Warm-up (26 frames) and hangover (45 frames) pass within 80 frames.
    const int blocks = 80 * rate.frame_samples / half + 1;
    // At 16000 Hz this is 80 * 512 / 320 + 1 = 129 blocks, or 41280 samples, which hold 80 frames
    // because frames after the first advance by 511 samples.
    for (int b = 0; b < blocks; ++b) {
      h->pInOut = zeros.data();
      h->frameLength = static_cast<int16_t>(2 * half);
      last = VoiceActivityDetectionExe(h);
    }
    EXPECT_EQ(last, 0);
    // 26 + 45 = 71 frames may still be warm-up or hangover, so the final decision only proves
    // something from frame 72 on.
    EXPECT_GE(m_frm_cnt, 72);
  }
}
