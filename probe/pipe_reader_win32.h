#pragma once

// How the library reads a child's output streams on Windows; not part of
// the library's interface.

#include <windows.h>

#include "probe/handle_win32.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// The probe's end of one pipe from a child, read with overlapped calls so
/// that several pipes drain on one thread. A read in flight is cancelled,
/// and waited for, before the reader goes away.
class PipeReader {
 public:
  /// Bytes asked for by each read.
  static constexpr DWORD kReadSize = 65536;

  /// `buffer` holds kReadSize bytes and outlives the reader.
  explicit PipeReader(char* buffer) : buffer_(buffer) {}
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() { cancel(); }

  /// Creates the pipe under a fresh name: this end for overlapped reads,
  /// `*child_end` an ordinary blocking, inheritable write handle for the
  /// child. False when the system refuses, with its error in GetLastError.
  [[nodiscard]] bool open(Handle* child_end);

  /// True once the stream has ended or this end was closed.
  bool ended() const { return ended_; }
  /// True while a read is started and not yet collected.
  bool pending() const { return pending_; }
  /// The event that is set when the read in flight finishes.
  HANDLE event() const { return event_.get(); }

  /// Starts the next read. False on a read error; the end of the stream
  /// is not one.
  [[nodiscard]] bool start_read();

  /// Collects the read in flight, if it is finished: `*count` bytes at
  /// data(), zero when it is still running or the stream ended (ended()
  /// tells). False on a read error.
  [[nodiscard]] bool collect(DWORD* count);

  /// The bytes of the last read collected.
  const char* data() const { return buffer_; }

  /// Cancels the read in flight, if any, and waits until the system is done
  /// with the buffer and the OVERLAPPED.
  void cancel();

  /// Cancels any read and closes this end, so that a child still writing
  /// fails instead of blocking.
  void close();

 private:
  Handle pipe_;
  Handle event_;
  OVERLAPPED overlapped_{};
  char* buffer_;
  bool pending_ = false;
  bool ended_ = false;
};

PROBE_NAMESPACE_END
}  // namespace probe
