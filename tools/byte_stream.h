// The bytes of one input as libsndfile's virtual I/O sees them: a file, a
// pipe, a FIFO or a device read through one descriptor, or a memory buffer.
#ifndef VELMORA_TOOL_BYTE_STREAM_H
#define VELMORA_TOOL_BYTE_STREAM_H

#include <sndfile.h>
#include <stdint.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vtool {

// The length reported to libsndfile: unknown, whatever the input. libsndfile
// then takes every length from the header (as it does on a pipe), so that a
// short read shows a truncated file, and a file and the same bytes through a
// pipe are read alike. Lengths derived from it are at least this large.
inline constexpr sf_count_t kUnknownStreamLength = sf_count_t{1} << 50;

class ByteStream {
 public:
  // Reads fd (not closed here). A regular file is seeked directly; any other
  // descriptor is read once, front to back, keeping the bytes read while the
  // header is parsed so that libsndfile can seek back into them.
  explicit ByteStream(int fd);
  // Reads a buffer (not copied; it must outlive the stream).
  ByteStream(const unsigned char *data, std::size_t size);
  ByteStream(const ByteStream &) = delete;
  ByteStream &operator=(const ByteStream &) = delete;

  // Callbacks for sf_open_virtual, with this as user data.
  static SF_VIRTUAL_IO *virtual_io();

  // Called once libsndfile has parsed the header: the kept bytes are
  // released and seeking back is no longer possible.
  void header_done();

  // Up to n first bytes of the input, for messages about headers libsndfile
  // refuses. Reads further into a pipe if it has to (the input is then not
  // processed any more).
  std::vector<unsigned char> head(std::size_t n);

  // Bytes read from the input so far (the furthest position reached).
  int64_t bytes_read() const { return furthest_; }
  // The errno of a failed read, or 0; reading stops at the first failure
  // (and once the run is interrupted: interrupt_requested()).
  int read_errno() const { return read_errno_; }

  sf_count_t read(void *dst, sf_count_t n);
  sf_count_t seek(sf_count_t offset, int whence);
  sf_count_t tell() const { return pos_; }

 private:
  // One read from the source at its current position.
  sf_count_t raw_read(char *dst, sf_count_t n);
  // Waits until the descriptor can be read or SIGINT has arrived (false).
  bool wait_readable();
  // Reads from a pipe until `to` bytes have come in, keeping them.
  void fill_to(sf_count_t to);
  // Frees the kept bytes once they can no longer be read.
  void release_kept();

  int fd_ = -1;
  const unsigned char *mem_ = nullptr;
  std::size_t mem_size_ = 0;
  bool seekable_ = false;
  sf_count_t pos_ = 0;     // position libsndfile sees
  sf_count_t source_ = 0;  // position of the descriptor (pipes)
  int64_t furthest_ = 0;
  std::vector<char> kept_;  // pipes: bytes [0, kept_.size()) while keeping
  bool keeping_ = true;
  int read_errno_ = 0;
};

}  // namespace vtool

#endif  // VELMORA_TOOL_BYTE_STREAM_H
