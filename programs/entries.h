#pragma once

// The programs' main routines as C functions: what each program's own main
// calls, and what a build script calls through the Rust crate. Each answers
// the exit status and throws nothing. `argv` is main's argument vector, or
// null inside a build script, where diagnostics then name the program by its
// deliverable name rather than the build script's.

#include "probe/namespace.h"

/// Declares a program's entry, `<program with "_" for "-">_main`; followed
/// by a body, defines it.
#define PROBE_ENTRY(name) extern "C" int PROBE_VERSIONED(name)(const char* const* argv) noexcept
