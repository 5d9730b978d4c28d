#include "probe/fs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "probe/utf8.h"

namespace probe {

namespace {

/// The length of the UTF-8 sequence a lead byte announces, 0 for a byte that
/// cannot start one.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

NativeString native_from_utf8(std::string_view utf8) { return NativeString(utf8); }

bool native_to_utf8(const NativeString& native, std::string* utf8) {
  if (!is_valid_utf8(native)) return false;
  utf8->assign(native);
  return true;
}

std::string display_path(const NativeString& path) {
  std::string shown;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto lead = static_cast<unsigned char>(rest.front());
    const size_t length = sequence_length(lead);
    // A sequence counts only when it is well-formed as a whole; otherwise its
    // first byte is shown as \xNN and the next byte gets its own chance.
    if (length == 0 || length > rest.size() || !is_valid_utf8(rest.substr(0, length))) {
      shown.append("\\x");
      if (lead < 0x10) shown.push_back('0');
      append_lower_hex(lead, &shown);
      rest.remove_prefix(1);
      continue;
    }
    if (lead == '\t') {
      shown.append("\\t");
    } else if (lead == '\r') {
      shown.append("\\r");
    } else if (lead == '\n') {
      shown.append("\\n");
    } else if (lead < 0x20 || lead == 0x7F) {
      shown.append("\\u{");
      append_lower_hex(lead, &shown);
      shown.push_back('}');
    } else if (lead == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0) {
      // U+0080 to U+009F, the C1 controls, whose second byte is the code point.
      shown.append("\\u{");
      append_lower_hex(static_cast<unsigned char>(rest[1]), &shown);
      shown.push_back('}');
    } else {
      shown.append(rest.substr(0, length));
    }
    rest.remove_prefix(length);
  }
  return shown;
}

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
