#pragma once

#include <string_view>

namespace probe {

/// The exit status of a program that stops as a failed build.
inline constexpr int kFailureStatus = 101;

/// Runs `routine`, a program's main routine, and answers its exit status.
/// This is where a program of the library starts: it readies the process
/// once (prepare_process) before `routine` runs, and makes every failure end
/// through fail_build, an exception that escapes `routine` or that cannot
/// even be thrown for want of memory included ("allocating memory: out of
/// memory", or "running: <exception's text>"). `argv` is main's argument
/// vector: diagnostics then name the program by the file it was started as
/// (see program_name). Null for a routine run inside another program, a
/// build script: they name `deliverable`.
int run_program(std::string_view deliverable, const char* const* argv, int (*routine)()) noexcept;

/// Readies the process once: standard descriptors closed at start are
/// filled (null device, else a stand-in that takes no bytes), and a write to
/// a closed pipe or past a file size limit fails instead of killing the
/// process. run_program calls it; the library's other calls take the
/// standard descriptors as they find them. Idempotent; nothing on Windows.
void prepare_process();

/// Writes "<program>: error: <step>: <reason>" as one line to standard error
/// and ends the process with kFailureStatus. Nothing written before is lost:
/// the library keeps no output buffer.
[[noreturn]] void fail_build(std::string_view step, std::string_view reason);

/// The running program's name for diagnostics, as one line of UTF-8 escaped
/// like a path: the file name it was started as (POSIX: argv[0]'s last part,
/// unless it is empty, ends in a slash, is "." or ".." or longer than
/// NAME_MAX; Windows: the executable's, without ".exe", argv being ignored),
/// or the deliverable's own name ("tarn-probe") when that is no file name or
/// no memory can be had to show it, and always inside a build script.
/// "probe" outside run_program, as in the library's own tests.
std::string_view program_name();

}  // namespace probe
