#pragma once

#include "probe/text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// Writes `line` (a whole "cargo:key=value" directive, without its line
/// feed) and one line feed to standard output in a single write, so each line
/// leaves complete and in call order. A failed write stops the program
/// through fail_build.
void emit_directive(TextView line);

PROBE_NAMESPACE_END
}  // namespace probe
