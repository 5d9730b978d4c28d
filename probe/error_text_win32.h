#pragma once

// How the library's Windows files report a system error; not part of the
// library's interface.

#include "probe/text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// The system's text for Windows error `code` on one line, without its
/// final full stop, followed by " (error <code>)": in the one buffer the
/// library keeps for it, valid until the next call.
TextView error_text(unsigned long code);

/// Puts the text of the calling thread's last error (GetLastError) into
/// `*error` and answers false, the answer of the call that failed.
bool fail_with_last_error(TextView* error);

PROBE_NAMESPACE_END
}  // namespace probe
