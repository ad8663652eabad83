/*
 * velmora_vad.h - public interface of lib_VelmoraVAD_v01009.so
 *
 * A bit-exact, fixed-point voice activity detector. An audio client
 * initialises it, configures a sampling rate, hands it blocks of 16-bit PCM
 * and gets 1 (voice) or 0 (no voice) per block.
 *
 * There is exactly one detector per process. Its whole state is the set of
 * process-wide variables declared at the end of this header; callers may read
 * them and write them. No call is thread-safe: callers must serialise every
 * call into the library and every access to its variables.
 *
 * Two function families:
 *   - the handle family (VoiceActivityDetection...), for audio clients: block
 *     lengths in bytes, mono only, a fixed input gain of 1.8;
 *   - the engine family (Zorva_VOR...), on which the handle family is built,
 *     usable directly: block lengths in samples, mono or two channels.
 *
 * Typical use through the handle family:
 *
 *     VoiceActivityDetectionInit();
 *     VoiceActivityDetectionConfigAll(h, 16000, 640, pcm, 1, 0, 0, 0);
 *     for each block of 320 samples in pcm:
 *         h->pInOut = block; h->frameLength = 640;
 *         voice = VoiceActivityDetectionExe(h);
 *
 * Supported sampling rates (Hz) and their frame sizes (samples):
 *   8000, 11025, 12000: 256    16000: 512    22050, 24000: 768
 *   32000: 1024                44100: 1280   48000: 1536
 *
 * Nothing is ever reported: out-of-range values are ignored or partly
 * applied exactly as documented for each call.
 *
 * The state variables have generic names (m_counter, m_frm_cnt, VOICE_THR,
 * m_MeanE, ...) in the global namespace. A client (or another library it
 * loads) that defines a global of the same name takes over the library's
 * variable through symbol interposition: the library then reads and writes
 * the client's variable. For example, a client that keeps its own block
 * count in a global int32_t m_frm_cnt and resets it every block holds the
 * detector in its warm-up: every block of digital silence is then reported
 * as voice (100 % instead of 0 %, test Client.OwnGlobalUnderALegacyName-
 * Interposes). Give a client's own globals other names, or make them
 * static; the instance library (velmora/vad.h) has no such names.
 */
#ifndef VELMORA_VAD_H
#define VELMORA_VAD_H

#include <stdint.h>

/* Marks the library's interface: the library is built with hidden
 * visibility, and only these names are exported (Android and Linux, GCC and
 * Clang). */
#define VELMORA_VAD_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Types                                                                     */
/* ------------------------------------------------------------------------ */

/*
 * Coefficients of one second-order high-pass section (10 bytes).
 * Each section computes, per sample, with s1/s2 its two delayed values:
 *   w = 2.5*x + a1*w[-1] + a2*w[-2],  y = w + b1*w[-1] + b2*w[-2],
 *   out = y * gain / 65536        (a1, a2, b1, b2 in Q13: 8192 is 1.0)
 */
typedef struct VadCoefRecord {
    int16_t gain; /* output scale, units of 1/65536 */
    int16_t b1;   /* feed-forward on the newest delayed value, Q13 */
    int16_t b2;   /* feed-forward on the older delayed value, Q13 */
    int16_t a1;   /* feedback on the newest delayed value, Q13 */
    int16_t a2;   /* feedback on the older delayed value, Q13 */
} VadCoefRecord;

/*
 * Caller-owned handle record of the handle family. Allocate it with room for
 * at least frameLength/2 samples in workSamples, for example
 *     malloc(sizeof(VadHandle) + max_samples * sizeof(int16_t)).
 * The handle carries only per-call parameters: the detector state stays
 * process-wide.
 */
typedef struct VadHandle {
    int16_t *pInOut;      /* caller's input block; only read */
    int16_t frameLength;  /* block length in bytes; VoiceActivityDetectionExe
                             replaces it with the length in samples */
    int32_t samplingRate; /* last rate configured; never read back */
    int16_t channelMode;  /* last mode configured; each execution with a
                             nonzero length sets it to 1; never read */
#ifdef __cplusplus
    __extension__
#endif
    int16_t workSamples[]; /* work area for the scaled copy of the block */
} VadHandle;

/* ------------------------------------------------------------------------ */
/* Handle family. Every call returns 0 unless stated otherwise; none checks   */
/* its arguments. A null handle is not allowed.                              */
/* ------------------------------------------------------------------------ */

/*
 * Initialises the detector: Zorva_VOR_Init(), Zorva_VOR_SetMode(36) (36 dB
 * attenuation, m_gain_reducer 519), Zorva_VOR_SetFs(16000). VOICE_THR keeps
 * its value (-9.0 after load). Returns 0.
 */
VELMORA_VAD_API int VoiceActivityDetectionInit(void);

/*
 * Stores rate in h->samplingRate and selects its profile with
 * Zorva_VOR_SetFs(rate). For a supported rate it then sets VOICE_THR:
 *   8000, 11025, 12000: -4.0   16000: -5.0   22050: -6.0   24000: -7.0
 *   32000: -8.0                44100: -9.0   48000: -10.0
 * An unsupported rate points the engine at the 44100 Hz coefficients, keeps
 * the frame size and leaves VOICE_THR unchanged. Returns 0.
 */
VELMORA_VAD_API int VoiceActivityDetectionSamplingRateConfig(VadHandle *h, int rate);

/* Stores the low 16 bits of length (block length in bytes) in
 * h->frameLength: 70000 stores 4464. Returns 0. */
VELMORA_VAD_API int VoiceActivityDetectionFrameLengthConfig(VadHandle *h, int length);

/* Stores samples in h->pInOut. Returns 0. */
VELMORA_VAD_API int VoiceActivityDetectionInOutConfig(VadHandle *h, int16_t *samples);

/* Stores the low 16 bits of mode in h->channelMode (the library never reads
 * it; blocks are always processed as mono). Returns 0. */
VELMORA_VAD_API int VoiceActivityDetectionChannelModeConfig(VadHandle *h, int mode);

/* Accepts three parameter words and has no effect. Returns 0. */
VELMORA_VAD_API int VoiceActivityDetectionParamConfig(VadHandle *h, int p1, int p2, int p3);

/*
 * Calls, in this order, VoiceActivityDetectionSamplingRateConfig(h, rate),
 * ...FrameLengthConfig(h, length), ...InOutConfig(h, samples),
 * ...ChannelModeConfig(h, mode) and ...ParamConfig(h, p1, p2, p3).
 * Returns 0.
 */
VELMORA_VAD_API int VoiceActivityDetectionConfigAll(VadHandle *h, int rate, int length,
                                                    int16_t *samples, int mode, int p1,
                                                    int p2, int p3);

/*
 * Runs the detector over the block h->pInOut of h->frameLength bytes.
 * With half = h->frameLength / 2 (truncated toward zero):
 *   - half <= 0 (frameLength 0, 1, -1, any negative value): returns 0 and
 *     writes nothing;
 *   - otherwise sets h->channelMode to 1 and h->frameLength to half (so a
 *     second call without setting the length again processes half as many
 *     samples), writes workSamples[i] = low 16 bits of
 *     (pInOut[i] * 29491) >> 14 (a gain of 1.8 that wraps above 18204 in
 *     magnitude: 18205 gives -32768), and returns
 *     Zorva_VOR(h->workSamples, h->workSamples, half).
 * h->pInOut must hold half samples and workSamples must have room for them.
 * Returns 1 (voice) or 0 (no voice).
 */
VELMORA_VAD_API int VoiceActivityDetectionExe(VadHandle *h);

/* ------------------------------------------------------------------------ */
/* Engine family. The setters return no value.                               */
/* ------------------------------------------------------------------------ */

/*
 * Initialises the frame statistics: m_MeanE 0.001, m_MeanSD and m_MeanSZC 0,
 * m_frm_cnt and m_HangOverCnt 0, m_COEF and m_COEFZC 0.985, m_C_COEF and
 * m_C_COEFZC 0.015, m_WEIGHT_E 1, the other weights 0; then re-applies
 * Zorva_VOR_SetFs(m_VAD_Fs), which sets the hangover length back to 45. (The
 * library only ever stores supported rates in m_VAD_Fs; if a caller has
 * written another value there, the call only swaps in the 44100 Hz
 * coefficients and leaves the hangover length and frame size as they were.)
 * Leaves the signal path (filter states, m_counter, m_VAD_ENERGY,
 * m_left_tmp, m_VAD_DECISION), VOICE_THR and the gain untouched.
 */
VELMORA_VAD_API void Zorva_VOR_Init(void);

/*
 * Selects the rate profile for fs in Hz. A supported rate sets
 * m_vad_frame_size, m_HangOverCnt_thrs = 45, m_VAD_Fs = fs and points
 * m_VAD_coef1 at its coefficients. Any other value points m_VAD_coef1 at the
 * 44100 Hz coefficients and changes nothing else. Does not touch VOICE_THR.
 */
VELMORA_VAD_API void Zorva_VOR_SetFs(int fs);

/*
 * Sets the attenuation to mode dB: m_gain_dB = mode and
 * m_gain_reducer = 32768 * 10^(-mode/20) truncated (36 -> 519, 20 -> 3276,
 * 0 -> 32768, -6 -> 65380; -97 and below saturate to 2147483647). Mode 0
 * selects the bypass: blocks are returned as voice unprocessed. Negative
 * modes amplify and wrap.
 */
VELMORA_VAD_API void Zorva_VOR_SetMode(int mode);

/*
 * Sets the hangover length m_HangOverCnt_thrs in frames; 0 is ignored.
 * 999 forces every block to be reported as voice, -999 as no voice; other
 * negative values give no hangover. Zorva_VOR_SetFs and Zorva_VOR_Init reset
 * it to 45, so call this last.
 */
VELMORA_VAD_API void Zorva_VOR_SetHangOverTime(int frames);

/*
 * Sets the decision threshold VOICE_THR in dB; 0.0 and -0.0 are ignored.
 * The frame decision truncates it toward zero (-9.5 acts as -9), saturates
 * it to the 32-bit range, and takes a NaN (which this call stores) as 0 dB.
 */
VELMORA_VAD_API void Zorva_VOR_SetThr(double thr);

/*
 * Processes one block of n samples per channel and returns the latest
 * decision, 1 (voice) or 0 (no voice). left == right selects mono; two
 * different buffers are averaged sample by sample ((l + r) >> 1).
 *   - m_HangOverCnt_thrs 999: sets m_VAD_DECISION to 1 and returns 1;
 *     -999: sets it to 0 and returns 0 (tested before the bypass);
 *   - m_gain_dB 0 (bypass): returns 1 and changes nothing;
 *   - n <= 0, or no rate profile selected yet: returns m_VAD_DECISION;
 *   - otherwise attenuates, high-passes and frames the block (blocks longer
 *     than 4096 samples are processed in chunks of 4096, exactly as separate
 *     calls), deciding every frame that completes, and returns
 *     m_VAD_DECISION.
 * Every call first sets m_update_e_thrs to 0.002. The buffers are only read.
 */
VELMORA_VAD_API int Zorva_VOR(const int16_t *left, const int16_t *right, int n);

/*
 * Decides one frame from its energy (sum of squared 16-bit samples):
 * updates m_MeanE, m_MeanSZC, m_frm_cnt (saturating at 10000),
 * m_HangOverCnt and m_VAD_DECISION, and returns the decision, 1 or 0.
 * The first 26 frames after Zorva_VOR_Init are voice; afterwards a frame is
 * voice when 20*log10(rms/m_MeanE) exceeds the truncated VOICE_THR, or while
 * the hangover lasts. Call Zorva_VOR_Init first.
 */
VELMORA_VAD_API int Zorva_VOR_VAD_frame(double energy);

/* ------------------------------------------------------------------------ */
/* Detector state (load-time value in brackets). Readable and writable.      */
/* ------------------------------------------------------------------------ */

/* Configuration and rate profile */
VELMORA_VAD_API extern const VadCoefRecord *m_VAD_coef1; /* coefficients in force [null] */
VELMORA_VAD_API extern int32_t m_vad_frame_size;   /* frame size N, samples [256] */
VELMORA_VAD_API extern int32_t m_VAD_Fs;           /* last accepted rate, Hz [44100] */
VELMORA_VAD_API extern int32_t m_HangOverCnt_thrs; /* hangover frames, or 999/-999 [0] */
VELMORA_VAD_API extern int32_t m_gain_dB;          /* attenuation, dB; 0 = bypass [0] */
VELMORA_VAD_API extern int32_t m_gain_reducer;     /* attenuation gain, Q15 [0] */
VELMORA_VAD_API extern double VOICE_THR;           /* decision threshold, dB; NaN acts as 0 [-9.0] */
VELMORA_VAD_API extern double m_update_e_thrs;     /* background tracker ceiling [0.002] */
VELMORA_VAD_API extern int32_t m_md_frm_cnt_thrs;  /* warm-up frames - 1 [25] */

/* Frame statistics, set by Zorva_VOR_Init (value after it in brackets) */
VELMORA_VAD_API extern double m_MeanE;     /* background RMS level [0.001] */
VELMORA_VAD_API extern double m_MeanSD;    /* [0.0] */
VELMORA_VAD_API extern double m_MeanSZC;   /* [0.0] */
VELMORA_VAD_API extern double m_COEF;      /* smoothing of old m_MeanE [0.985] */
VELMORA_VAD_API extern double m_C_COEF;    /* weight of new level [0.015] */
VELMORA_VAD_API extern double m_COEFZC;    /* smoothing of old m_MeanSZC [0.985] */
VELMORA_VAD_API extern double m_C_COEFZC;  /* [0.015] */
VELMORA_VAD_API extern double m_WEIGHT_E;  /* weight of the dB difference [1.0] */
VELMORA_VAD_API extern double m_WEIGHT_LE; /* weight of the linear difference [0.0] */
VELMORA_VAD_API extern double m_WEIGHT_SD; /* weight of -m_MeanSD [0.0] */
VELMORA_VAD_API extern double m_WEIGHT_ZC; /* weight of -m_MeanSZC [0.0] */
VELMORA_VAD_API extern int32_t m_frm_cnt;      /* frames decided, up to 10000 [0] */
VELMORA_VAD_API extern int32_t m_HangOverCnt;  /* hangover frames spent [0] */

/* Signal path, never reset by Zorva_VOR_Init (all 0 at load except the decision) */
VELMORA_VAD_API extern int32_t m_VAD_DECISION;   /* latest decision [1] */
VELMORA_VAD_API extern int16_t m_left_tmp[4096]; /* conditioned, filtered block */
VELMORA_VAD_API extern int32_t m_VAD_data1[2];   /* section 1 state: newest, older */
VELMORA_VAD_API extern int32_t m_VAD_data2[2];   /* section 2 state: newest, older */
VELMORA_VAD_API extern int16_t m_counter;        /* position in the current frame */
VELMORA_VAD_API extern int64_t m_VAD_ENERGY;     /* energy of the current frame */

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_VAD_H */
