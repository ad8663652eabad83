// Decoders of the legacy calls' arguments from fuzz input: values biased
// towards those with a meaning somewhere (the rate table, the frame and work
// buffer sizes, the forced-decision codes, the limits of each type), and
// signal shapes for the sample blocks.
#ifndef VELMORA_VAD_FUZZ_LEGACY_CALL_ARGUMENTS_H
#define VELMORA_VAD_FUZZ_LEGACY_CALL_ARGUMENTS_H

#include <stddef.h>
#include <stdint.h>

#include "fuzz_input.h"

namespace vadfuzz {

template <typename T, size_t N>
T pick(Input &in, const T (&table)[N]) {
  return table[in.u8() % N];
}

// A filter value (the state word / 8) within the 29-bit range, mostly near
// the bounds under which the fused loop keeps its values unwrapped
// (2^25 for the value, 2^20 for its step, 2^21..2^23 for section 1's output
// bound): a power of two, one off, or any value.
int32_t bounded_state_value(Input &in);
// An arbitrary int, biased towards the values with a meaning somewhere.
int32_t any_int(Input &in);
// A supported rate, an unsupported one near them, or any int.
int32_t any_rate(Input &in);
// Any double: zeros, NaN, infinities, limits, the model's constants.
double any_double(Input &in);
// A frame energy: plausible sums of squares, their edges, or any double.
double any_energy(Input &in);
// A block size in samples: small, around the frame sizes and the work
// buffer, large, zero or negative.
int32_t any_block(Input &in);
// A handle length in bytes: odd, negative, beyond 16 bits.
int32_t any_length(Input &in);
// Fills a block with one of a few signal shapes. The shape's parameters are
// read whatever the block's length, so an input decodes the same way.
void fill(Input &in, int16_t *buf, size_t n);

}  // namespace vadfuzz

#endif  // VELMORA_VAD_FUZZ_LEGACY_CALL_ARGUMENTS_H
