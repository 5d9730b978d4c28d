#pragma once

// The namespace every name of the library and of the programs lives in:
// `namespace probe { PROBE_NAMESPACE_BEGIN ... PROBE_NAMESPACE_END }`, and the
// same inside a program's own namespace.

/// Where the build defines BUILD_PROBES_VERSION (the crate: 0_1_0 for
/// 0.1.0), an inline namespace named after it, `build_probes_v0_1_0`: every
/// name with external linkage then carries the version, so that two versions
/// of the crate link into one build script, while the sources name
/// `probe::emit_directive` as ever. Nothing in the standalone build.
#ifdef BUILD_PROBES_VERSION
#define PROBE_NAMESPACE_PASTE(version) build_probes_v##version
#define PROBE_NAMESPACE_NAME(version) PROBE_NAMESPACE_PASTE(version)
#define PROBE_NAMESPACE_BEGIN inline namespace PROBE_NAMESPACE_NAME(BUILD_PROBES_VERSION) {
#define PROBE_NAMESPACE_END }
#else
#define PROBE_NAMESPACE_BEGIN
#define PROBE_NAMESPACE_END
#endif
