/* Segments of a stream with automatic settings: three tones in noise whose
 * level steps up by 24 dB halfway, decided by a decider of velmora/decisions.h
 * that follows the background; segments of at least 200 ms, bridged over
 * silences under 300 ms, padded by 50 ms. Prints each segment as it is final. */
#include <stdio.h>
#include <stdlib.h>

#include "velmora/decisions.h"

#define RATE 16000
#define SECONDS 16
#define BLOCK 320 /* 20 ms */

static void on_segment(void *ctx, int64_t start, int64_t end) {
    (void)ctx;
    if (end >= 0) /* (start, -1) announces a segment; (start, end) ends it */
        printf("voice %.2f-%.2f s\n", (double)start / RATE, (double)end / RATE);
}

int main(void) {
    int16_t *pcm = (int16_t *)malloc(RATE * SECONDS * sizeof(int16_t));
    VelmoraVadDecider *d = velmora_vad_decider_new(RATE);
    unsigned seed = 1;
    int64_t total;
    if (pcm == NULL || d == NULL) return 1;
    for (int i = 0; i < RATE * SECONDS; ++i) {
        const double t = (double)i / RATE;
        const int noise = t < 8.0 ? 40 : 630; /* 24 dB up at 8 s */
        const int tone = (t >= 2.0 && t < 3.0) || (t >= 6.0 && t < 7.0) || (t >= 13.0 && t < 14.0);
        seed = seed * 1103515245u + 12345u;
        pcm[i] = (int16_t)((int)((seed >> 16) % (2u * noise + 1u)) - noise +
                           (tone ? ((i / 20) % 2 ? 6000 : -6000) : 0));
    }
    velmora_vad_decider_set_auto(d, 1);
    velmora_vad_decider_set_warmup_removal(d, 1);
    velmora_vad_decider_set_segment_rules(d, 200.0, 300.0, 50.0);
    velmora_vad_decider_set_segment_callback(d, on_segment, NULL);
    for (int pos = 0; pos < RATE * SECONDS; pos += BLOCK) {
        if (velmora_vad_decider_process(d, pcm + pos, BLOCK) < 0) return 1;
    }
    total = velmora_vad_decider_finish(d);
    printf("%.2f s\n", (double)total / RATE);
    velmora_vad_decider_free(d);
    free(pcm);
    return 0;
}
