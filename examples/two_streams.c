/* Two streams, one detector each: prints every voice segment per stream.
 * The first 26 frames (0.8 s) of every detector are its warm-up, reported
 * as voice. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "velmora/vad.h"

#define RATE 16000
#define BLOCK 320 /* 20 ms */
#define SECONDS 6

/* A 300 Hz tone from `from` to `to` seconds, silence elsewhere. */
static void tone(int16_t *pcm, double from, double to) {
    for (int i = 0; i < RATE * SECONDS; ++i) {
        const double t = (double)i / RATE;
        pcm[i] = (int16_t)(t >= from && t < to ? 8000.0 * sin(6.2831853 * 300.0 * t) : 0.0);
    }
}

int main(void) {
    int16_t *pcm[2];
    VelmoraVad *vad[2];
    int start[2] = {-1, -1};
    for (int s = 0; s < 2; ++s) {
        pcm[s] = (int16_t *)malloc(RATE * SECONDS * sizeof(int16_t));
        vad[s] = velmora_vad_new(RATE);
        if (pcm[s] == NULL || vad[s] == NULL) return 1;
        velmora_vad_set_hangover(vad[s], 3); /* frames of 32 ms */
    }
    tone(pcm[0], 2.0, 3.0);
    tone(pcm[1], 3.5, 5.0);
    for (int pos = 0; pos < RATE * SECONDS; pos += BLOCK) {
        for (int s = 0; s < 2; ++s) {
            const int voice = velmora_vad_process(vad[s], pcm[s] + pos, BLOCK);
            if (voice && start[s] < 0) start[s] = pos;
            if ((!voice || pos + BLOCK == RATE * SECONDS) && start[s] >= 0) {
                const int end = voice ? pos + BLOCK : pos;
                printf("stream %d: voice %.2f-%.2f s\n", s, (double)start[s] / RATE,
                       (double)end / RATE);
                start[s] = -1;
            }
        }
    }
    for (int s = 0; s < 2; ++s) {
        velmora_vad_free(vad[s]);
        free(pcm[s]);
    }
    return 0;
}
