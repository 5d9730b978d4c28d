// The close of a pellam-gen built for the tests only: every close of a
// descriptor open for writing only fails with EIO after releasing it, as a
// file system that writes back at close (NFS, for one) reports a write that
// failed late. Linked in with `--wrap=close`, so that the program's own
// calls reach it and the rest of the program is the real one.

#include <errno.h>
#include <fcntl.h>

extern "C" {

/// The C library's close.
int __real_close(int fd);  // NOLINT(bugprone-reserved-identifier)

/// Closes `fd`; answers -1 with EIO when it was open for writing only.
int __wrap_close(int fd) {  // NOLINT(bugprone-reserved-identifier)
  const int flags = fcntl(fd, F_GETFL);
  const int closed = __real_close(fd);
  if (closed != 0 || flags == -1 || (flags & O_ACCMODE) != O_WRONLY) return closed;
  errno = EIO;
  return -1;
}

}  // extern "C"
