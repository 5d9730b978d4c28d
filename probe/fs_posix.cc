#include "probe/fs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>


namespace probe {

void append_path(NativeString* path, const NativeString& part) {
  path->push_back('/');
  path->append(part);
}

std::string current_directory(NativeString* dir) {
  // Grows the buffer until the whole path fits; no fixed limit on its length.
  dir->resize(256);
  while (getcwd(dir->data(), dir->size()) == nullptr) {
    if (errno != ERANGE) return strerror(errno);
    dir->resize(dir->size() * 2);
  }
  dir->resize(strlen(dir->c_str()));
  return {};
}

bool is_directory(const NativeString& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_regular_file(const NativeString& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct DirectoryListing::State {
  DIR* dir = nullptr;
};

DirectoryListing::DirectoryListing() : state_(std::make_unique<State>()) {}

DirectoryListing::~DirectoryListing() {
  if (state_->dir != nullptr) closedir(state_->dir);
}

std::string DirectoryListing::open(const NativeString& path) {
  if (state_->dir != nullptr) closedir(state_->dir);
  state_->dir = opendir(path.c_str());
  if (state_->dir == nullptr) return strerror(errno);
  return {};
}

bool DirectoryListing::next(NativeString* name, std::string* error) {
  error->clear();
  if (state_->dir == nullptr) {
    error->assign(strerror(EBADF));
    return false;
  }
  for (;;) {
    // readdir answers null both at the end and on error; only errno tells.
    errno = 0;
    const dirent* entry = readdir(state_->dir);
    if (entry == nullptr) {
      if (errno != 0) error->assign(strerror(errno));
      return false;
    }
    const char* n = entry->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    name->assign(n);
    return true;
  }
}

OutputFile::~OutputFile() { (void)close(); }

std::string OutputFile::create(const NativeString& path) {
  (void)close();
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1) return strerror(errno);
  handle_ = fd;
  return {};
}

std::string OutputFile::write(std::string_view bytes) {
  const int fd = static_cast<int>(handle_);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return strerror(errno);
    }
    // A regular file never takes nothing; stop rather than spin.
    if (n == 0) return strerror(EIO);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::string OutputFile::close() {
  if (handle_ == -1) return {};
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  // On Linux the descriptor is released even when close reports EINTR, so
  // it is never retried; an interrupted close lost nothing that was written.
  if (::close(fd) != 0 && errno != EINTR) return strerror(errno);
  return {};
}

}  // namespace probe
