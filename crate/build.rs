//! Compiles the probe library and the programs' routines into one
//! static library, for the machine the build script runs on (Cargo builds
//! this crate as a build dependency, so `TARGET` here is that machine).
//!
//! What is compiled is the one translation unit `crate/build_probes.cc`,
//! which includes every library source by a relative path: nothing about
//! the folder the crate sits in reaches the C++ text, only the compiler's
//! arguments.
//!
//! Cargo reruns this script when a source changes or when a variable changes
//! that `cc` or the compiler reads and that changes the objects: the
//! `rerun-if-changed` lines switch off Cargo's own rule (rerun on any change
//! in the package), and `cc` 1.0.73 names no variable itself.

use std::env;
use std::path::PathBuf;

/// The translation unit, relative to the package root.
const UNIT: &str = "crate/build_probes.cc";

/// What the unit reads besides itself: every header and source it includes.
const WATCHED: &[&str] = &[UNIT, "probe", "programs"];

/// The language level of the sources, as `-std=` (GCC, Clang) and `/std:`
/// (MSVC) name it.
const CXX_STANDARD: &str = "c++17";

/// Variables `cc` reads in four forms, the first one set taking precedence
/// (the flags' forms are all applied by newer `cc`): `<NAME>_<target>`,
/// `<NAME>_<target with underscores>`, `HOST_<NAME>` (`TARGET_<NAME>` when
/// compiling for another machine) and `<NAME>`.
const TOOL_VARIABLES: &[&str] = &[
    "CXX",
    "CXXFLAGS",
    "CPPFLAGS",
    "AR",
    "ARFLAGS",
    // The C++ run-time the crate links, which `cc` names to Cargo.
    "CXXSTDLIB",
    "CXXSTDLIB_STATIC",
];

/// Variables read as they are named that change what is compiled, or with
/// what: by `cc` (which compiler and tools, their default flags), and by the
/// compilers themselves (include paths, extra options). Those Cargo sets
/// (`TARGET`, `OPT_LEVEL`, `DEBUG`, `CARGO_ENCODED_RUSTFLAGS`, ...) are in
/// Cargo's own record already. `PATH` is left out as `cc` leaves it out:
/// Windows changes it between shells, which would rebuild on every build.
const PLAIN_VARIABLES: &[&str] = &[
    // cc
    "CROSS_COMPILE",
    "CRATE_CC_NO_DEFAULTS",
    "CC_SHELL_ESCAPED_FLAGS",
    "CC_PREFER_CLANG_CL_OVER_MSVC",
    // cc's search for Visual Studio and the SDK
    "VCINSTALLDIR",
    "VSINSTALLDIR",
    "VisualStudioVersion",
    "VSCMD_ARG_TGT_ARCH",
    "WindowsSdkDir",
    "WindowsSDKVersion",
    // macOS: the SDK and the oldest system the objects run on
    "SDKROOT",
    "MACOSX_DEPLOYMENT_TARGET",
    // GCC and Clang
    "CPATH",
    "CPLUS_INCLUDE_PATH",
    "COMPILER_PATH",
    "GCC_EXEC_PREFIX",
    "CCC_OVERRIDE_OPTIONS",
    "CLANG_NO_DEFAULT_CONFIG",
    // MSVC
    "INCLUDE",
    "EXTERNAL_INCLUDE",
    "CL",
    "_CL_",
];

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let target = env::var("TARGET").expect("TARGET");
    let host = env::var("HOST").expect("HOST");
    let windows = env::var("CARGO_CFG_TARGET_OS").map_or(false, |os| os == "windows");

    for path in WATCHED {
        // A folder stands for every file below it.
        println!("cargo:rerun-if-changed={}", path);
    }
    watch_compiler_variables(&target, &host);

    let mut build = cc::Build::new();
    build.cpp(true).include(&root).file(root.join(UNIT)).warnings(false);
    // The compile is what a build waits for; the probe runs once per build.
    // So the cheapest compile whatever the profile asks: no optimisation
    // and no debug information (which older Cargo, 1.65 among them, asks for).
    build.opt_level(0).debug(false);
    // libc++ (macOS's) without the headers it includes only for older code's
    // sake: that halves its part of the parse; other libraries ignore it.
    build.define("_LIBCPP_REMOVE_TRANSITIVE_INCLUDES", None);
    if build.get_compiler().is_like_msvc() {
        build
            .flag(&format!("/std:{}", CXX_STANDARD))
            .flag("/EHsc")
            .flag("/utf-8");
    } else {
        build.flag(&format!("-std={}", CXX_STANDARD));
    }
    // Every name the objects export carries the version (see the unit), so
    // that two versions of the crate can be linked into one build script;
    // crate/lib.rs links the entry points by the same names.
    build.define("BUILD_PROBES_VERSION", version_token().as_str());
    // As the CMake build: 64-bit file offsets on 32-bit systems too, so that
    // listing a folder does not fail on a large inode number; <windows.h>
    // without min and max macros, as every file follows it in the one unit.
    build.define("_FILE_OFFSET_BITS", "64");
    if windows {
        build.define("NOMINMAX", None);
    }
    if windows && env::var("CARGO_CFG_TARGET_ENV").map_or(false, |e| e == "gnu") {
        // The C++ run-time linked in: a MinGW build script then starts
        // without libstdc++-6.dll on the DLL search path, as Rust's own
        // run-time does.
        build.cpp_link_stdlib(None);
        println!("cargo:rustc-link-lib=static:-bundle=stdc++");
    }
    build.compile("build_probes");
}

/// Prints a `rerun-if-env-changed` line for every name under which `cc`,
/// from 1.0.73 on, may read one of `TOOL_VARIABLES` when compiling for
/// `target` on `host`, then for each of `PLAIN_VARIABLES`; each name once.
fn watch_compiler_variables(target: &str, host: &str) {
    // Printed as they are formed: this script's own compile is on the
    // critical path of every build that uses the crate, and collecting the
    // names first costs it more than the lines do.
    let kind = if target == host { "HOST" } else { "TARGET" };
    // Older cc replaces the dashes of the target, newer also its dots
    // (thumbv8m.main-none-eabi); the forms that are the same are named once.
    let dashes_replaced = target.replace('-', "_");
    let dots_replaced = dashes_replaced.replace('.', "_");
    for name in TOOL_VARIABLES {
        println!("cargo:rerun-if-env-changed={}_{}", name, target);
        if dashes_replaced != target {
            println!("cargo:rerun-if-env-changed={}_{}", name, dashes_replaced);
        }
        if dots_replaced != dashes_replaced {
            println!("cargo:rerun-if-env-changed={}_{}", name, dots_replaced);
        }
        println!("cargo:rerun-if-env-changed={}_{}", kind, name);
        println!("cargo:rerun-if-env-changed={}", name);
    }
    for name in PLAIN_VARIABLES {
        println!("cargo:rerun-if-env-changed={}", name);
    }
}

/// The crate's version as the unit's names carry it: `0_1_0` for 0.1.0.
/// Two versions Cargo puts into one build differ here, as it takes one
/// version per compatible series; the same version from two sources (a
/// registry and a git checkout) would share the names.
fn version_token() -> String {
    format!(
        "{}_{}_{}",
        env!("CARGO_PKG_VERSION_MAJOR"),
        env!("CARGO_PKG_VERSION_MINOR"),
        env!("CARGO_PKG_VERSION_PATCH")
    )
}
