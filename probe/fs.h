#pragma once

#include "probe/native_text.h"
#ifdef _WIN32
#include "probe/handle_win32.h"
#else
#include "probe/fd_posix.h"
#endif

namespace probe {
PROBE_NAMESPACE_BEGIN

/// Every call below that can fail answers true on success, and false with
/// the operating system's error text in `*error`. Paths are NativeString:
/// bytes on POSIX, UTF-16 on Windows. Nothing they open takes the place of a
/// standard stream the process was started without once run_program has
/// prepared the process (see prepare_process in program.h).

/// Appends the platform's separator and then `part` to `*path`, leaving any
/// separators inside `part` as they are.
void append_path(const NativeString& part, NativeString* path);

/// Puts the absolute current working directory into `*dir`.
[[nodiscard]] bool current_directory(NativeString* dir, TextView* error);

/// What a path names, links followed.
enum class PathKind { kNothing, kDirectory, kRegularFile, kOther };

/// Lists one directory entry by entry in the order the platform returns
/// them, without sorting and without keeping more than one entry in memory,
/// and examines paths below it relative to the open listing, so their
/// length is bound by no limit on whole paths.
class DirectoryListing {
 public:
  DirectoryListing();
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  /// Starts listing `path`, which must name a directory.
  [[nodiscard]] bool open(const NativeString& path, TextView* error);

  /// Puts the next entry's name into `*name`, or an empty name at the end of
  /// the listing (no entry has one); the entries for the directory itself
  /// and its parent are passed over.
  [[nodiscard]] bool next(NativeString* name, TextView* error);

  /// Puts into `*kind` what `relative`, a path below the listed directory,
  /// names, following links: kNothing when there is no such path (a
  /// dangling link, or one through a file, too). False, with the reason,
  /// when the path cannot be examined otherwise (a folder on the way that
  /// may not be searched, say). No byte of a file is read.
  [[nodiscard]] bool examine(const NativeString& relative, PathKind* kind,
                             TextView* error) const;

 private:
  struct State;
  State* const state_;  ///< Owned; a plain pointer keeps <memory> out of every file.
};

/// A file open for writing, closed when the object goes away.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Creates the file at `path`, or truncates it when it exists, and opens
  /// it for writing; links are followed. A FIFO that nobody has open for
  /// reading is an error at once rather than a wait for a reader.
  [[nodiscard]] bool create(const NativeString& path, TextView* error);

  /// Writes all of `bytes` unbuffered, after whatever was written before. On
  /// failure the part written before the error stays in the file.
  [[nodiscard]] bool write(TextView bytes, TextView* error);

  /// Closes the file; an error the platform could only report now (a
  /// delayed write that failed) is answered like a write error.
  [[nodiscard]] bool close(TextView* error);

 private:
#ifdef _WIN32
  Handle file_;
#else
  Fd file_;
#endif
};

PROBE_NAMESPACE_END
}  // namespace probe
