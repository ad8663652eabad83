// Python objects as audio: any object with the buffer protocol (bytes,
// bytearray, memoryview, array.array, numpy arrays) described as a PcmInput
// without copying, or rejected with TypeError/ValueError naming the problem.
#ifndef VELMORA_PY_PCM_BUFFER_H
#define VELMORA_PY_PCM_BUFFER_H

#include <pybind11/pybind11.h>

#include "pcm_input.h"

namespace vpy {

// A view of obj's samples, holding the buffer for as long as it lives.
class PcmBuffer {
 public:
  explicit PcmBuffer(const pybind11::object &obj);
  const PcmInput &input() const { return input_; }

 private:
  pybind11::buffer_info info_;
  PcmInput input_;
};

}  // namespace vpy

#endif  // VELMORA_PY_PCM_BUFFER_H
