#include "interrupt.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace vtool {
namespace {

std::atomic<bool> g_interrupted{false};
// The self-pipe: the handler writes a byte into it, so that a reader waiting
// for input wakes up even when the signal came between its check of the flag
// and its wait.
int g_wake[2] = {-1, -1};

void on_sigint(int) {
  const int saved = errno;
  g_interrupted.store(true);
  if (g_wake[1] >= 0) {
    const char byte = 1;
    (void)!::write(g_wake[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace

void install_signal_handlers() {
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = on_sigint;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool interrupt_requested() { return g_interrupted.load(); }

int interrupt_wake_fd() { return g_wake[0]; }

}  // namespace vtool
