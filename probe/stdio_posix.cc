#include "probe/stdio.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "probe/fd_posix.h"
#include "probe/stand_in_posix.h"

namespace probe {

namespace {

// Constant-initialised: no start-up code runs for them.
bool g_prepared = false;
/// Standard output and error closed when the process started. They are never
/// written: their lines are lost on purpose, and whatever holds the number
/// now (a stand-in, or a file opened later where no descriptor was left for
/// one) is not the stream.
bool g_started_without[2] = {false, false};

/// Waits until `fd` can take more bytes. False with the error text in
/// `*error` when the wait itself fails.
bool wait_writable(int fd, std::string* error) {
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

void prepare_process() {
  if (g_prepared) return;
  g_prepared = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd > 0) g_started_without[fd - 1] = true;
    // The null device first, read-only for standard input, where reads then
    // see an empty input.
    int filler = open_retrying("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // No null device (a bare chroot, a sandbox with an empty /dev).
    if (filler == -1) filler = open_stand_in();
    // Opened on the lowest free slot, which is the number itself unless an
    // earlier one could not be filled or the stand-in is not the first
    // descriptor its making took (a pipe's read end): then moved onto it.
    if (filler != -1 && filler != fd) {
      int moved;
      do {
        moved = dup2(filler, fd);
      } while (moved == -1 && errno == EINTR);
      close(filler);
    }
  }
  // A reader that went away or a full file must surface as a write error
  // that fail_build reports, never as a signal.
  (void)signal(SIGPIPE, SIG_IGN);
  (void)signal(SIGXFSZ, SIG_IGN);
}

bool write_std_stream(StdStream stream, std::string_view bytes, std::string* error) {
  prepare_process();
  const int fd = stream == StdStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  // Started without the stream at all: the lines are lost, as agreed. The
  // number is not even tried, as it need not name the stream's stand-in:
  // without any descriptor left at start, a file opened later takes it.
  if (g_started_without[fd - 1]) return true;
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

}  // namespace probe
