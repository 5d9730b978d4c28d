#pragma once

#include "probe/native_text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// Receives a program's standard output piece by piece as it arrives.
class OutputSink {
 public:
  /// Takes the next piece, in order; pieces may have any size, none included.
  virtual void consume(TextView piece) = 0;

 protected:
  ~OutputSink() = default;
};

/// Starts `program` without a shell; a bare name is looked up along PATH
/// (Windows: in this program's own folder, the system folders, then PATH,
/// never the working directory). It gets the single argument `argument`,
/// the inherited environment and working directory, and standard input from
/// the null device. Hands its standard output to `sink` as it arrives and
/// discards its error stream, draining both together on the calling thread
/// in memory that does not grow with them, and waits for it. True
/// when the output has been read to its end, whatever the exit status; false
/// with the system's error text in `*error` when the program could not be
/// started or its output could not be read, kOutOfMemory among the reasons:
/// nothing here ends the program.
[[nodiscard]] bool capture_output(const NativeString& program, const char* argument,
                                  OutputSink* sink, TextView* error);

PROBE_NAMESPACE_END
}  // namespace probe
