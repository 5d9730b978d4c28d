#pragma once

#include <string>
#include <string_view>

namespace probe {

/// The exit status of a program that stops as a failed build.
inline constexpr int kFailureStatus = 101;

/// Runs `routine`, a program's main routine, and answers its exit status.
/// This is where the library starts: it readies the process (prepare_process)
/// and makes every failure end through fail_build, an exception that escapes
/// `routine` or that cannot even be thrown for want of memory included
/// ("allocating memory: out of memory", or "running: <exception's text>").
/// `argv` is main's argument vector: diagnostics then name the program by
/// the file it was started as (see program_name). Null for a routine run
/// inside another program, a build script: they name `deliverable`.
int run_program(std::string_view deliverable, const char* const* argv, int (*routine)()) noexcept;

/// Writes "<program>: error: <step>: <reason>" as one line to standard error
/// and ends the process with kFailureStatus. Nothing written before is lost:
/// the library keeps no output buffer.
[[noreturn]] void fail_build(std::string_view step, std::string_view reason);

/// The running program's name for diagnostics, as one line of UTF-8 escaped
/// like a path: the file name it was started as (POSIX: argv[0]'s last part;
/// Windows: the executable's, without ".exe", argv being ignored), or the
/// deliverable's own name ("tarn-probe") when that is no file name (see
/// started_as_name) or no memory can be had to show it, and always inside a
/// build script. "probe" outside run_program, as in the library's own tests.
std::string_view program_name();

/// The file name a program whose main got `argv` was started as, shown like
/// a path; empty when there is none that names a file. On POSIX that is
/// argv[0]'s last part after a slash, empty when argv[0] is missing or empty,
/// ends in a slash, or its last part is "." or ".." or longer than NAME_MAX.
/// The platform's part of program_name.
std::string started_as_name(const char* const* argv);

}  // namespace probe
