/*
 * A client that defines a global of its own under one of the legacy
 * library's generic variable names. The dynamic linker binds the library's
 * references to the client's definition (symbol interposition): both then
 * read and write one variable. Here the client counts its own blocks in
 * m_frm_cnt and resets it every block, so the library's frame count never
 * leaves the warm-up, and silence is reported as voice forever.
 *
 * Prints the share of 20 ms blocks of digital silence reported as voice
 * (after the first 3 s: warm-up and hangover), with and without the client's variable in use.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "velmora_vad.h"

/* The client's own counter, by accident under the library's name (the
 * header declares it extern; this definition is the client's). */
int32_t m_frm_cnt = 0;

static int silent_blocks_voiced(int client_resets_counter) {
    static int16_t silence[320];
    VadHandle *h = (VadHandle *)malloc(sizeof(VadHandle) + 320 * sizeof(int16_t));
    int voiced = 0;
    if (h == NULL) return -1;
    VoiceActivityDetectionInit();
    VoiceActivityDetectionConfigAll(h, 16000, 640, silence, 1, 0, 0, 0);
    for (int b = 0; b < 500; ++b) { /* 10 s */
        h->pInOut = silence;
        h->frameLength = 640;
        if (client_resets_counter) m_frm_cnt = 0; /* the client's bookkeeping */
        const int voice = VoiceActivityDetectionExe(h);
        if (b >= 150) voiced += voice;
    }
    free(h);
    return voiced * 100 / 350;
}

int main(void) {
    const int plain = silent_blocks_voiced(0);
    const int interposed = silent_blocks_voiced(1);
    printf("silent blocks reported as voice: %d %% (client leaves m_frm_cnt alone), "
           "%d %% (client resets its own m_frm_cnt)\n", plain, interposed);
    return plain == 0 && interposed == 100 ? 0 : 1;
}
