#pragma once

// Text the Windows system writes into a caller's buffer; not part of the
// library's interface.

#include "probe/native_text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// Puts into `*text` what `call(buffer, capacity)` writes, growing the
/// buffer until it fits. `call` is a system call of the common kind: it
/// answers the length it wrote, without the terminating null, or, when the
/// capacity (in UTF-16 units, the null included) is too small, the capacity
/// needed, or the capacity itself for an answer it cut short. False, with
/// `*text` empty, when `call` answers 0: its failure or an empty answer,
/// which GetLastError tells apart.
template <typename Call>
bool read_system_string(Call call, NativeString* text) {
  text->resize(260);  // MAX_PATH, enough for most answers.
  for (;;) {
    const unsigned long length = call(text->data(), static_cast<unsigned long>(text->size()));
    if (length == 0) {
      text->clear();
      return false;
    }
    if (length < text->size()) {
      text->resize(length);
      return true;
    }
    text->resize(length > text->size() ? length : 2 * text->size());
  }
}

/// The full path of the running program's executable, or an empty string
/// when the system cannot tell.
NativeString own_executable_path();

PROBE_NAMESPACE_END
}  // namespace probe
