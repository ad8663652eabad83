/*
 * SIGINT sets an atomic flag that interrupt_requested reads, and SIGPIPE is ignored, so writing to
 * a closed pipe fails with an error instead.
 */
#include "cli/interrupt.h"

#include <signal.h>

#include <atomic>

namespace vtool {
namespace {

std::atomic<bool> g_interrupted{false};

void on_sigint(int) { g_interrupted.store(true); }

}  // namespace

void install_signal_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_sigint;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool interrupt_requested() { return g_interrupted.load(); }

}  // namespace vtool
