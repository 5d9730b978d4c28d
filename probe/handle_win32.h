#pragma once

#include "probe/namespace.h"

// Without <windows.h>, so that fs.h can hold a Handle: HANDLE is void*.

namespace probe {
PROBE_NAMESPACE_BEGIN

/// Owns one Windows handle and closes it when it goes away.
class Handle {
 public:
  Handle() = default;
  explicit Handle(void* handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  void* get() const { return handle_; }

  /// Closes any handle held and answers where a new one is to be stored.
  void** out() {
    reset();
    return &handle_;
  }

  /// False for no handle and for INVALID_HANDLE_VALUE alike.
  bool valid() const;

  /// Gives up ownership without closing.
  void* release() {
    void* const handle = handle_;
    handle_ = nullptr;
    return handle;
  }

  /// Closes the handle, if any.
  void reset();

 private:
  void* handle_ = nullptr;
};

PROBE_NAMESPACE_END
}  // namespace probe
