/*
 * Collects bytes in a string, moves them to an unnamed temporary file once they would pass 1 MiB,
 * and plays them back in order. After that single move, a non-null file_ tells append() and
 * replay() where the bytes are. A failure is kept in error_, which makes later appends do nothing
 * and replay() return false.
 */
#include "output/spool.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

namespace vtool {
namespace {

// Bytes held in memory before moving to the temporary file.
constexpr std::size_t kMemoryLimit = 1 << 20;

// An anonymous file in the temporary folder: nothing to remove afterwards,
// whatever ends the run. Linux's O_TMPFILE where the file system has it,
// otherwise a named file unlinked as soon as it is open.
std::FILE *anonymous_file() {
  const std::string dir = spool_folder();
  int fd = -1;
  do {
    fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = dir + "/.velmora-spool-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) return nullptr;
  std::FILE *f = ::fdopen(fd, "w+b");
  if (f == nullptr) {
    // close() may change errno, which append() reads to record the reason.
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

}  // namespace

std::string spool_folder() {
  const char *dir = std::getenv("TMPDIR");
  return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

std::string spool_error_text(int e) {
  return "the temporary file in " + spool_folder() + " (TMPDIR) failed (" + std::strerror(e) + ")";
}

Spool::~Spool() {
  if (file_ != nullptr) std::fclose(file_);
}

void Spool::append(std::string_view bytes) {
  if (bytes.empty() || error_ != 0) return;
  size_ += bytes.size();
  if (file_ == nullptr && mem_.size() + bytes.size() <= kMemoryLimit) {
    mem_.append(bytes);
    return;
  }
  if (file_ == nullptr) {
    errno = 0;
    file_ = anonymous_file();
    if (file_ == nullptr || std::fwrite(mem_.data(), 1, mem_.size(), file_) != mem_.size()) {
      error_ = errno != 0 ? errno : EIO;
      return;
    }
    // Swapping with an empty string releases the buffer, which clear() need not do.
    std::string().swap(mem_);
  }
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    error_ = errno != 0 ? errno : EIO;
  }
}

bool Spool::replay_file(bool (*fn)(void *, const char *, std::size_t), void *ctx) const {
  errno = 0;
  if (std::fflush(file_) != 0) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  std::rewind(file_);
  char buf[65536];
  std::size_t left = size_;
  bool ok = true;
  while (left > 0) {
    errno = 0;
    const std::size_t got = std::fread(buf, 1, left < sizeof buf ? left : sizeof buf, file_);
    // size_ bytes were appended, so running out earlier is an error, EIO if errno gives no reason.
    if (got == 0) {
      error_ = errno != 0 ? errno : EIO;
      ok = false;
      break;
    }
    left -= got;
    if (!fn(ctx, buf, got)) break;
  }
  // The next append() must continue after the stored bytes, and C streams need a reposition
  // between reading and writing.
  std::fseek(file_, 0, SEEK_END);
  return ok;
}

}  // namespace vtool
