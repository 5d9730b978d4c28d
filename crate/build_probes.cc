// Every library source of the build probes as one translation unit: what the
// crate's build script compiles (crate/build.rs). Each header is then read
// once, which makes the compile several times faster than file by file.
//
// Names at file scope, in unnamed namespaces too, must therefore differ
// between the files. The sources are listed by the build, which writes
// build_probes_sources.inc where this file finds it (crate/build.rs into
// OUT_DIR, the CMake build into <build>/crate, which compiles this file too):
// every `.cc` file of probe/ and of the folder of each program
// programs/programs.txt lists, programs/<folder>/, but the *_test.cc files,
// once, a *_win32.cc file only on Windows and a *_posix.cc file only
// elsewhere.

// One error instead of pages of them from a compiler too old for the
// sources: the rest of the file is left out then. MSVC keeps __cplusplus at
// 199711L unless /Zc:__cplusplus is given.
#if defined(_MSVC_LANG) && _MSVC_LANG > __cplusplus
#define BUILD_PROBES_CPLUSPLUS _MSVC_LANG
#else
#define BUILD_PROBES_CPLUSPLUS __cplusplus
#endif
#if BUILD_PROBES_CPLUSPLUS < 201703L || (defined(__clang__) && __clang_major__ < 7) || \
    (defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 8) ||                     \
    (defined(_MSC_VER) && !defined(__clang__) && _MSC_VER < 1914)
#error "build-probes needs a C++17 compiler: GCC 8+, Clang 7+ or MSVC 2017 15.7+; choose one with HOST_CXX (or CXX)"
#else
#undef BUILD_PROBES_CPLUSPLUS

// Two versions of the crate can be linked into one program: a build script
// that depends on both under other names. The build script defines
// BUILD_PROBES_VERSION (0_1_0 for 0.1.0), and every name with external
// linkage then carries it: the programs' C entry points (PROBE_ENTRY,
// programs/entries.h), which crate/lib.rs links by the same names, and the
// names of the library and of the programs, in an inline namespace named
// after it (PROBE_NAMESPACE_BEGIN, probe/namespace.h). The sources need
// neither exceptions nor run-time type information: -fno-exceptions and
// -fno-rtti build them too. The routines here are the programs' own, which
// throw nothing: run_program needs no handler of an escaping exception.
#define PROBE_ROUTINES_THROW_NOTHING 1
#include "programs/entries.h"
#include "build_probes_sources.inc"
#endif  // a compiler that can build the sources
