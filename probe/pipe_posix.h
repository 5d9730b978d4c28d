#pragma once

#include "probe/fd_posix.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// Makes a pipe whose two ends are closed when the program starts another:
/// its read end into `*read_end`, its write end into `*write_end`. Answers 0,
/// or the error number of the call that failed, leaving both empty.
int make_pipe(Fd* read_end, Fd* write_end);

PROBE_NAMESPACE_END
}  // namespace probe
