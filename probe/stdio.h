#pragma once

#include <string>
#include <string_view>

namespace probe {

/// The two standard streams a program writes to.
enum class StdStream { kOutput, kError };

/// Gets the process ready for the library's work: standard descriptors that
/// were closed at start are taken by the null device, or where there is none
/// by a stand-in that takes no bytes and needs no permission (on Linux the
/// root folder opened as a path only), so that no pipe or file opened later
/// lands on them while a descriptor is left at all; and writing to a closed
/// pipe or past a file size limit reports an error instead of killing the
/// process. Idempotent; the library's entries that write to a standard
/// stream, open a file or listing, read the working directory or start a
/// program call it first.
void prepare_process();

/// Writes all of `bytes` to `stream`. On POSIX it waits while the stream is
/// temporarily full (a non-blocking pipe); on Windows a write that takes
/// nothing (a pipe in non-blocking mode that is full) is a failure. True on
/// success, and also when the process was started without that stream: the
/// bytes are then lost without a write, whatever holds the stream's number
/// now; false with the operating system's error text in `*error` when the
/// stream exists but refuses the bytes.
[[nodiscard]] bool write_std_stream(StdStream stream, std::string_view bytes, std::string* error);

}  // namespace probe
