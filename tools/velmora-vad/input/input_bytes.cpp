// Virtual I/O over a descriptor or a buffer. On a pipe, libsndfile's header
// parsers seek back to the start of the data (and some forward past it, to
// look for chunks after the data): the bytes read while the header is parsed
// are kept, up to a bound, and a seek beyond them fails as on a truncated file.
#include "input/input_bytes.h"

#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "cli/interrupt.h"

namespace vtool {
namespace {

// Bytes of a pipe kept for seeking back while the header is parsed.
constexpr sf_count_t kMaxKeptBytes = 1 << 20;
// How far a pipe may be read ahead to seek forward (over a small chunk); a
// longer seek (over the audio data, to look for chunks after it) fails, so
// that the header never waits for the audio of a live stream.
constexpr sf_count_t kMaxSeekAhead = 16 << 10;

InputBytes *self(void *user) { return static_cast<InputBytes *>(user); }

sf_count_t vio_length(void *) { return kUnknownStreamLength; }
sf_count_t vio_seek(sf_count_t offset, int whence, void *user) {
  return self(user)->seek(offset, whence);
}
sf_count_t vio_read(void *dst, sf_count_t n, void *user) { return self(user)->read(dst, n); }
sf_count_t vio_write(const void *, sf_count_t, void *) { return 0; }
sf_count_t vio_tell(void *user) { return self(user)->tell(); }

SF_VIRTUAL_IO g_io = {vio_length, vio_seek, vio_read, vio_write, vio_tell};

}  // namespace

InputBytes::InputBytes(int fd) : fd_(fd) {
  struct stat st {};
  seekable_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) >= 0;
  if (seekable_) ::lseek(fd, 0, SEEK_SET);
}

InputBytes::InputBytes(const unsigned char *data, std::size_t size)
    : mem_(data), mem_size_(size), seekable_(true) {}

SF_VIRTUAL_IO *InputBytes::virtual_io() { return &g_io; }

void InputBytes::header_done() {
  keeping_ = false;
  release_kept();
}

void InputBytes::release_kept() {
  if (!keeping_ && pos_ >= source_ && !kept_.empty()) std::vector<char>().swap(kept_);
}

sf_count_t InputBytes::raw_read(char *dst, sf_count_t n) {
  if (read_errno_ != 0) return 0;
  if (mem_ != nullptr) {
    const auto at = static_cast<std::size_t>(pos_);
    const std::size_t k =
        at >= mem_size_ ? 0 : std::min<std::size_t>(mem_size_ - at, static_cast<std::size_t>(n));
    if (k > 0) std::memcpy(dst, mem_ + at, k);
    return static_cast<sf_count_t>(k);
  }
  for (;;) {
    if (interrupt_requested()) return 0;
    if (!seekable_ && !wait_readable()) return 0;
    const ssize_t got = seekable_ ? ::pread(fd_, dst, static_cast<std::size_t>(n), pos_)
                                  : ::read(fd_, dst, static_cast<std::size_t>(n));
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    read_errno_ = errno;
    return 0;
  }
}

bool InputBytes::wait_readable() {
  const int wake = interrupt_wake_fd();
  if (wake < 0) return true;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) >= 0) return (fds[1].revents & POLLIN) == 0;
    if (errno != EINTR) return true;  // the read that follows reports it
  }
}

void InputBytes::fill_to(sf_count_t to) {
  char buf[65536];
  while (source_ < to) {
    const sf_count_t want = std::min<sf_count_t>(to - source_, sizeof buf);
    const sf_count_t got = raw_read(buf, want);
    if (got <= 0) break;
    kept_.insert(kept_.end(), buf, buf + got);
    source_ += got;
  }
  furthest_ = std::max<int64_t>(furthest_, source_);
}

sf_count_t InputBytes::read(void *dst, sf_count_t n) {
  if (n <= 0) return 0;
  char *out = static_cast<char *>(dst);
  if (seekable_) {
    sf_count_t done = 0;
    while (done < n) {
      const sf_count_t got = raw_read(out + done, n - done);
      if (got <= 0) break;
      done += got;
      pos_ += got;
    }
    furthest_ = std::max<int64_t>(furthest_, pos_);
    return done;
  }
  sf_count_t done = 0;
  // Kept bytes first (after a seek back).
  const auto kept = static_cast<sf_count_t>(kept_.size());
  if (pos_ < source_) {
    if (pos_ >= kept) return 0;  // not kept: cannot happen, seeks refuse it
    const sf_count_t k = std::min(n, source_ - pos_);
    std::memcpy(out, kept_.data() + pos_, static_cast<std::size_t>(k));
    pos_ += k;
    done = k;
  }
  if (done < n && keeping_ && source_ + (n - done) <= kMaxKeptBytes) {
    const sf_count_t before = source_;
    fill_to(source_ + (n - done));
    const sf_count_t k = source_ - before;
    if (k > 0) std::memcpy(out + done, kept_.data() + before, static_cast<std::size_t>(k));
    pos_ += k;
    done += k;
    return done;
  }
  keeping_ = false;
  release_kept();
  while (done < n) {
    const sf_count_t got = raw_read(out + done, n - done);
    if (got <= 0) break;
    done += got;
    source_ += got;
    pos_ += got;
  }
  furthest_ = std::max<int64_t>(furthest_, source_);
  return done;
}

sf_count_t InputBytes::seek(sf_count_t offset, int whence) {
  // The end is unknown (vio_length): a seek from it fails on a file as on a
  // pipe, so that decoders that look there first (the MPEG decoder's tag
  // search) read a file as they read the same bytes through a pipe.
  if (whence == SEEK_END) return -1;
  sf_count_t target = offset;
  if (whence == SEEK_CUR) target = pos_ + offset;
  if (target < 0) return -1;
  if (seekable_) {
    pos_ = target;
    return pos_;
  }
  if (target <= source_) {
    // Back into the kept bytes, or to where the pipe stands.
    if (target == source_ || target < static_cast<sf_count_t>(kept_.size())) {
      pos_ = target;
      return pos_;
    }
    return -1;
  }
  // Forward: read up to it, keeping the bytes, within the bound.
  if (pos_ != source_ || !keeping_ || target > kMaxKeptBytes || target - source_ > kMaxSeekAhead) {
    return -1;
  }
  fill_to(target);
  pos_ = source_;
  return pos_ == target ? pos_ : -1;
}

std::vector<unsigned char> InputBytes::head(std::size_t n) {
  std::vector<unsigned char> h;
  if (mem_ != nullptr) {
    h.assign(mem_, mem_ + std::min(n, mem_size_));
    return h;
  }
  if (seekable_) {
    h.resize(n);
    ssize_t got = 0;
    do {
      got = ::pread(fd_, h.data(), n, 0);
    } while (got < 0 && errno == EINTR);
    h.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return h;
  }
  if (keeping_ && static_cast<sf_count_t>(kept_.size()) == source_) {
    fill_to(static_cast<sf_count_t>(n));
  }
  const std::size_t k = std::min(n, kept_.size());
  h.assign(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(k));
  return h;
}

}  // namespace vtool
