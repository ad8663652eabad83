#include "cli/interrupt.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "output/atomic_file.h"

namespace vtool {
namespace {

std::atomic<bool> g_interrupted{false};
// The self-pipe: the handler writes a byte into it, so that a reader waiting
// for input wakes up even when the signal came between its check of the flag
// and its wait.
int g_wake[2] = {-1, -1};

// The signals that end the run without completing its outputs: every
// terminating one a process may catch, but SIGINT (which ends the run with
// what was decided) and SIGPIPE (ignored: a closed output shows as a write
// error).
constexpr int kTerminating[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGALRM,
                                SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

void on_sigint(int) {
  const int saved = errno;
  g_interrupted.store(true);
  if (g_wake[1] >= 0) {
    const char byte = 1;
    (void)!::write(g_wake[1], &byte, 1);
  }
  errno = saved;
}

// Removes the temporary files, then ends the process by the signal itself
// (as the shell reports it); files already in place stay as they were.
void on_terminating(int sig) {
  remove_temporaries_now();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

// A descriptor above standard error, close-on-exec and non-blocking.
int above_standard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

}  // namespace

void install_signal_handlers() {
  if (g_wake[0] < 0) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
      // Never 0-2, whatever the tool was started with: a run reading
      // standard input must not wait on its own pipe.
      g_wake[0] = above_standard(p[0]);
      g_wake[1] = above_standard(p[1]);
      if (g_wake[1] >= 0) (void)::fcntl(g_wake[1], F_SETFL, O_NONBLOCK);
      if (g_wake[0] >= 0) (void)::fcntl(g_wake[0], F_SETFL, O_NONBLOCK);
    }
  }
  struct sigaction sa {};
  sa.sa_handler = on_sigint;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  struct sigaction term {};
  term.sa_handler = on_terminating;
  sigemptyset(&term.sa_mask);
  for (int sig : kTerminating) sigaddset(&term.sa_mask, sig);
  for (int sig : kTerminating) {
    struct sigaction old {};
    // A signal ignored by whoever started the tool (nohup) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &term, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
}

bool interrupt_requested() { return g_interrupted.load(); }

int interrupt_wake_fd() { return g_wake[0]; }

}  // namespace vtool
