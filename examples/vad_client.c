/*
 * vad_client.c - a plain C99 client of lib_VelmoraVAD_v01009.so.
 *
 * Needs nothing but velmora_vad.h and the shared object: no C++ runtime, no
 * math library, no other header of the project. It drives both function
 * families and reads and writes the detector's exported variables, and checks
 * that the library and the client see one and the same state:
 *   - values the library sets are the values the client reads;
 *   - values the client writes are the values the library works with.
 * Built as a non-PIE executable, the client holds copies of the variables
 * (copy relocations) and the library must use those copies, through its GOT;
 * a library that bound its variables locally would fail these checks.
 *
 * Prints one line per check and exits with status 0 when all of them pass.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velmora_vad.h"

static int failures = 0;

#define EXPECT(cond)                                                  \
  do {                                                                \
    if (!(cond)) {                                                    \
      printf("  failed: %s (line %d)\n", #cond, __LINE__);            \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

/* The state a freshly loaded library starts with, as seen by the client. */
static void load_time_values(void) {
  EXPECT(m_VAD_coef1 == NULL);
  EXPECT(m_vad_frame_size == 256);
  EXPECT(m_VAD_Fs == 44100);
  EXPECT(m_HangOverCnt_thrs == 0);
  EXPECT(m_gain_dB == 0);
  EXPECT(m_gain_reducer == 0);
  EXPECT(VOICE_THR == -9.0);
  EXPECT(m_update_e_thrs == 0.002);
  EXPECT(m_md_frm_cnt_thrs == 25);
  EXPECT(m_VAD_DECISION == 1);
  EXPECT(m_counter == 0);
  EXPECT(m_VAD_ENERGY == 0);
  EXPECT(sizeof m_left_tmp == 8192);
}

/* Values set by library calls are visible to the client. */
static void library_writes_client_reads(void) {
  VoiceActivityDetectionInit();
  EXPECT(m_gain_dB == 36);
  EXPECT(m_gain_reducer == 519);
  EXPECT(m_VAD_Fs == 16000);
  EXPECT(m_vad_frame_size == 512);
  EXPECT(m_HangOverCnt_thrs == 45);
  EXPECT(m_MeanE == 0.001);
  EXPECT(m_COEF == 0.985 && m_C_COEF == 0.015);
  EXPECT(m_WEIGHT_E == 1.0);

  Zorva_VOR_SetFs(48000);
  EXPECT(m_vad_frame_size == 1536);
  EXPECT(m_VAD_Fs == 48000);
  /* The 48000 Hz coefficient record, read through the exported pointer. */
  EXPECT(m_VAD_coef1 != NULL);
  if (m_VAD_coef1 != NULL) {
    EXPECT(m_VAD_coef1->gain == 16233);
    EXPECT(m_VAD_coef1->b1 == -16384 && m_VAD_coef1->b2 == 8192);
    EXPECT(m_VAD_coef1->a1 == 16232 && m_VAD_coef1->a2 == -8042);
  }

  Zorva_VOR_SetThr(-12.5);
  EXPECT(VOICE_THR == -12.5);
  Zorva_VOR_SetHangOverTime(7);
  EXPECT(m_HangOverCnt_thrs == 7);
}

/* Forced decisions and the bypass, selected by writing the variables. */
static void client_writes_control(void) {
  int16_t block[16] = {0};
  VoiceActivityDetectionInit();

  m_HangOverCnt_thrs = 999;
  m_VAD_DECISION = 0;
  EXPECT(Zorva_VOR(block, block, 16) == 1);
  EXPECT(m_VAD_DECISION == 1);

  m_HangOverCnt_thrs = -999;
  EXPECT(Zorva_VOR(block, block, 16) == 0);
  EXPECT(m_VAD_DECISION == 0);

  m_HangOverCnt_thrs = 45;
  m_gain_dB = 0; /* bypass: voice, nothing processed */
  m_counter = 3;
  EXPECT(Zorva_VOR(block, block, 16) == 1);
  EXPECT(m_counter == 3);
  EXPECT(m_update_e_thrs == 0.002);
}

/* Signal-path state written by the client is the state the library filters
   and frames with. */
static void client_writes_signal_path(void) {
  int16_t zeros[16] = {0};
  int i, nonzero = 0;

  VoiceActivityDetectionInit();
  Zorva_VOR_SetFs(48000); /* frames of 1536 samples */

  /* Zero input, zero filter state: nothing comes out. */
  m_VAD_data1[0] = m_VAD_data1[1] = 0;
  m_VAD_data2[0] = m_VAD_data2[1] = 0;
  m_counter = 0;
  m_VAD_ENERGY = 0;
  Zorva_VOR(zeros, zeros, 16);
  EXPECT(m_VAD_ENERGY == 0);
  EXPECT(m_counter == 16);

  /* Zero input, a filter state set by the client: the section rings. */
  m_VAD_data1[0] = 1 << 22;
  m_counter = 0;
  m_VAD_ENERGY = 0;
  Zorva_VOR(zeros, zeros, 16);
  EXPECT(m_VAD_ENERGY > 0);
  EXPECT(m_counter == 16);
  EXPECT(m_VAD_data1[0] != 1 << 22);
  for (i = 0; i < 16; ++i) nonzero += m_left_tmp[i] != 0;
  EXPECT(nonzero > 0);

  /* A frame position set by the client: the next sample ends the frame. */
  m_VAD_data1[0] = m_VAD_data1[1] = 0;
  m_VAD_data2[0] = m_VAD_data2[1] = 0;
  m_frm_cnt = 5;
  m_counter = (int16_t)(m_vad_frame_size - 1);
  m_VAD_ENERGY = 12345;
  Zorva_VOR(zeros, zeros, 1);
  EXPECT(m_frm_cnt == 6);
  EXPECT(m_counter == 1);
  EXPECT(m_VAD_ENERGY == 0);
}

/* The frame decision with a threshold and statistics written by the client. */
static void client_writes_statistics(void) {
  VoiceActivityDetectionInit();
  m_frm_cnt = 100;          /* past the warm-up */
  m_HangOverCnt_thrs = -1;  /* no hangover */
  m_HangOverCnt = 0;

  VOICE_THR = -1000.0;
  EXPECT(Zorva_VOR_VAD_frame(0.0) == 1);
  EXPECT(m_VAD_DECISION == 1);
  EXPECT(m_frm_cnt == 101);

  VOICE_THR = 1000.0;
  EXPECT(Zorva_VOR_VAD_frame(0.0) == 0);
  EXPECT(m_VAD_DECISION == 0);

  m_md_frm_cnt_thrs = 1000; /* back in the warm-up: always voice */
  EXPECT(Zorva_VOR_VAD_frame(0.0) == 1);
  m_md_frm_cnt_thrs = 25;

  VOICE_THR = -9.0;
}

/* The handle family through a caller-allocated VadHandle. */
static void handle_family(void) {
  enum { kSamples = 320, kBytes = 2 * kSamples };
  int16_t pcm[kSamples];
  VadHandle *h = (VadHandle *)malloc(sizeof(VadHandle) + kSamples * sizeof(int16_t));
  int i, block, voice = -1;

  EXPECT(h != NULL);
  if (h == NULL) return;
  memset(pcm, 0, sizeof pcm);

  VoiceActivityDetectionInit();
  EXPECT(VoiceActivityDetectionConfigAll(h, 16000, kBytes, pcm, 1, 0, 0, 0) == 0);
  EXPECT(h->samplingRate == 16000);
  EXPECT(h->frameLength == kBytes);
  EXPECT(h->pInOut == pcm);
  EXPECT(h->channelMode == 1);
  EXPECT(VOICE_THR == -5.0);

  /* Gain 1.8 into the work area, wrapping above 18204. */
  pcm[0] = 10000;
  pcm[1] = 18205;
  pcm[2] = -1;
  h->channelMode = 0;
  m_counter = 0;
  voice = VoiceActivityDetectionExe(h);
  EXPECT(voice == 0 || voice == 1);
  EXPECT(h->frameLength == kSamples);
  EXPECT(h->channelMode == 1);
  EXPECT(h->workSamples[0] == 17999);
  EXPECT(h->workSamples[1] == -32768);
  EXPECT(h->workSamples[2] == -2);
  EXPECT(m_counter == kSamples);

  /* Digital silence past the warm-up and the hangover is no voice. */
  memset(pcm, 0, sizeof pcm);
  for (block = 0; block < 200; ++block) {
    h->pInOut = pcm;
    h->frameLength = kBytes;
    voice = VoiceActivityDetectionExe(h);
  }
  EXPECT(voice == 0);

  /* A loud square wave is voice. */
  for (i = 0; i < kSamples; ++i) pcm[i] = (int16_t)((i / 8) % 2 ? 12000 : -12000);
  for (block = 0; block < 20; ++block) {
    h->pInOut = pcm;
    h->frameLength = kBytes;
    voice = VoiceActivityDetectionExe(h);
  }
  EXPECT(voice == 1);
  free(h);
}

int main(void) {
  static const struct {
    const char *name;
    void (*run)(void);
  } checks[] = {
      /* Must run first: it reads the values the library was loaded with. */
      {"load-time values", load_time_values},
      {"library writes, client reads", library_writes_client_reads},
      {"client writes the control variables", client_writes_control},
      {"client writes the signal path", client_writes_signal_path},
      {"client writes the statistics", client_writes_statistics},
      {"handle family", handle_family},
  };
  size_t i;
  for (i = 0; i < sizeof checks / sizeof checks[0]; ++i) {
    int before = failures;
    checks[i].run();
    printf("%s: %s\n", failures == before ? "ok" : "FAILED", checks[i].name);
  }
  return failures == 0 ? 0 : 1;
}
