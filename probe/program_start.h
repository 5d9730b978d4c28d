#pragma once

#include "probe/text.h"

// The platform files' part of program.cc (program_posix.cc,
// program_win32.cc) and of the standard streams (stdio_posix.cc): the
// library's own, no part of its interface.

namespace probe {
PROBE_NAMESPACE_BEGIN

/// Puts into `*name` the file name a program whose main got `argv` was
/// started as, shown like a path; leaves it empty when there is none that
/// names a file, or when no memory can be had for it (no allocation here
/// ends the program). On POSIX that is argv[0]'s last part after a slash,
/// empty when argv[0] is missing or empty, ends in a slash, or its last part
/// is "." or ".." or longer than NAME_MAX. The platform's part of
/// program_name.
void started_as_name(const char* const* argv, Text* name);

#ifndef _WIN32
/// True when standard descriptor `fd` (1 or 2) was closed when
/// prepare_process ran, false for one that was open or before it ran.
bool started_without_descriptor(int fd);
#endif

PROBE_NAMESPACE_END
}  // namespace probe
