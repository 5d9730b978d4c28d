#pragma once

#include <optional>
#include <string>

#include "probe/native_text.h"

namespace probe {

/// Starts `program`, looked up the platform's usual way and without a shell,
/// with the single argument `argument`, the inherited environment and working
/// directory, and standard input from the null device. Drains its standard
/// output and error together (the error stream is discarded) and waits for
/// it. Answers the whole standard output whatever the exit status, or nothing
/// when the program could not be started or its output could not be read.
std::optional<std::string> capture_output(const NativeString& program,
                                          const char* argument);

}  // namespace probe
