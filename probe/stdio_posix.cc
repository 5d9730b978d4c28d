#include "probe/stdio.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace probe {

namespace {

// Constant-initialised: no start-up code runs for them.
bool g_prepared = false;
/// Standard output and error closed when the process started: writes to them
/// are lost on purpose, whatever descriptor holds the number now.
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

/// Opens `path` with `flags`, retrying when a signal interrupts the open.
int open_retrying(const char* path, int flags) {
  int fd;
  do {
    fd = open(path, flags);
  } while (fd == -1 && errno == EINTR);
  return fd;
}

}  // namespace

void prepare_process() {
  if (g_prepared) return;
  g_prepared = true;
  // Lowest free descriptor first: open() fills 0, 1, 2 in order, so each
  // closed standard descriptor ends up on the null device.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd > 0) g_started_without[fd - 1] = true;
    int filler = open_retrying("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // No null device (a bare chroot, a sandbox with an empty /dev): the root
    // folder, read-only, still holds the number, and a write to it fails
    // with EBADF, which write_std_stream takes for the missing stream.
    if (filler == -1) filler = open_retrying("/", O_RDONLY | O_DIRECTORY);
    if (filler != -1 && filler != fd) {
      // Not the lowest free slot after all; give it back.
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
    // Started without the stream at all and no null device could take its
    // place: the lines are lost, as agreed. A descriptor that was open at
    // start and refuses writes (opened read-only) is a failure like any other.
    if (errno == EBADF && g_started_without[fd - 1]) return true;
    *error = strerror(errno);
    return false;
  }
  return true;
}

}  // namespace probe
