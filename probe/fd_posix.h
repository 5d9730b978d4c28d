#pragma once

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "probe/namespace.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// Owns one POSIX file descriptor and closes it when it goes away.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ != -1; }

  /// Gives up ownership without closing.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  /// Closes the descriptor, if any. A close interrupted by a signal is not
  /// retried: on Linux the descriptor is gone either way.
  void reset() {
    if (fd_ != -1) {
      const int saved = errno;
      close(fd_);
      errno = saved;
      fd_ = -1;
    }
  }

 private:
  int fd_ = -1;
};

/// Opens `path` with `flags`, retrying when a signal interrupts the open.
/// The descriptor, or -1 with errno set.
inline int open_retrying(const char* path, int flags) {
  int fd;
  do {
    fd = open(path, flags);
  } while (fd == -1 && errno == EINTR);
  return fd;
}

PROBE_NAMESPACE_END
}  // namespace probe
