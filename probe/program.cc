#include "probe/program.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "probe/program_start.h"
#include "probe/stdio.h"

namespace probe {

namespace {

// Constant-initialised: no start-up code runs for them.
std::string_view g_deliverable = "probe";
const char* const* g_argv = nullptr;
/// The name once chosen: room for a file name of 255 units each escaped in
/// at most 8 bytes (\u{d800}).
char g_program_name[2048];
size_t g_program_name_length = 0;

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

/// Stops the program as a failed build for the exception being handled, if
/// any: none is what the C++ run-time leaves when it cannot even allocate one
/// to throw, which is how running out of memory completely ends.
[[noreturn]] void fail_for_exception() noexcept {
  static bool failing = false;
  // Here again while reporting: not even the diagnostic fits.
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

}  // namespace

int run_program(std::string_view deliverable, const char* const* argv, int (*routine)()) noexcept {
  g_deliverable = deliverable;
  g_argv = argv;
  // Exceptions that cannot reach the handler below: thrown where none may
  // pass (a destructor), or never thrown for want of memory.
  std::set_terminate(fail_for_exception);
  prepare_process();
  try {
    return routine();
  } catch (...) {
    fail_for_exception();
  }
}

void fail_build(std::string_view step, std::string_view reason) {
  const std::string_view parts[] = {program_name(), ": error: ", step, ": ", reason, "\n"};
  size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  // malloc rather than new, even the nothrow form: that one throws and
  // catches inside, and memory may be what ran out, for exceptions too.
  char* const line = static_cast<char*>(std::malloc(size));
  if (line != nullptr) {
    char* end = line;
    for (const std::string_view part : parts) end += part.copy(end, part.size());
    // One write, so the line arrives whole.
    write_to_error_stream(std::string_view(line, size));
    // Freed before _Exit, which would leave it to the leak checkers.
    std::free(line);
  } else {
    // No memory for the whole line: the same line in parts.
    for (const std::string_view part : parts) write_to_error_stream(part);
  }
  std::_Exit(kFailureStatus);
}

std::string_view program_name() {
  if (g_program_name_length == 0) {
    // Chosen when first needed, which is usually never: a run that succeeds
    // spends nothing on it.
    std::string started;
    if (g_argv != nullptr) {
      try {
        started = started_as_name(g_argv);
      } catch (const std::bad_alloc&) {
        // Left empty: the deliverable's name below needs no memory.
      }
    }
    std::string_view chosen = started;
    if (chosen.empty() || chosen.size() > sizeof g_program_name) chosen = g_deliverable;
    g_program_name_length = chosen.copy(g_program_name, sizeof g_program_name);
  }
  return {g_program_name, g_program_name_length};
}

}  // namespace probe
