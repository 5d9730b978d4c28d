// Every library source of the build probes as one translation unit: what the
// crate's build script compiles (crate/build.rs). Each header is then read
// once, which makes the compile several times faster than file by file.
//
// Names at file scope, in unnamed namespaces too, must therefore differ
// between the files. Every `.cc` file of probe/ and of each program's folder,
// programs/<program>/, but the *_test.cc files, is included here exactly
// once, a *_win32.cc file only on Windows and a *_posix.cc file only
// elsewhere; configuring the CMake build checks that and compiles this file
// too.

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
// linkage then carries it: the library's namespaces and the programs' C
// entry points, which crate/lib.rs links by the same names. Names given by
// the standard library are left as they are; a quoted #include is not
// touched by these macros.
#ifdef BUILD_PROBES_VERSION
#define BUILD_PROBES_PASTE(version, name) build_probes_v##version##_##name
#define BUILD_PROBES_VERSIONED(version, name) BUILD_PROBES_PASTE(version, name)
#define probe BUILD_PROBES_VERSIONED(BUILD_PROBES_VERSION, probe)
#define mirel BUILD_PROBES_VERSIONED(BUILD_PROBES_VERSION, mirel)
#define pellam BUILD_PROBES_VERSIONED(BUILD_PROBES_VERSION, pellam)
#define tarn_probe_main BUILD_PROBES_VERSIONED(BUILD_PROBES_VERSION, tarn_probe_main)
#define mirel_probe_main BUILD_PROBES_VERSIONED(BUILD_PROBES_VERSION, mirel_probe_main)
#define mirel_derive_probe_main BUILD_PROBES_VERSIONED(BUILD_PROBES_VERSION, mirel_derive_probe_main)
#define ondra_probe_main BUILD_PROBES_VERSIONED(BUILD_PROBES_VERSION, ondra_probe_main)
#define cavo_probe_main BUILD_PROBES_VERSIONED(BUILD_PROBES_VERSION, cavo_probe_main)
#define lumen_core_probe_main BUILD_PROBES_VERSIONED(BUILD_PROBES_VERSION, lumen_core_probe_main)
#define pellam_gen_main BUILD_PROBES_VERSIONED(BUILD_PROBES_VERSION, pellam_gen_main)
#endif

// Including sources is the point of this file; each is linted on its own.
// NOLINTBEGIN(bugprone-suspicious-include)
#include "../probe/compiler_version.cc"
#include "../probe/directive.cc"
#include "../probe/env.cc"
#include "../probe/native_text.cc"
#include "../probe/program.cc"
#include "../probe/utf8.cc"
#ifdef _WIN32
#include "../probe/command_line_win32.cc"
#include "../probe/env_win32.cc"
#include "../probe/error_text_win32.cc"
#include "../probe/fs_win32.cc"
#include "../probe/handle_win32.cc"
#include "../probe/long_path_win32.cc"
#include "../probe/native_text_win32.cc"
#include "../probe/pipe_reader_win32.cc"
#include "../probe/program_search_win32.cc"
#include "../probe/program_win32.cc"
#include "../probe/stdio_win32.cc"
#include "../probe/subprocess_win32.cc"
#include "../probe/system_string_win32.cc"
#else
#include "../probe/env_posix.cc"
#include "../probe/fs_posix.cc"
#include "../probe/native_text_posix.cc"
#include "../probe/pipe_posix.cc"
#include "../probe/program_posix.cc"
#include "../probe/stand_in_posix.cc"
#include "../probe/stdio_posix.cc"
#include "../probe/subprocess_posix.cc"
#endif
#include "../programs/cavo/cavo_probe.cc"
#include "../programs/lumen_core/lumen_core_probe.cc"
#include "../programs/mirel/decide.cc"
#include "../programs/mirel/mirel_probe.cc"
#include "../programs/mirel_derive/mirel_derive_probe.cc"
#include "../programs/ondra/ondra_probe.cc"
#include "../programs/pellam/pellam_gen.cc"
#include "../programs/pellam/quoted_literal.cc"
#include "../programs/pellam/unicode_tables.cc"
#include "../programs/tarn/tarn_probe.cc"
// NOLINTEND(bugprone-suspicious-include)
#endif  // a compiler that can build the sources
