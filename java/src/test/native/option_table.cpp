// The C layer's facts for the Java tests to compare with, one per line,
// fields separated by tabs:
//
//   option NAME MIN MAX DEFAULT RANGE_TEXT   every row of the option table
//   error CODE TEXT                          velmora_vad_strerror, 0 to -6
//   number VALUE TEXT                        velmora_vad_number_text
//   fact NAME VALUE                          the block and warm-up limits
//
// Numbers are printed with 17 significant digits (exact for a double).
#include <stddef.h>
#include <stdio.h>

#include "velmora/decisions.h"
#include "velmora/options.h"

int main() {
  char text[256];
  for (size_t i = 0;; ++i) {
    const VelmoraVadOption *o = velmora_vad_option_at(i);
    if (o == nullptr) break;
    velmora_vad_option_range_text(o, text, sizeof text);
    printf("option\t%s\t%.17g\t%.17g\t%.17g\t%s\n", o->name, o->min, o->max, o->default_value,
           text);
  }
  for (int code = 0; code >= -6; --code)
    printf("error\t%d\t%s\n", code, velmora_vad_strerror(code));
  const double numbers[] = {201, -97, 1000.5, -1, 3600000.5, 16384, 999, 7, 20};
  for (double v : numbers) {
    velmora_vad_number_text(v, text, sizeof text);
    printf("number\t%.17g\t%s\n", v, text);
  }
  printf("fact\tblock_max_samples\t%d\n", VELMORA_VAD_BLOCK_MAX_SAMPLES);
  printf("fact\twarmup_frames\t%d\n", velmora_vad_warmup_frames());
  return fflush(stdout) == 0 ? 0 : 1;
}
