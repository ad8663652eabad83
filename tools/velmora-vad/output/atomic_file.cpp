#include "output/atomic_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "cli/interrupt.h"
#include "cli/tool_error.h"

namespace vtool {
namespace {

std::string reason(int e) { return std::string(" (") + std::strerror(e) + ")"; }

// The temporaries a terminating signal removes: fixed storage, so that the
// handler reads it without locks or allocation. An entry is free (0), being
// filled or emptied (1), or holds a path (2).
constexpr int kMaxTemporaries = 1024;
struct Temporary {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
Temporary g_temporaries[kMaxTemporaries];

int register_temporary(const std::string &path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kMaxTemporaries; ++i) {
    int free = 0;
    if (!g_temporaries[i].state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(g_temporaries[i].path, path.c_str(), path.size() + 1);
    g_temporaries[i].state.store(2);
    return i;
  }
  return -1;  // more at once than the table holds: not removed by a signal
}

void unregister_temporary(int i) {
  if (i >= 0) g_temporaries[i].state.store(0);
}

// "PID-N" after the tag: the process that made the file, or 0.
long temporary_owner(const char *name) {
  const char *tag = std::strstr(name, ".velmora-");
  if (tag == nullptr || (tag != name && name[0] != '.')) return 0;
  char *end = nullptr;
  const long pid = std::strtol(tag + 9, &end, 10);
  if (pid <= 0 || end == nullptr || *end != '-') return 0;
  const char *n = end + 1;
  if (*n == '\0') return 0;
  for (; *n != '\0'; ++n) {
    if (*n < '0' || *n > '9') return 0;
  }
  return pid;
}

// Waits up to a tenth of a second for SIGINT; true when it came.
bool interrupted_while_waiting() {
  if (interrupt_requested()) return true;
  const int wake = interrupt_wake_fd();
  if (wake < 0) {
    ::usleep(100000);
  } else {
    pollfd p{wake, POLLIN, 0};
    (void)::poll(&p, 1, 100);
  }
  return interrupt_requested();
}

// Opens a device or FIFO for writing in place. A FIFO without a reader is
// retried until one comes or SIGINT arrives.
int open_in_place(const std::string &path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      return fd;
    }
    if (errno == ENXIO) {
      if (interrupted_while_waiting()) {
        throw InputError("cannot create (interrupted while waiting for the FIFO's reader)");
      }
      continue;
    }
    if (errno != EINTR || interrupt_requested()) throw InputError("cannot create" + reason(errno));
  }
}

}  // namespace

void remove_temporaries_now() {
  for (Temporary &t : g_temporaries) {
    if (t.state.load() == 2) ::unlink(t.path);
  }
}

std::size_t sweep_stale_temporaries(const std::string &dir) {
  static std::mutex mu;
  static std::set<std::string> swept;
  {
    const std::lock_guard<std::mutex> lock(mu);
    if (!swept.insert(dir).second) return 0;
  }
  DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return 0;
  std::size_t removed = 0;
  while (const dirent *e = ::readdir(d)) {
    const long pid = temporary_owner(e->d_name);
    if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string p = (dir.empty() ? "" : dir) + e->d_name;
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(p.c_str()) == 0) {
      ++removed;
    }
  }
  ::closedir(d);
  return removed;
}

std::string written_path(const std::string &path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
    if (n < 0) return p;
    std::string to(buf, static_cast<std::size_t>(n));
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
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) throw InputError("cannot create (it is a directory)");
    fd_ = open_in_place(target_);
    seekable_ = ::lseek(fd_, 0, SEEK_CUR) >= 0;
    return;
  }
  // ".velmora-PID-N" beside the target: hidden, unique among the tool's own
  // threads and runs, and short, so that any name the folder takes works.
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = target_.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  sweep_stale_temporaries(dir);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tag[64];
    std::snprintf(tag, sizeof tag, ".velmora-%ld-%u", static_cast<long>(::getpid()),
                  counter.fetch_add(1));
    temp_ = dir + tag;
    // Registered before it exists, so that no signal finds it unlisted.
    registered_ = register_temporary(temp_);
    do {
      fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0) break;
    const int e = errno;
    unregister_temporary(registered_);
    registered_ = -1;
    errno = e;
    if (errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int e = errno;
    temp_.clear();
    throw InputError("cannot create" + reason(e));
  }
  if (exists) {
    // The replaced file's owner and group (where allowed), then its mode
    // (a change of owner may clear set-id bits).
    if (::fchown(fd_, st.st_uid, st.st_gid) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
    (void)::fchmod(fd_, st.st_mode & 07777);
  }
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
  unregister_temporary(registered_);
}

void AtomicFile::commit(bool replace) {
  const int fd = fd_;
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
  unregister_temporary(registered_);
  registered_ = -1;
}

}  // namespace vtool
