/*
 * Collects bytes in memory up to 1 MiB, then moves them all to a temporary file, and plays them
 * back in order without consuming them. The first write error sticks, and later appends are
 * ignored.
 */
#include "output/spool.h"

#include <cerrno>

namespace vtool {
namespace {

// Bytes held in memory before moving to the temporary file.
constexpr std::size_t kMemoryLimit = 1 << 20;

}  // namespace

Spool::~Spool() {
  if (file_ != nullptr) std::fclose(file_);
}

void Spool::append(std::string_view bytes) {
  if (bytes.empty() || error_ != 0) return;
  size_ += bytes.size();
  // Exactly 1048576 bytes still fit in memory; once the file exists, even a small append goes
  // there, which keeps the order.
  if (file_ == nullptr && mem_.size() + bytes.size() <= kMemoryLimit) {
    mem_.append(bytes);
    return;
  }
  if (file_ == nullptr) {
    errno = 0;
    file_ = std::tmpfile();
    if (file_ == nullptr || std::fwrite(mem_.data(), 1, mem_.size(), file_) != mem_.size()) {
      error_ = errno != 0 ? errno : EIO;
      return;
    }
    // clear() could keep the capacity; swapping with an empty string lets it go.
    std::string().swap(mem_);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    error_ = errno != 0 ? errno : EIO;
  }
}

bool Spool::replay_file(bool (*fn)(void *, const char *, std::size_t), void *ctx) const {
  if (std::fflush(file_) != 0) return false;
  std::rewind(file_);
  char buf[65536];
  std::size_t left = size_;
  bool ok = true;
  while (left > 0) {
    const std::size_t got = std::fread(buf, 1, left < sizeof buf ? left : sizeof buf, file_);
    if (got == 0) {
      ok = false;
      break;
    }
    left -= got;
    if (!fn(ctx, buf, got)) break;
  }
  // Back to the end so that a later append does not overwrite held bytes; C also requires
  // repositioning between reading and writing a stream.
  std::fseek(file_, 0, SEEK_END);
  return ok;
}

}  // namespace vtool
