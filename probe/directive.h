#pragma once

#include <string_view>

namespace probe {

/// Writes `line` (a whole "cargo:key=value" directive, without its line
/// feed) and one line feed to standard output in a single write, so each line
/// leaves complete and in call order. A failed write stops the program
/// through fail_build.
void emit_directive(std::string_view line);

/// Writes "<program>: error: <step>: <reason>" as one line to standard error
/// and ends the process with status 101. Nothing written before is lost:
/// the library keeps no output buffer.
[[noreturn]] void fail_build(std::string_view step, std::string_view reason);

// An exception that escapes a program's main, running out of memory
// included, ends the program the same way: "allocating memory: out of
// memory" (or the exception's text) and status 101, never an abort.

/// The exit status of a program stopped by fail_build.
inline constexpr int kFailureStatus = 101;

}  // namespace probe
