/*
 * Writes an output under a temporary name and moves it to its real path on commit. The constructor
 * resolves symbolic links, then either opens an existing non-regular target directly or creates a
 * temporary file next to it. The caller writes through fd() and calls commit() last; without a
 * successful commit the destructor deletes the temporary file.
 */
#include "atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "tool_error.h"

namespace vtool {
namespace {

std::string reason(int e) { return std::string(" (") + std::strerror(e) + ")"; }

}  // namespace

std::string written_path(const std::string &path) {
  std::string p = path;
  // The limit ends a walk through links that form a loop.
  for (int hops = 0; hops < 40; ++hops) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
    // readlink fails on anything that is not a link, including a missing file, which ends the
    // walk.
    if (n < 0) return p;
    std::string to(buf, static_cast<std::size_t>(n));
    // A relative link counts from the link's own folder: /a/b/x pointing to c.wav gives
    // /a/b/c.wav.
    if (to.empty() || to[0] != '/') {
      const std::size_t slash = p.find_last_of('/');
      if (slash != std::string::npos) to = p.substr(0, slash + 1) + to;
    }
    p = to;
  }
  return p;
}

AtomicFile::AtomicFile(const std::string &path) : target_(written_path(path)) {
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) throw InputError("cannot create (it is a directory)");
    do {
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw InputError("cannot create" + reason(errno));
    return;
  }
  // ".NAME.velmora-PID-N" beside the target: hidden, and unique among the
  // tool's own threads and runs. The mode is the one a plain create gives.
  static std::atomic<unsigned> counter{0};
  // Staying in the target's folder keeps both names on one file system, which rename and link
  // require.
  const std::size_t slash = target_.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tag[64];
    std::snprintf(tag, sizeof tag, ".velmora-%ld-%u", static_cast<long>(::getpid()),
                  counter.fetch_add(1));
    temp_ = dir + "." + base + tag;
    do {
      fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0) return;
    // Only a name already taken is worth another try, with the next counter value.
    if (errno != EEXIST) break;
  }
  const int e = errno;
  temp_.clear();
  throw InputError("cannot create" + reason(e));
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFile::commit(bool replace) {
  const int fd = fd_;
  // Cleared before closing, so that the destructor cannot close the same descriptor number again.
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
    throw InputError("cannot write" + reason(errno));
  }
  if (!temp_.empty()) {
    if (replace) {
      if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        throw InputError("cannot write" + reason(errno));
      }
    } else {
      // A hard link never replaces: a file that came in the meantime stays.
      if (::link(temp_.c_str(), target_.c_str()) != 0) {
        if (errno == EEXIST) throw InputError("already exists (--force overwrites it)");
        throw InputError("cannot write" + reason(errno));
      }
      ::unlink(temp_.c_str());
    }
  }
  committed_ = true;
}

}  // namespace vtool
