#pragma once

#include "probe/namespace.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// Opens a stand-in for a standard descriptor the process was started
/// without, where there is no null device: a descriptor that takes no bytes
/// (a write to it fails with EBADF), that a reader finds at its end or in
/// error at once, and that needs no permission on any file where the system
/// allows. Answers it, not necessarily on the lowest free number, or -1 when
/// none can be had.
int open_stand_in();

PROBE_NAMESPACE_END
}  // namespace probe
