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
#include <string.h>

#include "sample_rules.h"
#include "velmora/vad.h"

namespace {

int fail(const char *what) {
  fprintf(stderr, "block_decisions: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 8) {
    return fail("usage: block_decisions s16|f32 FILE RATE BLOCKS ATTENUATION THRESHOLD HANGOVER");
  }
  const bool is_float = strcmp(argv[1], "f32") == 0;
  if (!is_float && strcmp(argv[1], "s16") != 0) return fail("encoding must be s16 or f32");
  FILE *f = fopen(argv[2], "rb");
  if (f == nullptr) return fail("cannot open the file");
  const size_t width = is_float ? 4 : 2;
  size_t cap = 1 << 20, n = 0;
  int16_t *pcm = static_cast<int16_t *>(malloc(cap * sizeof(int16_t)));
  unsigned char b[4];
  while (pcm != nullptr && fread(b, 1, width, f) == width) {
    if (n == cap) {
      cap *= 2;
      pcm = static_cast<int16_t *>(realloc(pcm, cap * sizeof(int16_t)));
      if (pcm == nullptr) break;
    }
    if (is_float) {
      const uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
      float x;
      memcpy(&x, &bits, sizeof x);
      pcm[n++] = vtool::pcm16_from_unit(x);
    } else {
      pcm[n++] = static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
    }
  }
  const bool read_error = ferror(f) != 0;
  fclose(f);
  if (pcm == nullptr) return fail("out of memory");
  if (read_error) return fail("read error");

  size_t blocks[64], nblocks = 0;
  for (char *s = strtok(argv[4], ","); s != nullptr && nblocks < 64; s = strtok(nullptr, ",")) {
    blocks[nblocks++] = strtoul(s, nullptr, 10);
  }
  size_t total = 0;
  for (size_t i = 0; i < nblocks; ++i) total += blocks[i];
  if (total == 0) return fail("no block lengths, or all of them 0");

  VelmoraVad *vad = velmora_vad_new(atoi(argv[3]));
  if (vad == nullptr) return fail("unsupported rate");
  if (velmora_vad_set_attenuation(vad, atoi(argv[5])) != 0 ||
      velmora_vad_set_threshold(vad, strtod(argv[6], nullptr)) != 0 ||
      velmora_vad_set_hangover(vad, atoi(argv[7])) != 0) {
    return fail("setting refused");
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
  return fflush(stdout) == 0 ? 0 : fail("write error");
}
