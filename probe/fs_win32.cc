#include "probe/fs.h"

#include <windows.h>

#include "probe/error_text_win32.h"
#include "probe/handle_win32.h"
#include "probe/long_path_win32.h"
#include "probe/system_string_win32.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

namespace {

/// The attributes of `path`, following a link to its target, or
/// INVALID_FILE_ATTRIBUTES with the reason in `*code` when it cannot be
/// examined.
DWORD followed_attributes(const NativeString& path, DWORD* code) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) *code = GetLastError();
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return attributes;
  }
  // A link's own attributes say nothing about its target. Opening it without
  // any access right follows it (backup semantics let a folder be opened)
  // and reads no byte of the file.
  const Handle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle.valid() || !GetFileInformationByHandle(handle.get(), &info)) {
    *code = GetLastError();
    return INVALID_FILE_ATTRIBUTES;
  }
  return info.dwFileAttributes;
}

}  // namespace

void append_path(const NativeString& part, NativeString* path) {
  path->push_back(L'\\');
  path->append(part);
}

bool current_directory(NativeString* dir, TextView* error) {
  const auto get = [](wchar_t* buffer, DWORD capacity) {
    return GetCurrentDirectoryW(capacity, buffer);
  };
  if (!read_system_string(get, dir)) return fail_with_last_error(error);
  return true;
}

struct DirectoryListing::State : OwnAllocation {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW entry;
  bool pending = false;  ///< `entry` holds a name not handed out yet.
  bool ended = false;    ///< Nothing more to hand out.
  /// The listed folder in the extended-length form and a separator, the
  /// start of every path examined below it.
  NativeString base;
  /// The path last examined; kept so that examining allocates nothing once
  /// it has grown to the longest path.
  NativeString examined;

  /// The attributes of `relative` below the listed folder, as
  /// followed_attributes() gives them.
  DWORD attributes_below(const NativeString& relative, DWORD* code) {
    examined.assign(base);
    // The extended-length form takes no other separator.
    for (const wchar_t c : relative) examined.push_back(c == L'/' ? L'\\' : c);
    return followed_attributes(examined, code);
  }

  void close() {
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    find = INVALID_HANDLE_VALUE;
    pending = false;
    ended = false;
  }
};

DirectoryListing::DirectoryListing() : state_(new State()) {}

DirectoryListing::~DirectoryListing() {
  state_->close();
  delete state_;
}

bool DirectoryListing::open(const NativeString& path, TextView* error) {
  state_->close();
  // The listed folder's path and the paths below it may be longer than the
  // ordinary form allows.
  state_->base = extended_length_path(path);
  const NativeString folder = state_->base;
  state_->base.push_back(L'\\');
  NativeString pattern = state_->base;
  pattern.push_back(L'*');
  state_->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state_->entry,
                                  FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (state_->find != INVALID_HANDLE_VALUE) {
    state_->pending = true;
    return true;
  }
  DWORD code = GetLastError();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A folder without even "." and ".." (a drive's root) matches nothing.
    if (code == ERROR_FILE_NOT_FOUND && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      state_->ended = true;
      return true;
    }
    // Systems differ in what they report for a file listed as a folder;
    // this says what is wrong.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) code = ERROR_DIRECTORY;
  }
  *error = error_text(code);
  return false;
}

bool DirectoryListing::next(NativeString* name, TextView* error) {
  for (;;) {
    if (state_->ended) {
      name->clear();
      return true;
    }
    if (state_->find == INVALID_HANDLE_VALUE) {
      *error = error_text(ERROR_INVALID_HANDLE);
      return false;
    }
    if (!state_->pending && !FindNextFileW(state_->find, &state_->entry)) {
      const DWORD code = GetLastError();
      state_->ended = true;
      if (code != ERROR_NO_MORE_FILES) {
        *error = error_text(code);
        return false;
      }
      continue;
    }
    state_->pending = false;
    const wchar_t* n = state_->entry.cFileName;
    if (n[0] == L'.' && (n[1] == L'\0' || (n[1] == L'.' && n[2] == L'\0'))) continue;
    name->assign(n);
    return true;
  }
}

bool DirectoryListing::examine(const NativeString& relative, PathKind* kind,
                               TextView* error) const {
  DWORD code = ERROR_SUCCESS;
  const DWORD attributes = state_->attributes_below(relative, &code);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Not found, also through a dangling link or a file on the way.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND && code != ERROR_DIRECTORY) {
      *error = error_text(code);
      return false;
    }
    *kind = PathKind::kNothing;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *kind = PathKind::kDirectory;
  } else {
    *kind = (attributes & FILE_ATTRIBUTE_DEVICE) == 0 ? PathKind::kRegularFile : PathKind::kOther;
  }
  return true;
}

bool OutputFile::create(const NativeString& path, TextView* error) {
  if (!close(error)) return false;
  // Not inheritable: no child of the program gets the manifest.
  *file_.out() = CreateFileW(extended_length_path(path).c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!file_.valid()) return fail_with_last_error(error);
  return true;
}

bool OutputFile::write(TextView bytes, TextView* error) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file_.get(), bytes.data(), chunk, &written, nullptr)) {
      return fail_with_last_error(error);
    }
    // A file never takes nothing; stop rather than spin.
    if (written == 0) {
      *error = error_text(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool OutputFile::close(TextView* error) {
  if (!file_.valid()) return true;
  if (!CloseHandle(file_.release())) return fail_with_last_error(error);
  return true;
}

PROBE_NAMESPACE_END
}  // namespace probe
