#include "probe/fs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace probe {
PROBE_NAMESPACE_BEGIN

void append_path(const NativeString& part, NativeString* path) {
  path->push_back('/');
  path->append(part);
}

bool current_directory(NativeString* dir, TextView* error) {
  // Grows the buffer until the whole path fits; no fixed limit on its length.
  dir->resize(256);
  while (getcwd(dir->data(), dir->size()) == nullptr) {
    if (errno != ERANGE) {
      *error = strerror(errno);
      return false;
    }
    dir->resize(dir->size() * 2);
  }
  dir->resize(strlen(dir->c_str()));
  return true;
}

struct DirectoryListing::State : OwnAllocation {
  DIR* dir = nullptr;
};

DirectoryListing::DirectoryListing() : state_(new State()) {}

DirectoryListing::~DirectoryListing() {
  if (state_->dir != nullptr) closedir(state_->dir);
  delete state_;
}

bool DirectoryListing::open(const NativeString& path, TextView* error) {
  if (state_->dir != nullptr) closedir(state_->dir);
  state_->dir = opendir(path.c_str());
  if (state_->dir == nullptr) {
    *error = strerror(errno);
    return false;
  }
  return true;
}

bool DirectoryListing::next(NativeString* name, TextView* error) {
  if (state_->dir == nullptr) {
    *error = strerror(EBADF);
    return false;
  }
  for (;;) {
    // readdir answers null both at the end and on error; only errno tells.
    errno = 0;
    const dirent* entry = readdir(state_->dir);
    if (entry == nullptr) {
      if (errno != 0) {
        *error = strerror(errno);
        return false;
      }
      name->clear();
      return true;
    }
    const char* n = entry->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    name->assign(n);
    return true;
  }
}

bool DirectoryListing::examine(const NativeString& relative, PathKind* kind,
                               TextView* error) const {
  // Relative to the listing's own descriptor: the system walks only the
  // short relative part, and no limit on whole paths applies.
  struct stat info;
  if (state_->dir == nullptr) {
    *error = strerror(EBADF);
    return false;
  }
  if (fstatat(dirfd(state_->dir), relative.c_str(), &info, 0) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      *error = strerror(errno);
      return false;
    }
    *kind = PathKind::kNothing;
  } else if (S_ISDIR(info.st_mode)) {
    *kind = PathKind::kDirectory;
  } else {
    *kind = S_ISREG(info.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
  }
  return true;
}

bool OutputFile::create(const NativeString& path, TextView* error) {
  if (!close(error)) return false;
  // Without O_NONBLOCK, opening a FIFO that nobody reads would wait for a
  // reader forever; with it, that open fails at once (ENXIO). The writes
  // that follow block again, as they do on any file.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1) {
    *error = strerror(errno);
    return false;
  }
  file_ = Fd(fd);
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    *error = strerror(errno);
    file_.reset();
    return false;
  }
  return true;
}

bool OutputFile::write(TextView bytes, TextView* error) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(file_.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = strerror(errno);
      return false;
    }
    // A regular file never takes nothing; stop rather than spin.
    if (n == 0) {
      *error = strerror(EIO);
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool OutputFile::close(TextView* error) {
  if (!file_.valid()) return true;
  // On Linux the descriptor is released even when close reports EINTR, so
  // it is never retried; an interrupted close lost nothing that was written.
  if (::close(file_.release()) != 0 && errno != EINTR) {
    *error = strerror(errno);
    return false;
  }
  return true;
}

PROBE_NAMESPACE_END
}  // namespace probe
