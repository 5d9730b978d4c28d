#pragma once

#include "probe/text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// The exit status of a program that stops as a failed build.
inline constexpr int kFailureStatus = 101;

/// The reason a call that answers its failure gives when no memory could be
/// had.
inline constexpr TextView kOutOfMemory = "out of memory";

/// Runs `routine`, a program's main routine, and answers its exit status.
/// This is where a program of the library starts: it readies the process
/// once (prepare_process) before `routine` runs, and makes every failure end
/// through fail_build: running out of memory ("allocating memory: out of
/// memory"), and where the routine is built with exceptions, one that
/// escapes it or that cannot even be thrown for want of memory ("running:
/// <exception's text>"). `argv` is main's argument vector: diagnostics then
/// name the program by the file it was started as (see program_name). Null
/// for a routine run inside another program, a build script: they name
/// `deliverable`.
int run_program(TextView deliverable, const char* const* argv, int (*routine)()) noexcept;

/// Readies the process once: standard descriptors closed at start are
/// filled (null device, else a stand-in that takes no bytes), and a write to
/// a closed pipe or past a file size limit fails instead of killing the
/// process. run_program calls it; the library's other calls take the
/// standard descriptors as they find them. Idempotent; nothing on Windows.
void prepare_process();

/// Writes "<program>: error: <step>: <reason>" as one line to standard error
/// and ends the process with kFailureStatus. Nothing written before is lost:
/// the library keeps no output buffer.
[[noreturn]] void fail_build(TextView step, TextView reason);

/// Names the step that the failures no call reports itself are put under
/// from now on, in place of "allocating memory" and "running": running out
/// of memory, and an exception that escapes the routine. `step` is a
/// literal, or text that outlives the program; empty for the defaults.
void set_failure_step(TextView step);

/// The running program's name for diagnostics, as one line of UTF-8 escaped
/// like a path: the file name it was started as (POSIX: argv[0]'s last part,
/// unless it is empty, ends in a slash, is "." or ".." or longer than
/// NAME_MAX; Windows: the executable's, without ".exe", argv being ignored),
/// or the deliverable's own name ("tarn-probe") when that is no file name or
/// no memory can be had to show it, and always inside a build script.
/// "probe" outside run_program, as in the library's own tests.
TextView program_name();

PROBE_NAMESPACE_END
}  // namespace probe
