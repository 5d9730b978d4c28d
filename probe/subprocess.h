#pragma once

#include <optional>
#include <string>

#include "probe/native_text.h"

namespace probe {

/// Starts `program` without a shell; a bare name is looked up along PATH
/// (Windows: in this program's own folder, the system folders, then PATH,
/// never the working directory). It gets the single argument `argument`,
/// the inherited environment and working directory, and standard input from
/// the null device. Drains its standard output and error together on the
/// calling thread (the error stream is discarded) and waits for it.
/// Answers the whole standard output whatever the exit status, or nothing
/// when the program could not be started or its output could not be read.
std::optional<std::string> capture_output(const NativeString& program,
                                          const char* argument);

}  // namespace probe
