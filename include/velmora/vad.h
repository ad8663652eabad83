/*
 * velmora/vad.h - detector instances: libvelmora_vad.so.1 (and libvelmora_vad.a)
 *
 * The same bit-exact, fixed-point voice activity detector as
 * lib_VelmoraVAD_v01009.so, with one detector object per stream instead of
 * one process-wide detector. Every detector is independent: calls on
 * different detectors may run on different threads at the same time; calls
 * on one detector must be serialised by the caller. The library keeps no
 * global state, needs only the C and math libraries, runs no code at load
 * time and allocates memory only in velmora_vad_new.
 *
 * Supported sampling rates (Hz) and their frame sizes (samples):
 *   8000, 11025, 12000: 256    16000: 512    22050, 24000: 768
 *   32000: 1024                44100: 1280   48000: 1536
 *
 * A new detector is configured as a client of the legacy library configures
 * it through the handle family: 36 dB attenuation, the rate's threshold
 * (-4 dB at 8000, 11025 and 12000 Hz, -5 at 16000, -6 at 22050, -7 at 24000,
 * -8 at 32000, -9 at 44100, -10 at 48000), a hangover of 45 frames and the
 * handle's input gain of 1.8. Its decisions are then identical, bit for bit,
 * to VoiceActivityDetectionExe over the same blocks in a freshly loaded
 * legacy library configured the same way.
 *
 * Typical use:
 *
 *     VelmoraVad *vad = velmora_vad_new(16000);
 *     for each block of 320 samples (20 ms):
 *         voice = velmora_vad_process(vad, block, 320);
 *     velmora_vad_free(vad);
 *
 * Functions that return int return 0 (or a decision) on success and -1 for
 * an invalid argument, in which case nothing is changed. A null detector is
 * an invalid argument everywhere; so is a detector changed from inside its
 * own frame callback (see VelmoraVadFrameCallback).
 */
#ifndef VELMORA_VAD_INSTANCE_H
#define VELMORA_VAD_INSTANCE_H

#include <stddef.h>
#include <stdint.h>

#define VELMORA_VAD_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* One detector. Opaque; its size is velmora_vad_size(). */
typedef struct VelmoraVad VelmoraVad;

/* Input gain applied to every sample before the detector proper. */
enum {
    /* No input gain: velmora_vad_process(vad, pcm, n) is identical to the
     * legacy Zorva_VOR(pcm, pcm, n). */
    VELMORA_VAD_INPUT_GAIN_NONE = 0,
    /* The handle family's gain of 1.8 (29491 in Q14), wrapping above 18204
     * in magnitude (18205 gives -32768): identical to VoiceActivityDetectionExe.
     * The default. */
    VELMORA_VAD_INPUT_GAIN_HANDLE = 1
};

/* Forced decisions, as the legacy hangover codes 999 and -999 give them. */
enum {
    VELMORA_VAD_FORCE_NONE = -1,   /* decide every frame (the default) */
    VELMORA_VAD_FORCE_SILENCE = 0, /* every block returns 0, nothing processed */
    VELMORA_VAD_FORCE_VOICE = 1    /* every block returns 1, nothing processed */
};

/* Limits of the settings. */
#define VELMORA_VAD_ATTENUATION_MIN_DB (-96)
#define VELMORA_VAD_ATTENUATION_MAX_DB 200
#define VELMORA_VAD_THRESHOLD_MIN_DB (-1000.0)
#define VELMORA_VAD_THRESHOLD_MAX_DB 1000.0
#define VELMORA_VAD_HANGOVER_MAX_FRAMES 998

/* The record of one decided frame, computed by the detector for that frame. */
typedef struct VelmoraVadFrame {
    int64_t end_sample;   /* one past the frame's last sample, counted from the
                             first sample given to the detector after
                             velmora_vad_init/new or velmora_vad_reset */
    double level_db;      /* 20 log10 of the frame's RMS re full scale, after
                             the input gain, attenuation and filter */
    double background_db; /* 20 log10 of the tracked background level */
    double score_db;      /* the score compared with the threshold (with the
                             default weights level_db - background_db) */
    double threshold_db;  /* the threshold in force, truncated toward zero */
    int32_t hangover;     /* hangover frames spent after this frame */
    int32_t decision;     /* 1 voice, 0 no voice */
    int32_t warmup;       /* 1 for the frames decided as voice by the warm-up
                             (the first 26 after configuration or reset);
                             the hangover follows the last of them as it
                             follows a frame above the threshold */
} VelmoraVadFrame;

/* Called once per decided frame, in order, from inside velmora_vad_process
 * or velmora_vad_process_stereo, with the ctx given to
 * velmora_vad_set_frame_callback. The record is valid during the call.
 *
 * The callback may read its detector (the getters) and may use any other
 * detector, but not change its own: from inside it, velmora_vad_process,
 * velmora_vad_process_stereo, velmora_vad_set_* and
 * velmora_vad_set_frame_callback on the detector that called it return -1
 * and velmora_vad_reset returns, all changing nothing; the block in
 * progress then goes on as if they had not been called. It must not free
 * the detector (velmora_vad_free) or initialise its memory again. */
typedef void (*VelmoraVadFrameCallback)(void *ctx, const VelmoraVadFrame *frame);

/* ------------------------------------------------------------------------ */
/* Model facts                                                               */
/* ------------------------------------------------------------------------ */

/* The library's version, "MAJOR.MINOR.PATCH". */
VELMORA_VAD_EXPORT const char *velmora_vad_version(void);

/* The index-th supported rate in Hz, ascending (index 0 is 8000, 8 is
 * 48000), or 0 for an index beyond the last. */
VELMORA_VAD_EXPORT int velmora_vad_supported_rate(size_t index);

/* The frame size in samples at rate_hz, or -1 for an unsupported rate. */
VELMORA_VAD_EXPORT int velmora_vad_rate_frame_samples(int rate_hz);

/* The default threshold in dB at rate_hz (see above), or NaN for an
 * unsupported rate. */
VELMORA_VAD_EXPORT double velmora_vad_rate_threshold(int rate_hz);

/* Number of frames decided as voice by the warm-up after configuration or
 * reset: 26. */
VELMORA_VAD_EXPORT int velmora_vad_warmup_frames(void);

/* ------------------------------------------------------------------------ */
/* Life cycle                                                                */
/* ------------------------------------------------------------------------ */

/* The bytes one detector needs (at most 256), for velmora_vad_init. */
VELMORA_VAD_EXPORT size_t velmora_vad_size(void);

/* A detector at rate_hz in caller memory of size bytes, aligned for a
 * double (8 bytes). Returns the detector (at memory), or NULL when memory is
 * null, too small or misaligned, or rate_hz is not one of the nine rates.
 * Nothing is allocated; the memory holds the whole state and may be freed by
 * the caller once the detector is no longer used. */
VELMORA_VAD_EXPORT VelmoraVad *velmora_vad_init(void *memory, size_t size, int rate_hz);

/* A detector at rate_hz on the heap (malloc), or NULL for an unsupported
 * rate or when no memory is left. Release it with velmora_vad_free. */
VELMORA_VAD_EXPORT VelmoraVad *velmora_vad_new(int rate_hz);

/* Releases a detector from velmora_vad_new; NULL is ignored. */
VELMORA_VAD_EXPORT void velmora_vad_free(VelmoraVad *vad);

/* Back to the state right after configuration, keeping the rate and every
 * setting (attenuation, threshold, hangover, input gain, forced decision,
 * frame callback): frame statistics, warm-up, hangover count, filter state,
 * frame position and frame energy start again, the latest decision is 1 and
 * the sample count of the frame records restarts at 0. Does nothing for a
 * null detector, or from inside the detector's own frame callback. */
VELMORA_VAD_EXPORT void velmora_vad_reset(VelmoraVad *vad);

/* ------------------------------------------------------------------------ */
/* Settings                                                                  */
/* ------------------------------------------------------------------------ */

/* Selects rate_hz (one of the nine): its frame size and filter, its default
 * threshold and a hangover of 45 frames, as the legacy handle family's rate
 * configuration does. The filter state, the frame in progress and the frame
 * statistics carry over. Returns 0, or -1 for an unsupported rate. */
VELMORA_VAD_EXPORT int velmora_vad_set_rate(VelmoraVad *vad, int rate_hz);

/* Attenuation in dB, the input-sensitivity setting: the samples are scaled
 * by 10^(-db/20) in Q15 (36 -> 519/32768) before the filter, so a smaller
 * value makes quiet input count more. 0 selects the bypass (every block is
 * reported as voice, unprocessed); negative values amplify, with the
 * legacy wrap. Valid: VELMORA_VAD_ATTENUATION_MIN_DB (-96) to
 * VELMORA_VAD_ATTENUATION_MAX_DB (200). Returns 0 or -1. */
VELMORA_VAD_EXPORT int velmora_vad_set_attenuation(VelmoraVad *vad, int db);

/* Decision threshold in dB: a frame is voice when its score exceeds the
 * threshold truncated toward zero (-9.5 acts as -9, 3.7 as 3). 0 is a valid
 * threshold. Valid: finite values from -1000 to 1000. Returns 0 or -1. */
VELMORA_VAD_EXPORT int velmora_vad_set_threshold(VelmoraVad *vad, double db);

/* Hangover: frames at or below the threshold still reported as voice after
 * a frame above it (or after the last warm-up frame). 0 gives none. Valid: 0 to
 * VELMORA_VAD_HANGOVER_MAX_FRAMES (998). velmora_vad_set_rate sets it back
 * to 45. Returns 0 or -1. */
VELMORA_VAD_EXPORT int velmora_vad_set_hangover(VelmoraVad *vad, int frames);

/* VELMORA_VAD_INPUT_GAIN_HANDLE (the default) or VELMORA_VAD_INPUT_GAIN_NONE.
 * Returns 0 or -1. */
VELMORA_VAD_EXPORT int velmora_vad_set_input_gain(VelmoraVad *vad, int gain);

/* VELMORA_VAD_FORCE_NONE (the default), VELMORA_VAD_FORCE_SILENCE or
 * VELMORA_VAD_FORCE_VOICE. While a decision is forced, blocks are not
 * processed: filter, frame position and statistics stand still. Lifting the
 * forced decision leaves the forced value as the latest decision until the
 * next frame is decided. Returns 0 or -1. */
VELMORA_VAD_EXPORT int velmora_vad_set_forced(VelmoraVad *vad, int decision);

/* Sets the per-frame callback (NULL: none, the default). Returns 0 or -1. */
VELMORA_VAD_EXPORT int velmora_vad_set_frame_callback(VelmoraVad *vad, VelmoraVadFrameCallback fn,
                                                      void *ctx);

/* The settings in force, or -1 (NaN for the threshold) for a null detector.
 * velmora_vad_threshold returns the value set, before truncation. */
VELMORA_VAD_EXPORT int velmora_vad_rate(const VelmoraVad *vad);
VELMORA_VAD_EXPORT int velmora_vad_frame_samples(const VelmoraVad *vad);
VELMORA_VAD_EXPORT int velmora_vad_attenuation(const VelmoraVad *vad);
VELMORA_VAD_EXPORT double velmora_vad_threshold(const VelmoraVad *vad);
VELMORA_VAD_EXPORT int velmora_vad_hangover(const VelmoraVad *vad);
VELMORA_VAD_EXPORT int velmora_vad_input_gain(const VelmoraVad *vad);
VELMORA_VAD_EXPORT int velmora_vad_forced(const VelmoraVad *vad);

/* ------------------------------------------------------------------------ */
/* Processing                                                                */
/* ------------------------------------------------------------------------ */

/* Processes n mono samples (any n; blocks may be split or joined freely:
 * frames run across calls) and returns the latest decision, 1 (voice) or 0
 * (no voice); n = 0 returns it without processing. Returns -1 for a null
 * detector, or a null pcm with n > 0. With the handle input gain this is
 * VoiceActivityDetectionExe over the same blocks; without it
 * Zorva_VOR(pcm, pcm, n). */
VELMORA_VAD_EXPORT int velmora_vad_process(VelmoraVad *vad, const int16_t *pcm, size_t n);

/* Processes n samples of two channels in separate buffers: each channel
 * through the input gain, then the two-channel path, identical to the
 * legacy Zorva_VOR(left', right', n) on the gained channels (the mean
 * (l + r) >> 1 of each pair). Returns as velmora_vad_process; -1 also for a
 * null channel with n > 0. */
VELMORA_VAD_EXPORT int velmora_vad_process_stereo(VelmoraVad *vad, const int16_t *left,
                                                  const int16_t *right, size_t n);

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_VAD_INSTANCE_H */
