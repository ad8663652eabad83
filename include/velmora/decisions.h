/*
 * velmora/decisions.h - decisions above the detector: libvelmora_vad.so.1
 * (and libvelmora_vad.a)
 *
 * A decider owns one detector of velmora/vad.h and adds what a caller needs
 * between the detector's frames and usable answers:
 *
 *   - automatic settings: the noise floor and the speech level measured
 *     through the detector's own filter (frame levels at the reference
 *     attenuation of 1 dB), and attenuation, threshold and hangover chosen
 *     from them; explicit settings always win over the choice;
 *   - block decisions: one decision per block of a fixed length from the
 *     stream's first sample (20 ms by default), optionally without the voice
 *     the detector reports while it warms up;
 *   - segments: runs of voice blocks after silero-vad's get_speech_timestamps
 *     rules (min speech, min silence, padding, max speech), reported by
 *     sample position as soon as no later input can change them.
 *
 * What each setting means for the front ends (ranges, their defaults, range
 * messages, error texts) is in velmora/options.h, included here.
 *
 * Two entry points for the automatic settings:
 *
 *   - stream (velmora_vad_decider_process only): the levels are tracked over
 *     the last few seconds and the settings chosen again every quarter of a
 *     second or so, so that they follow the background when it changes, up
 *     or down; the first choice is made within the detector's warm-up.
 *   - offline (velmora_vad_decider_measure over the whole signal, or over a
 *     lead-in, then velmora_vad_decider_process over it from its start): the
 *     settings are chosen from everything measured before the first sample is
 *     decided, so that the start is decided as well as the rest; once the
 *     tracked window is full (a few seconds in) they follow the background
 *     as on a stream.
 *
 * When the attenuation changes on the way, the background the detector
 * tracks is moved with it (by the ratio of the two gains, within the
 * tracker's bounds), so that a step in the noise is followed at once instead
 * of after the background has caught up.
 *
 * With the automatic settings off (the default), no warm-up removal and no
 * segment rules, the block decisions are bit for bit those of a detector of
 * velmora/vad.h configured with the same settings and given the same blocks.
 *
 * Memory: a decider is a fixed size, velmora_vad_decider_size(), held in
 * caller memory (velmora_vad_decider_init) or on the heap
 * (velmora_vad_decider_new); nothing is allocated while processing. The same
 * threading rules as for a detector hold: deciders are independent, calls on
 * one must be serialised by the caller.
 *
 * Typical use (a stream, automatic settings, segments of at least 250 ms
 * bridged over silences under 300 ms and padded by 30 ms):
 *
 *     VelmoraVadDecider *d = velmora_vad_decider_new(16000);
 *     velmora_vad_decider_set_auto(d, 1);
 *     velmora_vad_decider_set_segment_rules(d, 250, 300, 30);
 *     velmora_vad_decider_set_segment_callback(d, on_segment, ctx);
 *     for each block read:
 *         voice = velmora_vad_decider_process(d, block, n);
 *     total = velmora_vad_decider_finish(d);
 *     velmora_vad_decider_free(d);
 *
 * Return values: functions that return int return 0 (or a decision) on
 * success and a negative VELMORA_VAD_DECIDER_E* code on failure, in which
 * case nothing is changed. A null decider is an invalid argument everywhere.
 */
#ifndef VELMORA_VAD_DECISIONS_H
#define VELMORA_VAD_DECISIONS_H

#include <stddef.h>
#include <stdint.h>

#include "velmora/options.h"
#include "velmora/vad.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One decider. Opaque; its size is velmora_vad_decider_size(). */
typedef struct VelmoraVadDecider VelmoraVadDecider;

/* Failures. */
enum {
    /* An argument out of its documented range, or a null pointer. */
    VELMORA_VAD_DECIDER_EINVAL = -1,
    /* The stream was finished: only velmora_vad_decider_reset (and the
     * read-only functions) work until then. */
    VELMORA_VAD_DECIDER_EFINISHED = -2,
    /* A setting of the stream's start (rate, block length, segment rules,
     * warm-up removal, measurement) after samples were processed. */
    VELMORA_VAD_DECIDER_ESTARTED = -3,
    /* Called from inside one of this decider's own callbacks. */
    VELMORA_VAD_DECIDER_EBUSY = -4,
    /* Mono input on a stream that has had two channels, or two channels on
     * one that has been mono (measured or processed). */
    VELMORA_VAD_DECIDER_ECHANNELS = -5
};

/* The attenuation (dB) the automatic settings measure frame levels at, and
 * the lowest they choose. */
#define VELMORA_VAD_AUTO_REFERENCE_ATTENUATION_DB 1
/* The highest attenuation (dB) the automatic settings choose. */
#define VELMORA_VAD_AUTO_ATTENUATION_MAX_DB 96

/* Limits of the relative adjustments of the automatic settings. */
#define VELMORA_VAD_AUTO_ATTENUATION_OFFSET_MAX_DB 96
#define VELMORA_VAD_AUTO_THRESHOLD_OFFSET_MAX_DB 100.0
#define VELMORA_VAD_AUTO_HANGOVER_OFFSET_MAX_MS 10000.0

/* The limit of each segment rule, VELMORA_VAD_SEGMENT_RULE_MAX_MS, is in
 * velmora/options.h. */

/* Longest block, in samples. */
#define VELMORA_VAD_BLOCK_MAX_SAMPLES 16383

/* What the automatic settings measured and how often they chose. */
typedef struct VelmoraVadAutoLevels {
    int64_t frames;     /* frames the latest choice is based on (after an
                           offline measurement: the frames measured; on the
                           way: the tracked window); 0 when nothing was
                           measured (no whole frame yet, or a stream with the
                           automatic settings off), and then noise_db and
                           speech_db are NaN and no setting was chosen */
    double noise_db;    /* noise floor: the 5th percentile of the frame
                           levels, to 0.1 dB, in dB re full scale at the
                           reference attenuation; at least -200 */
    double speech_db;   /* speech level: the 95th percentile, likewise */
    int32_t separated;  /* 1 when speech_db is at least 6 dB above noise_db,
                           0 when not (all-zero, constant or pure noise
                           input): the settings are then a guess */
    int32_t choices;    /* times the settings were chosen since the stream's
                           start */
    int32_t too_quiet;  /* 1 when noise_db lies within 1 dB of the frame
                           level's floor (10 log10(1e-4 / (N + 1)) dB, N the
                           frame size): the input is too quiet for its noise
                           to be measured, and the settings are those for
                           the quietest input; 0 otherwise */
} VelmoraVadAutoLevels;

/* The speech model's probability scale (Q15) and the threshold's limits. */
#define VELMORA_VAD_PROBABILITY_ONE 32768
#define VELMORA_VAD_SPEECH_THRESHOLD_MIN 0.0
#define VELMORA_VAD_SPEECH_THRESHOLD_MAX 1.0
#define VELMORA_VAD_SPEECH_THRESHOLD_DEFAULT 0.5

/* The decider's record of one frame: the deciding detector's record
 * (vad.h) and what the decider adds to it. The decider's frame callback
 * gets a pointer to its `detector` member; velmora_vad_decider_frame gives
 * the whole record from it. */
typedef struct VelmoraVadDeciderFrame {
    VelmoraVadFrame detector; /* the detector's record, first */
    int32_t probability;      /* the speech model's probability of speech of
                                 the frame, 0 to 32767 over
                                 VELMORA_VAD_PROBABILITY_ONE; -1 when the
                                 model is not in force */
    int32_t decision;         /* the frame's decision after the model (and the
                                 cues), before warm-up removal: 1 voice, 0 not;
                                 the detector's own when neither is on */
} VelmoraVadDeciderFrame;

/* A segment event, from inside velmora_vad_decider_process,
 * _process_stereo and _finish. Each segment [start, end) gives exactly two,
 * in order: (start, -1) once its start is final (it is sure to be kept),
 * then (start, end) once its end is final; the first may come just before
 * the second, in the same call. Segments come in order and do not overlap;
 * positions count samples from the stream's start. */
typedef void (*VelmoraVadSegmentCallback)(void *ctx, int64_t start, int64_t end);

/* ------------------------------------------------------------------------ */
/* Life cycle                                                                */
/* ------------------------------------------------------------------------ */

/* The bytes one decider needs, for velmora_vad_decider_init (the same for
 * every rate and setting, at most 32768). */
VELMORA_VAD_EXPORT size_t velmora_vad_decider_size(void);

/* A decider at rate_hz (one of vad.h's nine rates) in caller memory of size
 * bytes, aligned for a double (8 bytes), with everything at its default:
 * automatic settings off, the detector's own defaults (vad.h), blocks of
 * 20 ms at the rate (rounded down), no warm-up removal, no segment rules,
 * no callbacks. Returns the decider (at memory), or NULL when memory is
 * null, too small or misaligned, or rate_hz is unsupported. Nothing is
 * allocated; the memory may be freed once the decider is no longer used. */
VELMORA_VAD_EXPORT VelmoraVadDecider *velmora_vad_decider_init(void *memory, size_t size,
                                                               int rate_hz);

/* The same on the heap (malloc), or NULL for an unsupported rate or when no
 * memory is left. Release it with velmora_vad_decider_free. */
VELMORA_VAD_EXPORT VelmoraVadDecider *velmora_vad_decider_new(int rate_hz);

/* Releases a decider from velmora_vad_decider_new; NULL is ignored. */
VELMORA_VAD_EXPORT void velmora_vad_decider_free(VelmoraVadDecider *d);

/* Back to the start of a new stream, finished or not: every setting and
 * callback is kept; the detector is reset (vad.h), the measurement, the
 * tracked levels and the segments in progress are dropped (nothing is
 * reported for them), and the automatic settings, if on, are chosen afresh.
 * Returns 0, VELMORA_VAD_DECIDER_EINVAL or VELMORA_VAD_DECIDER_EBUSY. */
VELMORA_VAD_EXPORT int velmora_vad_decider_reset(VelmoraVadDecider *d);

/* ------------------------------------------------------------------------ */
/* Settings of the stream's start                                            */
/*                                                                           */
/* Each returns 0, EINVAL for a value out of range, EFINISHED after          */
/* velmora_vad_decider_finish, ESTARTED once the stream has started (a       */
/* measure or process call since init or reset), or EBUSY.                   */
/* ------------------------------------------------------------------------ */

/* Selects rate_hz (one of the nine) for the stream: vad.h's
 * velmora_vad_set_rate, then the explicit settings applied again; a block
 * length left at its default follows the rate. */
VELMORA_VAD_EXPORT int velmora_vad_decider_set_rate(VelmoraVadDecider *d, int rate_hz);

/* Block length in samples: 1 to VELMORA_VAD_BLOCK_MAX_SAMPLES, or 0 for the
 * default of 20 ms at the rate. */
VELMORA_VAD_EXPORT int velmora_vad_decider_set_block_samples(VelmoraVadDecider *d, int samples);

/* Segment rules in milliseconds, each 0 (off, the default) to
 * VELMORA_VAD_SEGMENT_RULE_MAX_MS, with silero-vad's semantics, applied in
 * its order to the runs of voice blocks:
 *   min_silence_ms: a silence shorter than this between two segments is
 *     bridged, and a segment followed by less than this before the end of
 *     the stream runs to the end;
 *   min_speech_ms: segments not longer than this (after bridging) are
 *     dropped;
 *   pad_ms: segments are widened by this on each side, within the stream;
 *     where two are closer than twice this, each takes half the silence
 *     between them (rounded down).
 * Milliseconds are rate_hz * ms / 1000 samples, unrounded. Setting these
 * explicitly keeps the automatic settings from choosing them: every value
 * set stays in force, 0 included (velmora_vad_decider_set_segment_rules(d,
 * 0, 0, 0) with the automatic settings on gives the runs of voice blocks as
 * they are, where the automatic choice would bridge silences under 200 ms).
 * Valid: each finite, 0 to VELMORA_VAD_SEGMENT_RULE_MAX_MS. */
VELMORA_VAD_EXPORT int velmora_vad_decider_set_segment_rules(VelmoraVadDecider *d,
                                                             double min_speech_ms,
                                                             double min_silence_ms, double pad_ms);

/* silero-vad's max_speech_duration_s, in milliseconds: 0 (the default) for
 * no limit, else up to VELMORA_VAD_SEGMENT_RULE_MAX_MS. A segment is
 * cut so that with its padding it is at most this long: with the limit
 * L = max_speech_ms - 2 * pad_ms in samples (rounded down, at least one
 * sample), a bridged segment is followed from its start, and as soon as its
 * voice runs past L samples from its start it ends
 *   - at the start of the longest silence bridged inside it since it
 *     started (the earliest of equally long ones), the rest starting at the
 *     end of that silence; or,
 *   - with no such silence, at L samples from its start, the rest starting
 *     right there.
 * The rest is a segment of its own, cut again by the same rule, from the
 * silences bridged after the cut (as silero-vad forgets the silences it has
 * passed). The part before a cut is kept whatever min_speech_ms says; the
 * last part is dropped if it is not longer than min_speech_ms, as any
 * segment; padding then applies to the parts as to any segments. A segment
 * runs to the end of the stream (min_silence_ms) only while that keeps it
 * within L. The segments, their events and velmora_vad_decider_settled stay
 * final as reported: output is settled no further than the start of the
 * silence a cut may still take. The automatic settings never choose it.
 * Returns as the settings of the stream's start. */
VELMORA_VAD_EXPORT int velmora_vad_decider_set_max_speech(VelmoraVadDecider *d,
                                                          double max_speech_ms);

/* 1: no voice for the detector's warm-up frames and the hangover that
 * follows them, up to the first later frame that is silent or above the
 * threshold (in the block decisions and so in the segments); only where
 * the detector decides frames (not in the bypass, attenuation 0, nor while
 * a decision is forced). 0: off. Until set, it is on when the automatic
 * settings are on as the stream starts and off otherwise (the default). */
VELMORA_VAD_EXPORT int velmora_vad_decider_set_warmup_removal(VelmoraVadDecider *d, int on);

/* 1: the speech model on, 0: off (the level detector alone). Until set, it
 * is on when the automatic settings are on as the stream starts (so
 * velmora_vad_decider_set_auto(d, 1) brings it) and off otherwise (the
 * default, and so a decider with fixed settings decides as vad.h's
 * detector). The model is a small network in integer arithmetic (int8
 * weights; docs/model.md) that gives each detector frame a probability of
 * speech from the input itself (band energies up to 4 kHz, their changes,
 * the levels over their minima, their means over the last frames) and the
 * level detector's decision. It only takes voice away: a frame is voice when the level
 * detector calls it voice and the model's gate is open. The gate opens on
 * a frame whose probability reaches the speech threshold
 * (velmora_vad_decider_set_speech_threshold) and closes on a frame whose
 * probability falls below the threshold less 0.05 (at least 0). It
 * applies only where the detector decides frames (not in the bypass,
 * attenuation 0, nor while a decision is forced; from such a setting on it
 * is off for the rest of the stream). With two channels it reads the mean
 * of each pair. The probability is in the frame record
 * (VelmoraVadDeciderFrame). Inputs without speech: all-zero input and DC
 * give probabilities near 0 (and no voice, which the level detector does
 * not call either), as do clipped or full-scale noise and pure tones,
 * whatever the level detector calls them (docs/model.md gives the table the
 * tests hold). Cost: about 0.36 (8000 Hz) to 0.14 (48000 Hz) times the
 * detector's instructions per sample on x86-64, 0.45 to 0.18 on ARMv5TE, and
 * about 1.3 KB more in velmora_vad_decider_size(). Returns as the settings of
 * the stream's start. */
VELMORA_VAD_EXPORT int velmora_vad_decider_set_model(VelmoraVadDecider *d, int on);

/* Whether the speech model is in force for the stream (once started), or
 * would be with the settings as they are (before): 1 or 0, or EINVAL. */
VELMORA_VAD_EXPORT int velmora_vad_decider_model(const VelmoraVadDecider *d);

/* The speech model's line, like silero-vad's threshold: a frame whose
 * probability reaches it opens the model's gate, and a frame whose
 * probability falls below it less 0.05 (at least 0) closes it.
 * VELMORA_VAD_SPEECH_THRESHOLD_MIN (0: the gate is always open, the level
 * detector alone decides) to VELMORA_VAD_SPEECH_THRESHOLD_MAX (1: never
 * reached, no voice), held to the nearest 1/32768; default
 * VELMORA_VAD_SPEECH_THRESHOLD_DEFAULT. Higher is stricter: fewer false
 * alarms on music and noise, more speech missed. May be changed at any
 * time before finish and takes effect from the next frame; returns 0,
 * EINVAL, EFINISHED or EBUSY. */
VELMORA_VAD_EXPORT int velmora_vad_decider_set_speech_threshold(VelmoraVadDecider *d,
                                                                double threshold);

/* The speech threshold in force (a multiple of 1/32768), or EINVAL. */
VELMORA_VAD_EXPORT double velmora_vad_decider_speech_threshold(const VelmoraVadDecider *d);

/* ------------------------------------------------------------------------ */
/* Detector settings                                                         */
/*                                                                           */
/* Each may be changed at any time before finish and takes effect from the   */
/* next sample; each returns 0, EINVAL (the value as vad.h's setter checks   */
/* it), EFINISHED or EBUSY.                                                  */
/* ------------------------------------------------------------------------ */

/* 1: automatic settings on, 0: off (the default). Only the settings not set
 * explicitly are chosen. Turning it off leaves the settings in force. */
VELMORA_VAD_EXPORT int velmora_vad_decider_set_auto(VelmoraVadDecider *d, int on);

/* Relative adjustments of the automatic choice: attenuation_db added to the
 * chosen attenuation (then held within 1 to 96 dB,
 * VELMORA_VAD_AUTO_REFERENCE_ATTENUATION_DB to
 * VELMORA_VAD_AUTO_ATTENUATION_MAX_DB), threshold_db to the chosen
 * threshold (within vad.h's limits), hangover_ms to the chosen hangover
 * (converted to frames of the rate, rounded to nearest, held
 * within 0 to VELMORA_VAD_HANGOVER_MAX_FRAMES). So a tuner can learn
 * margins over the measured levels instead of absolute levels. Valid:
 * |attenuation_db| <= VELMORA_VAD_AUTO_ATTENUATION_OFFSET_MAX_DB,
 * |threshold_db| <= VELMORA_VAD_AUTO_THRESHOLD_OFFSET_MAX_DB,
 * |hangover_ms| <= VELMORA_VAD_AUTO_HANGOVER_OFFSET_MAX_MS, all finite. All
 * 0 by default. A mode's margins (velmora_vad_decider_set_mode) are added to
 * these. */
VELMORA_VAD_EXPORT int velmora_vad_decider_set_auto_offsets(VelmoraVadDecider *d,
                                                            int attenuation_db,
                                                            double threshold_db,
                                                            double hangover_ms);

/* Aggressiveness presets, as py-webrtcvad users know them: mode 0 (least
 * aggressive, most voice) to 3 (most aggressive), as margins over the
 * automatic choice (velmora_vad_mode_margins in velmora/options.h gives
 * each one's), added to the offsets of velmora_vad_decider_set_auto_offsets
 * (the sum held within the offsets' limits); VELMORA_VAD_MODE_NONE (-1, the
 * default) for none. Needs nothing else and takes effect with the automatic
 * settings, at their next choice; settings set explicitly stay as they
 * are. May be changed at any time before finish. Returns 0, EINVAL for a
 * mode outside -1 to 3, EFINISHED or EBUSY. */
VELMORA_VAD_EXPORT int velmora_vad_decider_set_mode(VelmoraVadDecider *d, int mode);

/* Explicit settings, as vad.h's setters (same values and limits); each
 * stays in force whatever the automatic settings choose, a hangover of 0
 * included. */
VELMORA_VAD_EXPORT int velmora_vad_decider_set_attenuation(VelmoraVadDecider *d, int db);
VELMORA_VAD_EXPORT int velmora_vad_decider_set_threshold(VelmoraVadDecider *d, double db);
VELMORA_VAD_EXPORT int velmora_vad_decider_set_hangover(VelmoraVadDecider *d, int frames);
VELMORA_VAD_EXPORT int velmora_vad_decider_set_input_gain(VelmoraVadDecider *d, int gain);
VELMORA_VAD_EXPORT int velmora_vad_decider_set_forced(VelmoraVadDecider *d, int decision);

/* Callbacks (NULL: none, the default); each may be changed at any time,
 * finished or not. The frame callback gets every frame the deciding
 * detector decides (vad.h's record, the first member of the decider's
 * VelmoraVadDeciderFrame), from inside velmora_vad_decider_process,
 * _process_stereo and _finish. A callback must not call the decider's functions that
 * change it (they return EBUSY); reading is fine. */
VELMORA_VAD_EXPORT int velmora_vad_decider_set_frame_callback(VelmoraVadDecider *d,
                                                              VelmoraVadFrameCallback fn,
                                                              void *ctx);
VELMORA_VAD_EXPORT int velmora_vad_decider_set_segment_callback(VelmoraVadDecider *d,
                                                                VelmoraVadSegmentCallback fn,
                                                                void *ctx);

/* The decider's whole record of the frame whose record its frame callback
 * was given (only for those records, and only during the callback). */
VELMORA_VAD_EXPORT const VelmoraVadDeciderFrame *velmora_vad_decider_frame(
    const VelmoraVadFrame *frame);

/* ------------------------------------------------------------------------ */
/* Reading back                                                              */
/* ------------------------------------------------------------------------ */

/* The deciding detector, for vad.h's getters (velmora_vad_attenuation,
 * _threshold, _hangover, _forced, _input_gain, _rate, _frame_samples): the
 * settings in force, chosen or explicit. NULL for a null decider. It stays
 * owned by the decider: do not change or free it. */
VELMORA_VAD_EXPORT const VelmoraVad *velmora_vad_decider_detector(const VelmoraVadDecider *d);

/* The block length in force, in samples, or EINVAL. */
VELMORA_VAD_EXPORT int velmora_vad_decider_block_samples(const VelmoraVadDecider *d);

/* Fills *out with what the automatic settings measured (see
 * VelmoraVadAutoLevels). Returns 0, or EINVAL for a null argument. */
VELMORA_VAD_EXPORT int velmora_vad_decider_auto_levels(const VelmoraVadDecider *d,
                                                       VelmoraVadAutoLevels *out);

/* Samples processed since init or reset (the stream's end after finish), or
 * EINVAL. */
VELMORA_VAD_EXPORT int64_t velmora_vad_decider_position(const VelmoraVadDecider *d);

/* The segment output before the returned position is final: the segments
 * reported, and, when *in_progress_start (may be NULL) is not -1, voice from
 * it up to the returned position (a segment whose start event was reported
 * and whose end was not). Returns EINVAL for a null decider. */
VELMORA_VAD_EXPORT int64_t velmora_vad_decider_settled(const VelmoraVadDecider *d,
                                                       int64_t *in_progress_start);

/* ------------------------------------------------------------------------ */
/* Processing                                                                */
/* ------------------------------------------------------------------------ */

/* Offline measurement: n mono samples (any n, blocks split or joined
 * freely) of the signal that velmora_vad_decider_process will then be given
 * from its start, measured and not decided. With the automatic settings on,
 * the first process or finish call chooses from everything measured; the
 * tracking of the stream takes over once its window is full. With them off
 * the measurement is reported by velmora_vad_decider_auto_levels and nothing
 * is chosen. Returns 0; EINVAL (null decider, null pcm with n > 0);
 * EFINISHED; ESTARTED once samples were processed; EBUSY; ECHANNELS (see
 * velmora_vad_decider_process_stereo). */
VELMORA_VAD_EXPORT int velmora_vad_decider_measure(VelmoraVadDecider *d, const int16_t *pcm,
                                                   size_t n);

/* The same for two channels in separate buffers (vad.h's two-channel
 * path); EINVAL also for a null channel with n > 0. */
VELMORA_VAD_EXPORT int velmora_vad_decider_measure_stereo(VelmoraVadDecider *d,
                                                          const int16_t *left,
                                                          const int16_t *right, size_t n);

/* Processes n mono samples (any n; blocks are cut at fixed positions from
 * the stream's first sample, whatever the calls' lengths) and returns the
 * latest decision, 1 voice or 0 (after warm-up removal when on): for calls of
 * one block each, that block's decision; n = 0 returns it without
 * processing, and like any process call starts the stream: an offline
 * measurement ends and the settings are chosen, so that they can be read
 * before the first sample. Frame callbacks and segment events of the blocks completed
 * come from inside the call. Returns EINVAL (null decider, null pcm with
 * n > 0), EFINISHED, EBUSY or ECHANNELS (see
 * velmora_vad_decider_process_stereo). */
VELMORA_VAD_EXPORT int velmora_vad_decider_process(VelmoraVadDecider *d, const int16_t *pcm,
                                                   size_t n);

/* The same for two channels in separate buffers (vad.h's two-channel
 * path). One stream is either mono or two-channel throughout: the first
 * measure or process call with samples (n > 0) fixes which, until
 * velmora_vad_decider_reset; a call of the other kind with samples then
 * returns VELMORA_VAD_DECIDER_ECHANNELS and changes nothing (calls with
 * n = 0 of either kind are fine). */
VELMORA_VAD_EXPORT int velmora_vad_decider_process_stereo(VelmoraVadDecider *d,
                                                          const int16_t *left,
                                                          const int16_t *right, size_t n);

/* Ends the stream: the last, shorter block (if one is open) is decided,
 * the segments still open are reported (a segment open at the end ends at
 * the last sample), and the stream's length in samples is returned. Then
 * every processing call returns EFINISHED until velmora_vad_decider_reset;
 * a second finish returns EFINISHED too. Also EINVAL or EBUSY. */
VELMORA_VAD_EXPORT int64_t velmora_vad_decider_finish(VelmoraVadDecider *d);

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_VAD_DECISIONS_H */
