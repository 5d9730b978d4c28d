#pragma once

#include "probe/text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// The two standard streams a program writes to.
enum class StdStream { kOutput, kError };

/// Writes all of `bytes` to `stream`. On POSIX it waits while the stream is
/// temporarily full (a non-blocking pipe); on Windows a write that takes
/// nothing (a pipe in non-blocking mode that is full) is a failure. True on
/// success, and also when the process was started without that stream: the
/// bytes are then lost without a write, whatever holds the stream's number
/// now; false with the operating system's error text in `*error` when the
/// stream exists but refuses the bytes.
[[nodiscard]] bool write_std_stream(StdStream stream, TextView bytes, TextView* error);

PROBE_NAMESPACE_END
}  // namespace probe
