#pragma once

// How the library's Windows files report a system error; not part of the
// library's interface.

#include <string>

namespace probe {

/// The system's text for Windows error `code` on one line, without its
/// final full stop, followed by " (error <code>)".
std::string error_text(unsigned long code);

/// Puts the text of the calling thread's last error (GetLastError) into
/// `*error` and answers false, the answer of the call that failed.
bool fail_with_last_error(std::string* error);

}  // namespace probe
