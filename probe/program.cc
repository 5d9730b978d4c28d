#include "probe/program.h"

#include <stdlib.h>

#include "probe/program_start.h"
#include "probe/stdio.h"

// The library throws nothing and needs no exceptions; only a routine built
// with them can let one escape, and then it is reported like any failure.
// A build whose routines are the programs alone, which throw nothing, says
// so (PROBE_ROUTINES_THROW_NOTHING) and leaves the handler out, and with it
// the standard headers it needs.
#if (defined(__cpp_exceptions) || defined(_CPPUNWIND)) && !defined(PROBE_ROUTINES_THROW_NOTHING)
#define PROBE_EXCEPTIONS 1
#include <exception>
#include <new>
#else
#define PROBE_EXCEPTIONS 0
#endif

namespace probe {
PROBE_NAMESPACE_BEGIN

namespace {

// Constant-initialised: no start-up code runs for them.
TextView g_deliverable = "probe";
const char* const* g_argv = nullptr;
TextView g_failure_step;
/// The name once chosen: room for a file name of 255 units each escaped in
/// at most kDisplayedUnitBytes bytes.
char g_program_name[2048];
size_t g_program_name_length = 0;

/// Writes `bytes` to standard error. Nothing more can be done if that fails
/// too: the status still tells the build tool.
void write_to_error_stream(TextView bytes) {
  TextView error;
  (void)write_std_stream(StdStream::kError, bytes, &error);
}

/// `fallback` unless set_failure_step named a step.
TextView failure_step_or(TextView fallback) {
  return g_failure_step.empty() ? fallback : g_failure_step;
}

#if PROBE_EXCEPTIONS
/// Stops the program as a failed build for the exception being handled, if
/// any: none is what the C++ run-time leaves when it cannot even allocate one
/// to throw, which is how running out of memory completely ends.
[[noreturn]] void fail_for_exception() noexcept {
  static bool failing = false;
  // Here again while reporting: not even the diagnostic fits.
  if (failing) _Exit(kFailureStatus);
  failing = true;
  if (const std::exception_ptr escaped = std::current_exception()) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
      // Out of memory, as below.
    } catch (const std::exception& exception) {
      fail_build(failure_step_or("running"), exception.what());
    } catch (...) {
      fail_build(failure_step_or("running"), "an unknown exception");
    }
  }
  fail_out_of_memory();
}
#endif

}  // namespace

int run_program(TextView deliverable, const char* const* argv, int (*routine)()) noexcept {
  g_deliverable = deliverable;
  g_argv = argv;
#if PROBE_EXCEPTIONS
  // Exceptions that cannot reach the handler below: thrown where none may
  // pass (a destructor), or never thrown for want of memory.
  std::set_terminate(fail_for_exception);
#endif
  prepare_process();
#if PROBE_EXCEPTIONS
  try {
    return routine();
  } catch (...) {
    fail_for_exception();
  }
#else
  return routine();
#endif
}

void fail_build(TextView step, TextView reason) {
  const TextView parts[] = {program_name(), ": error: ", step, ": ", reason, "\n"};
  size_t size = 0;
  for (const TextView part : parts) size += part.size();
  // Straight from malloc: memory may be what ran out.
  char* const line = static_cast<char*>(malloc(size));
  if (line != nullptr) {
    char* end = line;
    for (const TextView part : parts) end += part.copy(end, part.size());
    // One write, so the line arrives whole.
    write_to_error_stream(TextView(line, size));
    // Freed before _Exit, which would leave it to the leak checkers.
    free(line);
  } else {
    // No memory for the whole line: the same line in parts.
    for (const TextView part : parts) write_to_error_stream(part);
  }
  _Exit(kFailureStatus);
}

void fail_out_of_memory() noexcept { fail_build(failure_step_or("allocating memory"), kOutOfMemory); }

void set_failure_step(TextView step) { g_failure_step = step; }

TextView program_name() {
  // A failure while the name is being chosen (memory, on Windows) names
  // the deliverable.
  static bool choosing = false;
  if (g_program_name_length == 0 && !choosing) {
    // Chosen when first needed, which is usually never: a run that succeeds
    // spends nothing on it.
    choosing = true;
    Text started;
    if (g_argv != nullptr) started_as_name(g_argv, &started);
    TextView chosen = started.view();
    if (chosen.empty() || chosen.size() > sizeof g_program_name) chosen = g_deliverable;
    g_program_name_length = chosen.copy(g_program_name, sizeof g_program_name);
    choosing = false;
  }
  if (g_program_name_length == 0) return g_deliverable;
  return {g_program_name, g_program_name_length};
}

PROBE_NAMESPACE_END
}  // namespace probe
