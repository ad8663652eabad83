// The C option table for the JavaScript side, row by row: each row's name,
// its numbers as doubles (min, max, default, 1 for whole numbers) and its
// range in the library's own words, so that the package keeps no copy of a
// limit, a default or a range message.
#include <stddef.h>

#include "velmora/decisions.h"
#include "velmora/options.h"

// Row i's name, with numbers[0..3] and text (the range, NUL-terminated,
// cut to size) filled; null past the last row.
extern "C" VELMORA_VAD_EXPORT const char *velmora_wasm_option(size_t i, double *numbers,
                                                              char *text, size_t size) {
  const VelmoraVadOption *o = velmora_vad_option_at(i);
  if (o == nullptr) return nullptr;
  numbers[0] = o->min;
  numbers[1] = o->max;
  numbers[2] = o->default_value;
  numbers[3] = o->integer;
  velmora_vad_option_range_text(o, text, size);
  return o->name;
}

// Row i's unit ("ms", "dB", ...), or null past the last row.
extern "C" VELMORA_VAD_EXPORT const char *velmora_wasm_option_unit(size_t i) {
  const VelmoraVadOption *o = velmora_vad_option_at(i);
  return o == nullptr ? nullptr : o->unit;
}

// The longest block the decisions layer cuts, in samples.
extern "C" VELMORA_VAD_EXPORT int velmora_wasm_block_max_samples(void) {
  return VELMORA_VAD_BLOCK_MAX_SAMPLES;
}
