/* The ARM EABI's memory helpers, which clang calls on ARM for block copies
   and fills (a structure assignment becomes __aeabi_memcpy8). Android's C
   library did not export them on the oldest devices the libraries support,
   so each library carries its own, hidden, passing on to the C library's
   memcpy, memmove and memset (this file is compiled with -fno-builtin, so
   that those calls are not turned back into the helpers). */
#include <stddef.h>
#include <string.h>

#define VELMORA_AEABI_HELPER __attribute__((visibility("hidden")))

VELMORA_AEABI_HELPER void __aeabi_memcpy(void *dest, const void *src, size_t n) {
  memcpy(dest, src, n);
}
VELMORA_AEABI_HELPER void __aeabi_memmove(void *dest, const void *src, size_t n) {
  memmove(dest, src, n);
}
VELMORA_AEABI_HELPER void __aeabi_memset(void *dest, size_t n, int c) { memset(dest, c, n); }
VELMORA_AEABI_HELPER void __aeabi_memclr(void *dest, size_t n) { memset(dest, 0, n); }

/* The forms for 4- and 8-byte aligned arguments are the same functions. */
#define VELMORA_AEABI_ALIAS(name, target) \
  VELMORA_AEABI_HELPER __typeof__(target) name __attribute__((alias(#target)))
VELMORA_AEABI_ALIAS(__aeabi_memcpy4, __aeabi_memcpy);
VELMORA_AEABI_ALIAS(__aeabi_memcpy8, __aeabi_memcpy);
VELMORA_AEABI_ALIAS(__aeabi_memmove4, __aeabi_memmove);
VELMORA_AEABI_ALIAS(__aeabi_memmove8, __aeabi_memmove);
VELMORA_AEABI_ALIAS(__aeabi_memset4, __aeabi_memset);
VELMORA_AEABI_ALIAS(__aeabi_memset8, __aeabi_memset);
VELMORA_AEABI_ALIAS(__aeabi_memclr4, __aeabi_memclr);
VELMORA_AEABI_ALIAS(__aeabi_memclr8, __aeabi_memclr);
