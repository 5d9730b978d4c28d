#include "probe/fs.h"

#include <windows.h>

#include "probe/win32.h"

namespace probe {

namespace {

/// The attributes of what `path` names, links followed, or
/// INVALID_FILE_ATTRIBUTES when it cannot be examined.
DWORD followed_attributes(const NativeString& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return attributes;
  }
  // A link's own attributes say nothing about its target. Opening it without
  // any access right follows it (backup semantics let a folder be opened)
  // and reads no byte of the file.
  const HANDLE handle =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

HANDLE to_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

void append_path(NativeString* path, const NativeString& part) {
  path->push_back(L'\\');
  path->append(part);
}

std::string current_directory(NativeString* dir) {
  DWORD size = MAX_PATH;
  for (;;) {
    dir->resize(size);
    const DWORD length = GetCurrentDirectoryW(size, dir->data());
    if (length == 0) return error_text(GetLastError());
    if (length < size) {
      dir->resize(length);
      return {};
    }
    // Too small: `length` is the size needed, terminating null included.
    size = length;
  }
}

bool is_directory(const NativeString& path) {
  const DWORD attributes = followed_attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_regular_file(const NativeString& path) {
  const DWORD attributes = followed_attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

struct DirectoryListing::State {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW entry;
  bool pending = false;  ///< `entry` holds a name not handed out yet.
  bool ended = false;    ///< Nothing more to hand out.

  void close() {
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    find = INVALID_HANDLE_VALUE;
    pending = false;
    ended = false;
  }
};

DirectoryListing::DirectoryListing() : state_(std::make_unique<State>()) {}

DirectoryListing::~DirectoryListing() { state_->close(); }

std::string DirectoryListing::open(const NativeString& path) {
  state_->close();
  NativeString pattern = path;
  pattern.append(L"\\*");
  state_->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state_->entry,
                                  FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (state_->find != INVALID_HANDLE_VALUE) {
    state_->pending = true;
    return {};
  }
  DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A folder without even "." and ".." (a drive's root) matches nothing.
    if (error == ERROR_FILE_NOT_FOUND && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      state_->ended = true;
      return {};
    }
    // Systems differ in what they report for a file listed as a folder;
    // this says what is wrong.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) error = ERROR_DIRECTORY;
  }
  return error_text(error);
}

bool DirectoryListing::next(NativeString* name, std::string* error) {
  error->clear();
  for (;;) {
    if (state_->ended) return false;
    if (state_->find == INVALID_HANDLE_VALUE) {
      error->assign(error_text(ERROR_INVALID_HANDLE));
      return false;
    }
    if (!state_->pending && !FindNextFileW(state_->find, &state_->entry)) {
      const DWORD code = GetLastError();
      state_->ended = true;
      if (code != ERROR_NO_MORE_FILES) error->assign(error_text(code));
      return false;
    }
    state_->pending = false;
    const wchar_t* n = state_->entry.cFileName;
    if (n[0] == L'.' && (n[1] == L'\0' || (n[1] == L'.' && n[2] == L'\0'))) continue;
    name->assign(n);
    return true;
  }
}

OutputFile::~OutputFile() { (void)close(); }

std::string OutputFile::create(const NativeString& path) {
  (void)close();
  // Not inheritable: no child of the program gets the manifest.
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return error_text(GetLastError());
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  return {};
}

std::string OutputFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(to_handle(handle_), bytes.data(), chunk, &written, nullptr)) {
      return error_text(GetLastError());
    }
    // A file never takes nothing; stop rather than spin.
    if (written == 0) return error_text(ERROR_WRITE_FAULT);
    bytes.remove_prefix(written);
  }
  return {};
}

std::string OutputFile::close() {
  if (handle_ == -1) return {};
  const HANDLE handle = to_handle(handle_);
  handle_ = -1;
  if (!CloseHandle(handle)) return error_text(GetLastError());
  return {};
}

}  // namespace probe
