/* Native side of the WebAssembly speed comparison (scripts/measure/bench-wasm.sh):
 * the instance library over a raw 16-bit mono file in blocks of a given
 * length, the whole file per pass, as many passes as fit in about a second;
 * prints the median over the rounds of the CPU time per second of audio.
 * MODE: plain (the detector alone, the default), auto (the decisions layer
 * with automatic settings, as velmora-vad --auto on a stream).
 *
 *   velmora_block_speed FILE.raw RATE BLOCK_SAMPLES ROUNDS [MODE] */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "velmora/decisions.h"
#include "velmora/vad.h"

static double cpu_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int by_value(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

int main(int argc, char **argv) {
  const char *mode = argc == 6 ? argv[5] : "plain";
  const int decider = strcmp(mode, "auto") == 0;
  if ((argc != 5 && argc != 6) || (!decider && strcmp(mode, "plain") != 0)) {
    fprintf(stderr, "usage: %s FILE.raw RATE BLOCK_SAMPLES ROUNDS [plain|auto]\n",
            argv[0]);
    return 2;
  }
  const int rate = atoi(argv[2]), block = atoi(argv[3]), rounds = atoi(argv[4]);
  FILE *f = fopen(argv[1], "rb");
  if (!f) {
    perror(argv[1]);
    return 2;
  }
  int16_t *pcm = NULL;
  size_t n = 0, cap = 0;
  for (;;) {
    if (n == cap) {
      cap = cap ? 2 * cap : 1 << 16;
      int16_t *grown = realloc(pcm, cap * sizeof *pcm);
      if (!grown) return 2;
      pcm = grown;
    }
    const size_t got = fread(pcm + n, sizeof *pcm, cap - n, f);
    n += got;
    if (got == 0) break;
  }
  if (ferror(f) || n < (size_t)block || block <= 0 || rounds <= 0 || rounds > 99) {
    fprintf(stderr, "%s: cannot read it, or bad arguments\n", argv[1]);
    return 2;
  }
  fclose(f);
  VelmoraVad *vad = decider ? NULL : velmora_vad_new(rate);
  VelmoraVadDecider *d = decider ? velmora_vad_decider_new(rate) : NULL;
  if (!vad && !d) return 2;
  double per_audio_second[99];
  long voiced = 0;
  for (int r = 0; r < rounds; ++r) {
    int passes = 0;
    const double t0 = cpu_seconds();
    double t = t0;
    while (t - t0 < 1.0) {
      if (d) {
        /* Settings before the stream's first sample, again after each reset. */
        if (velmora_vad_decider_reset(d) != 0 || velmora_vad_decider_set_auto(d, 1) != 0) {
          return 2;
        }
        for (size_t i = 0; i + (size_t)block <= n; i += (size_t)block) {
          voiced += velmora_vad_decider_process(d, pcm + i, (size_t)block);
        }
      } else {
        velmora_vad_reset(vad);
        for (size_t i = 0; i + (size_t)block <= n; i += (size_t)block) {
          voiced += velmora_vad_process(vad, pcm + i, (size_t)block);
        }
      }
      ++passes;
      t = cpu_seconds();
    }
    const double audio = (double)passes * (double)(n / (size_t)block * (size_t)block) / rate;
    per_audio_second[r] = (t - t0) / audio;
  }
  qsort(per_audio_second, (size_t)rounds, sizeof *per_audio_second, by_value);
  printf("%.3f us per second of audio (%ld voiced blocks)\n", per_audio_second[rounds / 2] * 1e6,
         voiced);
  if (vad) velmora_vad_free(vad);
  velmora_vad_decider_free(d);
  free(pcm);
  return 0;
}
