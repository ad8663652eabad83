// The module's memory grows (malloc asks for more pages when a detector does
// not fit) up to its maximum. The C runtime tells its host after each
// growth, through this function, which a standalone module would otherwise
// import; the JavaScript side needs no telling, since it makes its views of
// the memory again whenever the memory's buffer is a new one.
#include <stddef.h>

extern "C" void emscripten_notify_memory_growth(size_t memory_index) { (void)memory_index; }
