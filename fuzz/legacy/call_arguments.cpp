// The legacy calls' argument decoders (see call_arguments.h).
#include "call_arguments.h"

#include <math.h>
#include <string.h>

#include <limits>

#include "model.h"

namespace vadfuzz {

using velmora::kRateCount;
using velmora::kRateRows;
// This is the upper bound of any_block() in every branch, so a buffer of this many samples holds
// any block it asks for. The last entry of its edges table repeats the value as a literal and has
// to move with it.
constexpr int kMaxBlock = 20000;  // samples per Zorva_VOR call

// One byte picks everything: bit 0 the sign, bits 1-2 the offset -1, 0 or +1 from a power of two,
// the upper five bits the exponent. For b = 0x0B the sign is -1, the offset 0 and the exponent 17,
// giving -131072.
int32_t bounded_state_value(Input &in) {
  const unsigned b = in.u8();
  const int32_t sign = b & 1 ? -1 : 1;
  // Offset code 3 reads four more bytes for a value spread over -2^28 .. 2^28 - 1. The sign bit is
  // not used here, since the subtraction already centres the range on zero.
  if ((b >> 1) % 4 == 3) return static_cast<int32_t>(in.u32() & 0x1FFFFFFFu) - (1 << 28);
  const int32_t p = int32_t{1} << (16 + (b >> 3) % 12);  // 2^16 .. 2^27
  return sign * (p + static_cast<int32_t>((b >> 1) % 4) - 1);
}

// Selectors 3 and 4 both land in the default, so about two draws in five are raw 32-bit values;
// the other branches keep small numbers and exact special values frequent, which raw bits would
// seldom hit.
int32_t any_int(Input &in) {
  // Exact values matter here: 999 and -999 in the hangover threshold force the decision, as the
  // client example shows, and 998 and 1000 are near misses that must not.
  static const int32_t special[] = {0,
                                    1,
                                    -1,
                                    2,
                                    999,
                                    -999,
                                    998,
                                    1000,
                                    45,
                                    36,
                                    20,
                                    6,
                                    -6,
                                    -96,
                                    -97,
                                    -200,
                                    255,
                                    256,
                                    1280,
                                    1536,
                                    4096,
                                    10000,
                                    10001,
                                    32767,
                                    32768,
                                    -32768,
                                    INT32_MAX,
                                    INT32_MIN,
                                    INT32_MAX - 1,
                                    INT32_MIN + 1};
  switch (in.u8() % 5) {
    case 0:
      return pick(in, special);
    case 1:
      return static_cast<int8_t>(in.u8());
    case 2:
      return in.i16();
    default:
      return in.i32();
  }
}

// Half of the selector bytes give a rate from the table, so that most sequences get past rate
// selection; the rest try near misses such as 7999 and 44101, negative rates and raw integers.
int32_t any_rate(Input &in) {
  static const int32_t odd[] = {0, -1, 1, 7999, 8001, 44101, 96000, -16000, INT32_MAX, INT32_MIN};
  switch (in.u8() % 4) {
    case 0:
    case 1:
      return kRateRows[in.u8() % kRateCount].rate_hz;
    case 2:
      return pick(in, odd);
    default:
      return in.i32();
  }
}

double any_double(Input &in) {
  // The entries around 2147483647 and -2147483648 straddle the limits of a conversion to int32_t:
  // 2147483647.5 and -2147483648.5 still truncate into range, 2147483648.0 and -2147483649.0 do
  // not.
  static const double special[] = {0.0,
                                   -0.0,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   -std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::max(),
                                   -std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::denorm_min(),
                                   -std::numeric_limits<double>::denorm_min(),
                                   -9.0,
                                   -9.5,
                                   -4.0,
                                   0.5,
                                   -0.5,
                                   0.001,
                                   0.002,
                                   0.0015,
                                   0.985,
                                   0.015,
                                   1.0,
                                   2147483647.0,
                                   2147483647.5,
                                   2147483648.0,
                                   -2147483648.0,
                                   -2147483648.5,
                                   -2147483649.0,
                                   1e300,
                                   -1e300,
                                   1e-300};
  switch (in.u8() % 5) {
    case 0:
      return pick(in, special);
    case 1:
      return static_cast<double>(static_cast<int8_t>(in.u8()));
    case 2:
      // Steps of 0.125 from -4096 to 4095.875, all exact in a double.
      return static_cast<double>(in.i16()) / 8.0;
    default: {
      // Copying raw bits reaches every encoding, including subnormals and NaNs with arbitrary
      // payloads, which converting an integer could not produce.
      const uint64_t bits = in.u64();
      double d;
      memcpy(&d, &bits, sizeof d);
      return d;
    }
  }
}

// A frame energy: plausible sums of squares, their edges, or any double.
double any_energy(Input &in) {
  switch (in.u8() % 4) {
    case 0:
      return static_cast<double>(in.u32()) * static_cast<double>(in.u8());
    case 1:
      // The signed cast makes half of these negative, which no sum of squares can be.
      return static_cast<double>(static_cast<int64_t>(in.u64()));
    case 2:
      // Powers of two from 2^-128 to 2^127.
      return ldexp(1.0, static_cast<int8_t>(in.u8()));
    default:
      return any_double(in);
  }
}

// A block size in samples: small, around the frame sizes and the work
// buffer, large, zero or negative.
int32_t any_block(Input &in) {
  static const int32_t edges[] = {254,  255,  256,  257,  510,  511,   512,   767,  768,
                                  1023, 1024, 1279, 1280, 1281, 1535,  1536,  1537, 4095,
                                  4096, 4097, 8191, 8192, 8193, 12288, 12289, 20000};
  static const int32_t negative[] = {0, -1, -2, -4096, -4097, -100000, INT32_MIN, INT32_MIN + 1};
  switch (in.u8() % 8) {
    case 0:
      return in.u8() % 17;
    case 1:
      return pick(in, edges);
    case 2:
      // The + 1 makes kMaxBlock itself reachable.
      return in.u16() % (kMaxBlock + 1);
    case 3:
      return pick(in, negative);
    case 4:
      // The mask leaves 31 bits, so the cast is not negative and the negation cannot overflow.
      // INT32_MIN is out of reach here and comes from the table instead.
      return -static_cast<int32_t>(in.u32() & 0x7fffffff);
    case 5:
      return in.u16() % 2048;
    default:
      return 1 + in.u8();
  }
}

// A handle length in bytes: odd, negative, beyond 16 bits.
int32_t any_length(Input &in) {
  // 65536 + 640 has the same low 16 bits as 640, and 65535 and 131071 both read as -1 in 16 bits,
  // so these entries show whether a length is narrowed. Unlike any_block(), nothing here caps the
  // result at a buffer size.
  static const int32_t special[] = {0,     1,      -1,        2,         3,     -2,    -3,
                                    640,   641,    -640,      1024,      2560,  3072,  8192,
                                    8193,  32767,  32766,     -32768,    65535, 65536, 65536 + 640,
                                    70000, -70000, INT32_MAX, INT32_MIN, 131071};
  switch (in.u8() % 4) {
    case 0:
      return pick(in, special);
    case 1:
      return in.i16();
    case 2:
      return in.u16() % 8192;
    default:
      return in.i32();
  }
}

// Fills a block with one of a few signal shapes. The shape's parameters are
// read whatever the block's length, so an input decodes the same way.
void fill(Input &in, int16_t *buf, size_t n) {
  switch (in.u8() % 7) {
    case 0: {  // up to 32 samples from the input, repeated
      int16_t head[32];
      const size_t k = 1 + in.u8() % 32;
      for (size_t i = 0; i < k; ++i) head[i] = in.i16();
      // Only the first k entries of head are set, and i % k stays within them.
      for (size_t i = 0; i < n; ++i) buf[i] = head[i % k];
      break;
    }
    case 1: {  // constant
      const int16_t c = in.i16();
      for (size_t i = 0; i < n; ++i) buf[i] = c;
      break;
    }
    case 2: {  // noise of a chosen level
      uint32_t x = in.u32();
      const int shift = in.u8() % 16;
      for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        // The upper half of x is used because the low bits of such a generator repeat quickly. A
        // shift of 0 keeps full scale; 15 leaves only 0 and -1.
        buf[i] = static_cast<int16_t>(static_cast<int16_t>(x >> 16) >> shift);
      }
      break;
    }
    case 3: {  // full-scale extremes
      const size_t period = 1 + in.u8() % 8;
      for (size_t i = 0; i < n; ++i) buf[i] = (i / period) % 2 ? INT16_MIN : INT16_MAX;
      break;
    }
    case 4: {  // loud noise bursts between quiet stretches
      uint32_t x = in.u32();
      const size_t period = 1 + in.u16() % 4000;
      // Loud stretches are shifted by 0 to 3 and quiet ones by 8 to 15, so quiet samples stay
      // within -128 .. 127. The block starts loud, and one no longer than the period never turns
      // quiet.
      const int loud = in.u8() % 4, quiet = 8 + in.u8() % 8;
      for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        const int shift = (i / period) % 2 ? quiet : loud;
        buf[i] = static_cast<int16_t>(static_cast<int16_t>(x >> 16) >> shift);
      }
      break;
    }
    case 5: {  // square wave
      const int16_t a = in.i16();
      const size_t half_period = 1 + in.u8();
      // The negation is done in int, so a = -32768 gives 32768, which wraps back to -32768 in the
      // cast and makes the block constant.
      for (size_t i = 0; i < n; ++i) buf[i] = (i / half_period) % 2 ? static_cast<int16_t>(-a) : a;
      break;
    }
    default:
      for (size_t i = 0; i < n; ++i) buf[i] = 0;
      break;
  }
}

}  // namespace vadfuzz
