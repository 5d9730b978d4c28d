#include "probe/handle_win32.h"

#include <windows.h>

namespace probe {
PROBE_NAMESPACE_BEGIN

bool Handle::valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

void Handle::reset() {
  if (valid()) CloseHandle(handle_);
  handle_ = nullptr;
}

PROBE_NAMESPACE_END
}  // namespace probe
