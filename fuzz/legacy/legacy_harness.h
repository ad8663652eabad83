// The legacy library's fuzz harness: decodes a fuzz input into a sequence of
// calls of both function families and direct writes of the exported state,
// and checks the detector's invariants after every call. Shared by the
// libFuzzer target and by the replay test of the committed inputs, which
// links it against the shared library: it uses only the public interface.
#ifndef VELMORA_VAD_FUZZ_LEGACY_HARNESS_H
#define VELMORA_VAD_FUZZ_LEGACY_HARNESS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace vadfuzz {

// Runs one input from a freshly reset detector (every exported variable at
// its load-time value). Returns an empty string when every check held, else
// a description of the first violation and of the call that caused it.
std::string run_input(const uint8_t *data, size_t size);

// Prints every decoded call to stderr while enabled (VELMORA_FUZZ_TRACE=1
// in the environment enables it at start-up).
void set_trace(bool on);

}  // namespace vadfuzz

#endif  // VELMORA_VAD_FUZZ_LEGACY_HARNESS_H
