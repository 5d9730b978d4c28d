#include "probe/stand_in_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include "probe/fd_posix.h"

// O_PATH opens a place in the tree without asking for any permission on it:
// Linux has it. Elsewhere, and in a strict POSIX build, which hides it, the
// fallbacks below.
#ifndef PROBE_HAVE_O_PATH
#ifdef O_PATH
#define PROBE_HAVE_O_PATH 1
#else
#define PROBE_HAVE_O_PATH 0
#endif
#endif

namespace probe {
PROBE_NAMESPACE_BEGIN

int open_stand_in() {
  int fd = -1;
#if PROBE_HAVE_O_PATH
  // The root folder as a place in the tree only: no permission on it, not
  // even to search it, and neither readable nor writable.
  fd = open_retrying("/", O_PATH | O_DIRECTORY);
#endif
#ifdef O_SEARCH
  // POSIX.1-2008's folder opened for searching: only the search permission
  // on the root folder that every absolute path needs anyway.
  if (fd == -1) fd = open_retrying("/", O_SEARCH | O_DIRECTORY);
#endif
  if (fd == -1) {
    // Any system: the read end of a pipe whose write end is gone. It needs
    // no file at all; a reader sees the end, a writer fails.
    int ends[2];
    if (pipe(ends) == 0) {
      close(ends[1]);
      fd = ends[0];
    }
  }
  // Last: the root folder read-only, which needs read permission on it.
  if (fd == -1) fd = open_retrying("/", O_RDONLY | O_DIRECTORY);
  return fd;
}

PROBE_NAMESPACE_END
}  // namespace probe
