#pragma once

// How the names of the library and of the programs carry the crate's
// version: the one rule, and the namespace every name lives in, `namespace
// probe { PROBE_NAMESPACE_BEGIN ... PROBE_NAMESPACE_END }` (the same inside a
// program's own namespace).

/// `name` as the crate's objects carry it: with the crate's version,
/// `build_probes_v0_1_0_<name>`, where the build defines BUILD_PROBES_VERSION
/// (0_1_0 for 0.1.0), so that two versions of the crate link into one build
/// script; `name` itself in the standalone programs.
#ifdef BUILD_PROBES_VERSION
#define PROBE_VERSIONED_PASTE(version, name) build_probes_v##version##_##name
#define PROBE_VERSIONED_WITH(version, name) PROBE_VERSIONED_PASTE(version, name)
#define PROBE_VERSIONED(name) PROBE_VERSIONED_WITH(BUILD_PROBES_VERSION, name)
#else
#define PROBE_VERSIONED(name) name
#endif

/// Opens and closes the inline namespace `build_probes_v0_1_0_abi` where the
/// build defines BUILD_PROBES_VERSION: every name with external linkage then
/// carries the version, while the sources name `probe::emit_directive` as
/// ever. Nothing in the standalone build.
#ifdef BUILD_PROBES_VERSION
#define PROBE_NAMESPACE_BEGIN inline namespace PROBE_VERSIONED(abi) {
#define PROBE_NAMESPACE_END }
#else
#define PROBE_NAMESPACE_BEGIN
#define PROBE_NAMESPACE_END
#endif
