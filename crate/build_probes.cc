// Every library source of the build probes as one translation unit: what the
// crate's build script compiles (crate/build.rs). Each header is then read
// once, which makes the compile several times faster than file by file.
//
// Names at file scope, in unnamed namespaces too, must therefore differ
// between the files. The sources are listed by the build, which writes
// build_probes_sources.inc where this file finds it (crate/build.rs into
// OUT_DIR, the CMake build into <build>/crate, which compiles this file too):
// every `.cc` file of probe/ and of each program's folder,
// programs/<folder>/, but the *_test.cc files, once, a *_win32.cc file only
// on Windows and a *_posix.cc file only elsewhere.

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
// The sources throw and catch (a failed allocation fails the build with its
// reason): without exceptions every try block would be an error of its own.
// GCC and Clang define __cpp_exceptions with exceptions on; MSVC _CPPUNWIND.
#elif !defined(__cpp_exceptions) && !defined(_CPPUNWIND)
#error "build-probes needs C++ exceptions: remove -fno-exceptions from CXXFLAGS (or HOST_CXXFLAGS)"
#else
#undef BUILD_PROBES_CPLUSPLUS

// Two versions of the crate can be linked into one program: a build script
// that depends on both under other names. The build script defines
// BUILD_PROBES_VERSION (0_1_0 for 0.1.0), and every name with external
// linkage then carries it: the programs' C entry points (PROBE_ENTRY), which
// crate/lib.rs links by the same names, the library's namespace `probe`
// here, and each program's namespace, named after its folder, in the list.
// Names given by the standard library are left as they are; a quoted
// #include is not touched by these macros.
#include "programs/entries.h"
#ifdef BUILD_PROBES_VERSION
#define probe PROBE_VERSIONED(probe)
#endif

#include "build_probes_sources.inc"
#endif  // a compiler that can build the sources
