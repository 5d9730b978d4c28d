#include "probe/directive.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "probe/stdio.h"

namespace probe {

namespace {

/// Writes `bytes` to standard error. Nothing more can be done if that fails
/// too, not even for want of memory for the error's text: the status still
/// tells the build tool.
void write_to_error_stream(std::string_view bytes) noexcept {
  try {
    std::string error;
    (void)write_std_stream(StdStream::kError, bytes, &error);
  } catch (const std::bad_alloc&) {
    // See above.
  }
}

/// Stops the program as a failed build rather than an abort when an
/// exception escapes, or when the C++ run-time cannot even allocate one to
/// throw, which is how running out of memory completely ends.
[[noreturn]] void fail_on_terminate() noexcept {
  static bool failing = false;
  // Terminated again while reporting: not even the diagnostic fits.
  if (failing) std::_Exit(kFailureStatus);
  failing = true;
  std::string_view step = "allocating memory";
  std::string_view reason = "out of memory";
  if (const std::exception_ptr escaped = std::current_exception()) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
      // Out of memory, as above.
    } catch (const std::exception& exception) {
      step = "running";
      reason = exception.what();
    } catch (...) {
      step = "running";
      reason = "an unknown exception";
    }
  }
  fail_build(step, reason);
}

// Installed before main runs: memory may run out before the first call into
// the library.
[[maybe_unused]] const std::terminate_handler g_default_terminate =
    std::set_terminate(fail_on_terminate);

}  // namespace

void emit_directive(std::string_view line) {
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line);
  whole.push_back('\n');
  std::string error;
  if (!write_std_stream(StdStream::kOutput, whole, &error)) {
    fail_build("writing to standard output", error);
  }
}

void fail_build(std::string_view step, std::string_view reason) {
  const std::string_view parts[] = {program_name(), ": error: ", step, ": ", reason, "\n"};
  size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  {
    // malloc rather than new, even the nothrow form: that one throws and
    // catches inside, and memory may be what ran out, for exceptions too.
    const std::unique_ptr<char, decltype(&std::free)> line(static_cast<char*>(std::malloc(size)),
                                                           &std::free);
    if (line != nullptr) {
      char* end = line.get();
      for (const std::string_view part : parts) end = std::copy(part.begin(), part.end(), end);
      // One write, so the line arrives whole.
      write_to_error_stream(std::string_view(line.get(), size));
    } else {
      // No memory for the whole line: the same line in parts.
      for (const std::string_view part : parts) write_to_error_stream(part);
    }
    // Freed here: _Exit below runs no destructor.
  }
  std::_Exit(kFailureStatus);
}

}  // namespace probe
