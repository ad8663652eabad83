// Raw little-endian sample files for the reference programs: s16 (16-bit
// integers) or f32 (floats in +-1.0, converted as the velmora-vad tool
// converts float audio), read whole into 16-bit samples.
#ifndef VELMORA_JAVA_TEST_RAW_PCM_H
#define VELMORA_JAVA_TEST_RAW_PCM_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sample_rules.h"

// The samples of path (malloc'd, *n of them), or NULL after printing why.
inline int16_t *read_raw_pcm(const char *encoding, const char *path, size_t *n) {
  const bool is_float = strcmp(encoding, "f32") == 0;
  if (!is_float && strcmp(encoding, "s16") != 0) {
    fprintf(stderr, "encoding must be s16 or f32, not %s\n", encoding);
    return nullptr;
  }
  FILE *f = fopen(path, "rb");
  if (f == nullptr) {
    perror(path);
    return nullptr;
  }
  const size_t width = is_float ? 4 : 2;
  size_t cap = 1 << 20;
  *n = 0;
  int16_t *pcm = static_cast<int16_t *>(malloc(cap * sizeof(int16_t)));
  unsigned char b[4];
  while (pcm != nullptr && fread(b, 1, width, f) == width) {
    if (*n == cap) {
      cap *= 2;
      int16_t *grown = static_cast<int16_t *>(realloc(pcm, cap * sizeof(int16_t)));
      if (grown == nullptr) free(pcm);
      pcm = grown;
      if (pcm == nullptr) break;
    }
    if (is_float) {
      const uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
      float x;
      memcpy(&x, &bits, sizeof x);
      pcm[(*n)++] = vtool::pcm16_from_unit(x);
    } else {
      pcm[(*n)++] = static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
    }
  }
  const bool failed = ferror(f) != 0 || pcm == nullptr;
  fclose(f);
  if (failed) {
    fprintf(stderr, "%s: read error or out of memory\n", path);
    free(pcm);
    return nullptr;
  }
  return pcm;
}

// A comma-separated list of lengths, at most max of them; returns how many.
inline size_t parse_lengths(char *list, size_t *out, size_t max) {
  size_t k = 0;
  for (char *s = strtok(list, ","); s != nullptr && k < max; s = strtok(nullptr, ",")) {
    out[k++] = strtoul(s, nullptr, 10);
  }
  size_t total = 0;
  for (size_t i = 0; i < k; ++i) total += out[i];
  return total == 0 ? 0 : k;
}

#endif  // VELMORA_JAVA_TEST_RAW_PCM_H
