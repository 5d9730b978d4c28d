#pragma once

// The programs' main routines as C functions: what each program's own main
// calls, and what a build script calls through the Rust crate. Each answers
// the exit status and throws nothing. `argv` is main's argument vector, or
// null inside a build script, where diagnostics then name the program by its
// deliverable name rather than the build script's.

/// `name` as the crate's objects carry it: with the crate's version,
/// `build_probes_v0_1_0_<name>`, where the build defines BUILD_PROBES_VERSION
/// (0_1_0), so that two versions of the crate link into one build script;
/// `name` itself in the standalone programs.
#ifdef BUILD_PROBES_VERSION
#define PROBE_VERSIONED_PASTE(version, name) build_probes_v##version##_##name
#define PROBE_VERSIONED_WITH(version, name) PROBE_VERSIONED_PASTE(version, name)
#define PROBE_VERSIONED(name) PROBE_VERSIONED_WITH(BUILD_PROBES_VERSION, name)
#else
#define PROBE_VERSIONED(name) name
#endif

/// Declares a program's entry, `<program with "_" for "-">_main`; followed
/// by a body, defines it.
#define PROBE_ENTRY(name) extern "C" int PROBE_VERSIONED(name)(const char* const* argv) noexcept
