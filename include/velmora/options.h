/*
 * velmora/options.h - what every setting means: libvelmora_vad.so.1 (and
 * libvelmora_vad.a); included by velmora/decisions.h
 *
 * One table of the settings a front end (the velmora-vad tool, the Python,
 * Java and JavaScript bindings) offers its users, by name: each row gives the
 * setting's unit, its valid range, the default the front ends use when the
 * caller gives none, and a one-line summary. A front end reads its limits,
 * defaults, range messages and error texts from here instead of writing its
 * own, so that all of them say the same.
 *
 * The decider's own C defaults (velmora/decisions.h) are not these: a new
 * decider has the automatic settings off and no segment rules, so that it
 * decides bit for bit as a detector of velmora/vad.h. The front ends turn on
 * what this table's defaults say.
 *
 * Typical use (a range check and its message):
 *
 *     const VelmoraVadOption *o = velmora_vad_option("min_silence_ms");
 *     if (!(v >= o->min && v <= o->max)) {
 *         char range[64];
 *         velmora_vad_option_range_text(o, range, sizeof range);
 *         fprintf(stderr, "min_silence_ms %g is out of range (%s)\n", v, range);
 *     }
 *
 * Everything here is constant: no call allocates, changes state or depends
 * on the locale; every call is safe from any thread.
 */
#ifndef VELMORA_VAD_OPTIONS_H
#define VELMORA_VAD_OPTIONS_H

#include <stddef.h>
#include <stdint.h>

#include "velmora/vad.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Facts the front ends' help quotes                                         */
/* ------------------------------------------------------------------------ */

/* Frames decided as voice by the detector's warm-up after configuration or
 * reset (velmora_vad_warmup_frames() returns it too). */
#define VELMORA_VAD_WARMUP_FRAMES 26

/* The front ends' block length, in milliseconds (a decider's default block
 * is the same: velmora_vad_decider_set_block_samples). */
#define VELMORA_VAD_DEFAULT_BLOCK_MS 20

/* Limit of each segment rule (min speech, min silence, pad, max speech), in
 * milliseconds: one hour. */
#define VELMORA_VAD_SEGMENT_RULE_MAX_MS 3600000.0

/* Aggressiveness presets (velmora_vad_decider_set_mode). */
#define VELMORA_VAD_MODE_NONE (-1)
#define VELMORA_VAD_MODE_MIN 0
#define VELMORA_VAD_MODE_MAX 3

/* ------------------------------------------------------------------------ */
/* Ranges a front end narrows or widens on purpose                           */
/*                                                                           */
/* The library's own limits are in velmora/vad.h and velmora/decisions.h.    */
/* The velmora-vad tool accepts these instead; each is also in the table's  */
/* tool_min / tool_max, with the reason in tool_note.                        */
/* ------------------------------------------------------------------------ */

/* Attenuation 0 (the bypass) to 96 dB: below 0 the legacy amplification
 * wraps, and 96 dB, the automatic settings' ceiling, already scales 16-bit
 * input below one step. */
#define VELMORA_VAD_TOOL_ATTENUATION_MIN_DB 0
#define VELMORA_VAD_TOOL_ATTENUATION_MAX_DB 96
/* Threshold -100 to 100 dB: the scores of 16-bit input lie well within it,
 * so a threshold beyond only forces one decision. */
#define VELMORA_VAD_TOOL_THRESHOLD_MIN_DB (-100.0)
#define VELMORA_VAD_TOOL_THRESHOLD_MAX_DB 100.0
/* Input rates 1000 to 384000 Hz: the tool resamples a file to the nearest of
 * the detector's nine rates. */
#define VELMORA_VAD_TOOL_RATE_MIN_HZ 1000
#define VELMORA_VAD_TOOL_RATE_MAX_HZ 384000

/* ------------------------------------------------------------------------ */
/* The option table                                                          */
/* ------------------------------------------------------------------------ */

/* One setting's meaning: its name, unit, range and the default every front
 * end uses when the caller gives none. */
typedef struct VelmoraVadOption {
    const char *name;     /* e.g. "min_silence_ms": lower case, words joined
                             by '_', the unit last where it has one */
    const char *unit;     /* "ms", "dB", "frames", "Hz" or "" */
    double min;           /* inclusive: the library's limit */
    double max;           /* inclusive */
    double default_value; /* the front ends' default; NaN where it depends
                             on another setting (said in the summary) */
    int32_t integer;      /* 1: whole numbers only, 0: any real value */
    const char *summary;  /* one line for --help and the docs, no newline */
    double tool_min;      /* the range the velmora-vad tool accepts: min and */
    double tool_max;      /* max unless the tool narrows or widens it */
    const char *tool_note; /* why the tool's range differs, one line; NULL
                              when it does not */
    int32_t auto_chosen;  /* 1: the automatic settings choose it unless it
                             is given; given, it stays as given, 0
                             included (velmora/decisions.h) */
} VelmoraVadOption;

/* The table's rows, in this order (index for velmora_vad_option_at):
 *
 *   name                   unit     min       max        default  integer
 *   rate_hz                Hz       8000      48000      16000    1
 *   block_ms               ms       0.125     341.3125   20       0
 *   attenuation_db         dB       -96       200        36       1
 *   threshold_db           dB       -1000     1000       NaN      0
 *   hangover_frames        frames   0         998        45       1
 *   attenuation_offset_db  dB       -96       96         0        1
 *   threshold_offset_db    dB       -100      100        0        0
 *   hangover_offset_ms     ms       -10000    10000      0        0
 *   mode                            -1        3          -1       1
 *   min_speech_ms          ms       0         3600000    250      0
 *   min_silence_ms         ms       0         3600000    100      0
 *   pad_ms                 ms       0         3600000    30       0
 *   max_speech_ms          ms       0         3600000    0        0
 *   auto                            0         1          1        1
 *
 * The automatic settings choose attenuation_db, threshold_db,
 * hangover_frames and the three segment rules min_speech_ms, min_silence_ms
 * and pad_ms (auto_chosen 1), each only where it is not given.
 *
 * rate_hz is one of the nine rates of velmora/vad.h within its range;
 * block_ms runs from one sample at 8000 Hz to VELMORA_VAD_BLOCK_MAX_SAMPLES
 * at 48000 Hz (rounded down to whole samples at the rate); threshold_db's
 * default is the rate's (velmora_vad_rate_threshold); mode -1 and
 * max_speech_ms 0 are "none". Rows may be added after these in later
 * versions (the speech model's), never removed or reordered. */

/* The row named name (exact, case-sensitive), or NULL for an unknown name
 * or a null pointer. The row is static: never freed, never changed. */
VELMORA_VAD_EXPORT const VelmoraVadOption *velmora_vad_option(const char *name);

/* The index-th row, or NULL past the last (index 0 is rate_hz). */
VELMORA_VAD_EXPORT const VelmoraVadOption *velmora_vad_option_at(size_t index);

/* A number as every front end's messages write it: at most six decimals,
 * rounded to nearest, trailing zeros and a trailing point dropped, no
 * exponent ("3600000", "0.125", "-1000", "341.3125"); "-0" as "0"; "nan",
 * "inf" and "-inf"; values of magnitude 1e9 or more as whole numbers (their
 * first 15 digits, then zeros). Writes
 * at most size bytes including the terminating NUL (nothing when size is 0;
 * truncated text is still terminated) and returns the length of the whole
 * text, without the NUL, as snprintf does. buf may be NULL when size is 0. */
VELMORA_VAD_EXPORT size_t velmora_vad_number_text(double value, char *buf, size_t size);

/* The canonical range text of a row: "MIN to MAX UNIT", e.g. "0 to 3600000
 * ms", "-1 to 3" (no unit: no trailing space), with the numbers of
 * velmora_vad_number_text. Returns and writes as velmora_vad_number_text;
 * a null row gives "" (returns 0). */
VELMORA_VAD_EXPORT size_t velmora_vad_option_range_text(const VelmoraVadOption *o, char *buf,
                                                        size_t size);

/* The same for the tool's range (tool_min, tool_max). */
VELMORA_VAD_EXPORT size_t velmora_vad_option_tool_range_text(const VelmoraVadOption *o,
                                                             char *buf, size_t size);

/* ------------------------------------------------------------------------ */
/* Error texts                                                               */
/* ------------------------------------------------------------------------ */

/* The text of every error code of the library: -1 (velmora/vad.h's invalid
 * argument, which is VELMORA_VAD_DECIDER_EINVAL) and each
 * VELMORA_VAD_DECIDER_E* of velmora/decisions.h; "no error" for 0; "unknown
 * error" for any other value. Never NULL; static text, lower case, no final
 * period, so that a front end can write "NAME: TEXT". */
VELMORA_VAD_EXPORT const char *velmora_vad_strerror(int code);

/* ------------------------------------------------------------------------ */
/* Aggressiveness presets                                                    */
/* ------------------------------------------------------------------------ */

/* What one preset adds to the automatic choice (the offsets of
 * velmora_vad_decider_set_auto_offsets). */
typedef struct VelmoraVadModeMargins {
    int32_t attenuation_db;
    double threshold_db;
    double hangover_ms;
} VelmoraVadModeMargins;

/* Fills *out with mode's margins, 0 (least aggressive: most voice) to 3
 * (most aggressive: least voice):
 *
 *   mode   attenuation   threshold   hangover
 *   0      +0 dB         -1 dB       +96 ms
 *   1      +0 dB         +0 dB       +0 ms     (the automatic choice itself)
 *   2      +0 dB         +2 dB       -32 ms
 *   3      +0 dB         +4 dB       -64 ms
 *
 * At one attenuation a higher threshold and a shorter hangover only take
 * frames of voice away (the detector's background does not follow its
 * decisions), so that each mode calls no more voice than the one below it.
 * The numbers may be retuned on measurement; their order stays. Returns 0,
 * or -1 (VELMORA_VAD_DECIDER_EINVAL) for a mode outside 0 to 3 or a null
 * out. */
VELMORA_VAD_EXPORT int velmora_vad_mode_margins(int mode, VelmoraVadModeMargins *out);

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_VAD_OPTIONS_H */
