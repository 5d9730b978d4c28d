#include "probe/pipe_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

// pipe2 makes the pipe with its ends closed on exec in one call. Linux and
// the BSDs have it, macOS does not; there the flag is set right after pipe,
// which is just as exact in a program of one thread: nothing starts another
// program in between.
#ifndef PROBE_HAVE_PIPE2
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__) || \
    defined(__DragonFly__)
#define PROBE_HAVE_PIPE2 1
#else
#define PROBE_HAVE_PIPE2 0
#endif
#endif

namespace probe {
PROBE_NAMESPACE_BEGIN

int make_pipe(Fd* read_end, Fd* write_end) {
  int fds[2];
#if PROBE_HAVE_PIPE2
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  *read_end = Fd(fds[0]);
  *write_end = Fd(fds[1]);
#else
  if (pipe(fds) != 0) return errno;
  Fd reader(fds[0]), writer(fds[1]);
  for (const int fd : fds) {
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) == -1) return errno;
  }
  *read_end = static_cast<Fd&&>(reader);
  *write_end = static_cast<Fd&&>(writer);
#endif
  return 0;
}

PROBE_NAMESPACE_END
}  // namespace probe
