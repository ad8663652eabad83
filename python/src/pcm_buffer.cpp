/*
 * Turns a Python object into a PcmInput that points straight at the object's own memory. The
 * constructor acquires the buffer through request(), maps its format string to a sample kind with
 * kind_of(), then derives frame count and strides from the shape. Byte strings take a path of
 * their own, since two items make one sample there. The acquired buffer stays in info_ because
 * input_ holds a bare pointer into it.
 */
#include "pcm_buffer.h"

#include <string>

namespace py = pybind11;

namespace vpy {
namespace {

constexpr const char *kAccepted =
    "bytes of 16-bit little-endian PCM, array('h'), or a buffer or numpy array of int16 or of "
    "float in +-1.0";

// The sample kind of a buffer format (struct module syntax), or false.
bool kind_of(const std::string &format, SampleKind *kind) {
  std::string f = format;
  const bool little = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  // Only a prefix that matches the machine's byte order is dropped: on a little-endian one "<h"
  // becomes "h", while ">h" keeps its prefix and is refused, as samples are never byte-swapped.
  if (!f.empty() && (f[0] == '@' || f[0] == '=' || (f[0] == '<' && little) ||
                     (f[0] == '>' && !little) || (f[0] == '!' && !little))) {
    f.erase(0, 1);
  }
  if (f == "h") {
    *kind = SampleKind::kInt16;
  } else if (f == "B" || f == "b" || f == "c") {
    *kind = SampleKind::kLe16Bytes;
  } else if (f == "f") {
    *kind = SampleKind::kFloat32;
  } else if (f == "d") {
    *kind = SampleKind::kFloat64;
  } else {
    return false;
  }
  return true;
}

// bytes, bytearray, or a memoryview of one: 16-bit PCM as bytes. Arrays of
// 8-bit numbers (numpy int8 or uint8, array('b'), array('B')) are numbers,
// not byte pairs.
bool is_byte_string(const py::object &obj) {
  if (PyBytes_Check(obj.ptr()) || PyByteArray_Check(obj.ptr())) return true;
  if (!PyMemoryView_Check(obj.ptr())) return false;
  // The object behind the view decides, so a memoryview of array('B') is refused like the array
  // itself.
  const py::object base = obj.attr("obj");
  return PyBytes_Check(base.ptr()) || PyByteArray_Check(base.ptr());
}

py::buffer_info request(const py::object &obj) {
  if (!PyObject_CheckBuffer(obj.ptr())) {
    throw py::type_error(std::string("samples must be ") + kAccepted + ", not " +
                         std::string(py::str(py::type::handle_of(obj).attr("__name__"))));
  }
  return py::reinterpret_borrow<py::buffer>(obj).request();
}

}  // namespace

PcmBuffer::PcmBuffer(const py::object &obj) : info_(request(obj)) {
  PcmInput &in = input_;
  in.data = static_cast<const char *>(info_.ptr);
  if (!kind_of(info_.format, &in.kind)) {
    throw py::type_error("samples of buffer format '" + info_.format + "' (" +
                         std::to_string(info_.itemsize) +
                         "-byte items) are not supported: " + "give " + kAccepted);
  }
  if (in.kind == SampleKind::kLe16Bytes) {
    if (!is_byte_string(obj)) {
      throw py::type_error("samples of " + std::to_string(info_.itemsize * 8) +
                           "-bit numbers (buffer format '" + info_.format +
                           "') are not supported: give " + kAccepted);
    }
    // Frames pair neighbouring bytes, so a view such as m[::2], with stride 2, can't be read as
    // PCM.
    if (info_.ndim != 1 || info_.strides[0] != 1) {
      throw py::value_error("a byte buffer of PCM must be one contiguous row of bytes");
    }
    if (info_.shape[0] % 2 != 0) {
      throw py::value_error("16-bit PCM has an even number of bytes, this buffer has " +
                            std::to_string(info_.shape[0]));
    }
    in.frames = static_cast<size_t>(info_.shape[0] / 2);
    in.frame_stride = 2;
    return;
  }
  if (info_.ndim == 1) {
    in.frames = static_cast<size_t>(info_.shape[0]);
    // The stride may be negative or wider than a sample: an int16 x[::-1] gives -2, and read()
    // then walks backwards from the first logical item.
    in.frame_stride = info_.strides[0];
  } else if (info_.ndim == 2 && (info_.shape[1] == 1 || info_.shape[1] == 2)) {
    in.frames = static_cast<size_t>(info_.shape[0]);
    in.frame_stride = info_.strides[0];
    in.channels = static_cast<int>(info_.shape[1]);
    // Both memory layouts work: int16 stereo of n frames has strides 4 and 2 when interleaved, 2
    // and 2n when each channel is contiguous.
    in.channel_stride = info_.strides[1];
  } else {
    std::string shape;
    for (py::ssize_t d : info_.shape) shape += (shape.empty() ? "" : ", ") + std::to_string(d);
    throw py::value_error(
        "samples must be 1-D (mono) or 2-D frames x channels with 1 or 2 "
        "channels, not of shape (" +
        shape +
        "); pick a channel with "
        "x[:, k]");
  }
}

}  // namespace vpy
