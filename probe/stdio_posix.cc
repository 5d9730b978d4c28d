#include "probe/stdio.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace probe {

namespace {
// Constant-initialised: no start-up code runs for it.
bool g_prepared = false;
}  // namespace

void prepare_process() {
  if (g_prepared) return;
  g_prepared = true;
  // Lowest free descriptor first: open() fills 0, 1, 2 in order, so each
  // closed standard descriptor ends up on the null device.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null_fd;
    do {
      null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    } while (null_fd == -1 && errno == EINTR);
    if (null_fd != -1 && null_fd != fd) {
      // Not the lowest free slot after all; give it back.
      close(null_fd);
    }
  }
  // A reader that went away or a full file must surface as a write error
  // that fail_build reports, never as a signal.
  (void)signal(SIGPIPE, SIG_IGN);
  (void)signal(SIGXFSZ, SIG_IGN);
}

std::string write_std_stream(StdStream stream, std::string_view bytes) {
  prepare_process();
  const int fd = stream == StdStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Started without the stream at all: the lines are lost, as agreed.
      if (errno == EBADF) return {};
      return strerror(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::string_view program_name() { return program_invocation_short_name; }

}  // namespace probe
