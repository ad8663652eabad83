// A fuzz input read front to back as little-endian integers; past its end
// every read gives zero, so any input decodes to something.
#ifndef VELMORA_VAD_FUZZ_FUZZ_INPUT_H
#define VELMORA_VAD_FUZZ_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>

namespace vadfuzz {

class Input {
 public:
  Input(const uint8_t *p, size_t n) : p_(p), n_(n) {}
  bool empty() const { return n_ == 0; }
  uint8_t u8() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  uint32_t u32() { return u16() | (static_cast<uint32_t>(u16()) << 16); }
  uint64_t u64() { return u32() | (static_cast<uint64_t>(u32()) << 32); }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int32_t i32() { return static_cast<int32_t>(u32()); }

 private:
  const uint8_t *p_;
  size_t n_;
};

}  // namespace vadfuzz

#endif  // VELMORA_VAD_FUZZ_FUZZ_INPUT_H
