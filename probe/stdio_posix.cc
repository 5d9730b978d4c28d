#include "probe/stdio.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include "probe/program_start.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

namespace {

/// Waits until `fd` can take more bytes. False with the error text in
/// `*error` when the wait itself fails.
bool wait_writable(int fd, TextView* error) {
  pollfd polled{fd, POLLOUT, 0};
  while (poll(&polled, 1, -1) < 0) {
    if (errno == EINTR) continue;
    *error = strerror(errno);
    return false;
  }
  // Readiness, an error or a hang-up alike: the next write tells which.
  return true;
}

}  // namespace

bool write_std_stream(StdStream stream, TextView bytes, TextView* error) {
  const int fd = stream == StdStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  // Started without the stream at all: the lines are lost, as agreed. The
  // number is not even tried, as it need not name the stream's stand-in:
  // without any descriptor left at start, a file opened later takes it.
  if (started_without_descriptor(fd)) return true;
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    // Non-blocking is a property of the pipe that any process sharing it
    // may set: a full one is only full for now.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_writable(fd, error)) return false;
      continue;
    }
    // A descriptor that was open at start and refuses writes (opened
    // read-only) is a failure like any other.
    *error = strerror(errno);
    return false;
  }
  return true;
}

PROBE_NAMESPACE_END
}  // namespace probe
