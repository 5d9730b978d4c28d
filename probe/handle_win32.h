#pragma once

#include <windows.h>

namespace probe {

/// Owns one Windows handle and closes it when it goes away.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return handle_; }

  /// Closes any handle held and answers where a new one is to be stored.
  HANDLE* out() {
    reset();
    return &handle_;
  }

  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  /// Closes the handle, if any.
  void reset() {
    if (valid()) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace probe
