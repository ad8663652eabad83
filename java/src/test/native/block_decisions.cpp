// The C library's decisions for the Java tests to compare with: reads a raw
// file of little-endian samples (s16: 16-bit integers; f32: floats in +-1.0,
// converted as the velmora-vad tool converts float audio), hands it to
// velmora_vad_process in blocks whose lengths cycle through a list, and
// prints one character per block, the decision returned: 0 or 1.
//
//   block_decisions s16|f32 FILE RATE BLOCKS ATTENUATION THRESHOLD HANGOVER
//
// BLOCKS is a comma-separated list of block lengths in samples.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "raw_pcm.h"
#include "velmora/vad.h"

int main(int argc, char **argv) {
  if (argc != 8) {
    fprintf(stderr,
            "usage: block_decisions s16|f32 FILE RATE BLOCKS ATTENUATION THRESHOLD HANGOVER\n");
    return 1;
  }
  size_t n = 0;
  int16_t *pcm = read_raw_pcm(argv[1], argv[2], &n);
  if (pcm == nullptr) return 1;
  size_t blocks[64];
  const size_t nblocks = parse_lengths(argv[4], blocks, 64);
  if (nblocks == 0) {
    fprintf(stderr, "no block lengths, or all of them 0\n");
    return 1;
  }
  VelmoraVad *vad = velmora_vad_new(atoi(argv[3]));
  if (vad == nullptr) {
    fprintf(stderr, "unsupported rate\n");
    return 1;
  }
  if (velmora_vad_set_attenuation(vad, atoi(argv[5])) != 0 ||
      velmora_vad_set_threshold(vad, strtod(argv[6], nullptr)) != 0 ||
      velmora_vad_set_hangover(vad, atoi(argv[7])) != 0) {
    fprintf(stderr, "setting refused\n");
    return 1;
  }
  for (size_t at = 0, i = 0; at < n; ++i) {
    size_t len = blocks[i % nblocks];
    if (len > n - at) len = n - at;
    putchar('0' + velmora_vad_process(vad, pcm + at, len));
    at += len;
  }
  putchar('\n');
  velmora_vad_free(vad);
  free(pcm);
  return fflush(stdout) == 0 ? 0 : 1;
}
