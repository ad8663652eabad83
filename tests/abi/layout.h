/* Layout of the public records as one compiler sees them: one row per field
   offset, record size and alignment, and per size of an exported variable.
   layout_c.c fills the table as the C compiler lays the header out. */
#ifndef VELMORA_TESTS_ABI_LAYOUT_H
#define VELMORA_TESTS_ABI_LAYOUT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct velmora_layout_row {
  const char *what;
  size_t value;
};

extern const struct velmora_layout_row velmora_c_layout[];
extern const size_t velmora_c_layout_rows;

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_TESTS_ABI_LAYOUT_H */
