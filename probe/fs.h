#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "probe/native_text.h"

namespace probe {

/// Every call below that can fail answers an empty string on success and the
/// operating system's error text otherwise. Paths are NativeString: bytes on
/// POSIX, UTF-16 on Windows.

/// Appends the platform's separator and then `part` to `*path`, leaving any
/// separators inside `part` as they are.
void append_path(NativeString* path, const NativeString& part);

/// Puts the absolute current working directory into `*dir`.
std::string current_directory(NativeString* dir);

/// True when `path` names a directory, following links. A path that cannot
/// be examined is not one.
bool is_directory(const NativeString& path);

/// True when `path` names a regular file, following links. A path that cannot
/// be examined is not one. The file is only examined, never opened.
bool is_regular_file(const NativeString& path);

/// Lists one directory entry by entry in the order the platform returns
/// them, without sorting and without keeping more than one entry in memory.
class DirectoryListing {
 public:
  DirectoryListing();
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  /// Starts listing `path`, which must name a directory.
  std::string open(const NativeString& path);

  /// Puts the next entry's name into `*name` and answers true; the entries
  /// for the directory itself and its parent are passed over. At the end of
  /// the listing answers false with `*error` empty; when the platform reports
  /// an error answers false with its text in `*error`.
  bool next(NativeString* name, std::string* error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// A file open for writing, closed when the object goes away.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Creates the file at `path`, or truncates it when it exists, and opens
  /// it for writing; links are followed.
  std::string create(const NativeString& path);

  /// Writes all of `bytes` unbuffered, after whatever was written before. On
  /// failure the part written before the error stays in the file.
  std::string write(std::string_view bytes);

  /// Closes the file; an error the platform could only report now (a
  /// delayed write that failed) is answered like a write error.
  std::string close();

 private:
  /// A POSIX descriptor or a Windows handle; -1 is the invalid value of both.
  std::intptr_t handle_ = -1;
};

}  // namespace probe
