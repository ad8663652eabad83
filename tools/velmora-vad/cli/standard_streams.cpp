/*
 * Puts /dev/null on closed descriptors 0 to 2 and remembers whether standard input was one of
 * them.
 */
#include "cli/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace vtool {
namespace {

bool g_stdin_closed = false;

}  // namespace

void guard_standard_streams() {
  // open() returns the lowest free number, so going upwards it normally lands on fd itself.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == 0) g_stdin_closed = true;
    // Input write-only, outputs read-only: using them fails (EBADF).
    const int got = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (got >= 0 && got != fd) {
      (void)::dup2(got, fd);
      ::close(got);
    }
  }
}

bool standard_input_closed() { return g_stdin_closed; }

}  // namespace vtool
