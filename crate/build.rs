//! Compiles the probe library and the programs' routines into one
//! static library, for the machine the build script runs on (Cargo builds
//! this crate as a build dependency, so `TARGET` here is that machine).
//!
//! What is compiled is the one translation unit `crate/build_probes.cc`,
//! which includes every library source through the list this script writes
//! into `OUT_DIR`, by paths relative to the package root: nothing about the
//! folder the crate sits in reaches the C++ text, only the compiler's
//! arguments.
//!
//! Cargo reruns this script when a source changes or when a variable changes
//! that `cc` or the compiler reads and that changes the objects: the
//! `rerun-if-changed` lines switch off Cargo's own rule (rerun on any change
//! in the package), and `cc` 1.0.73 names no variable itself.

use std::env;
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::process::{self, Stdio};

/// The translation unit, relative to the package root.
const UNIT: &str = "crate/build_probes.cc";

/// The list of sources the unit includes, written into `OUT_DIR`.
const SOURCES: &str = "build_probes_sources.inc";

/// What the unit reads besides itself: every header and source it includes.
const WATCHED: &[&str] = &[UNIT, "probe", "programs"];

/// The language level of the sources, as GCC and Clang, and as MSVC name it.
const CXX_STANDARD: &str = "-std=c++17";
const MSVC_CXX_STANDARD: &str = "/std:c++17";

/// The crate's version as the unit's names carry it: `0_1_0` for 0.1.0.
/// Two versions Cargo puts into one build differ here, as it takes one
/// version per compatible series; the same version from two sources (a
/// registry and a git checkout) would share the names.
const VERSION_TOKEN: &str = concat!(
    env!("CARGO_PKG_VERSION_MAJOR"),
    "_",
    env!("CARGO_PKG_VERSION_MINOR"),
    "_",
    env!("CARGO_PKG_VERSION_PATCH")
);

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

    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    if let Err(error) = write_sources(&root, &out_dir.join(SOURCES)) {
        panic!(
            "build-probes: listing the C++ sources into {}: {}",
            out_dir.display(),
            error
        );
    }

    let mut build = cc::Build::new();
    build
        .cpp(true)
        .include(&root)
        .include(&out_dir)
        .file(root.join(UNIT))
        .warnings(false);
    // The compile is what a build waits for; the probe runs once per build.
    // So the cheapest compile whatever the profile asks: no optimisation
    // and no debug information (which older Cargo, 1.65 among them, asks for).
    build.opt_level(0).debug(false);
    // libc++ (macOS's) without the headers it includes only for older code's
    // sake: that halves its part of the parse; other libraries ignore it.
    build.define("_LIBCPP_REMOVE_TRANSITIVE_INCLUDES", None);
    let compiler = build.get_compiler();
    refuse_link_time_optimisation(&compiler);
    if compiler.is_like_msvc() {
        build
            .flag(MSVC_CXX_STANDARD)
            .flag("/EHsc")
            .flag("/utf-8");
    } else {
        // No exception tables or unwind information to make and assemble:
        // the sources throw nothing, and nothing unwinds through the C
        // entries the build script calls.
        build
            .flag(CXX_STANDARD)
            .flag("-fno-exceptions")
            .flag("-fno-asynchronous-unwind-tables")
            .flag("-fno-unwind-tables");
    }
    // Every name the objects export carries the version (see the unit), so
    // that two versions of the crate can be linked into one build script;
    // crate/lib.rs links the entry points by the same names.
    build.define("BUILD_PROBES_VERSION", VERSION_TOKEN);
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
    compile(&mut build, &compiler);

    // Printed once the library is built: a failed build script runs again
    // anyway, and its output, which Cargo shows whole, stays short.
    print!("{}", rerun_lines(&target, &host));
}

/// Compiles the unit into the static library Cargo links, or ends the build
/// script: with one line of its own when `compiler` cannot be started, with
/// `cc`'s error otherwise.
fn compile(build: &mut cc::Build, compiler: &cc::Tool) {
    let error = match build.try_compile("build_probes") {
        Ok(()) => return,
        Err(error) => error,
    };
    // Asked only after a failure: a start of the compiler costs time.
    let started = compiler
        .to_command()
        .arg("--version")
        .stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status();
    if let Err(reason) = started {
        eprintln!(
            "build-probes needs a C++17 compiler: {:?} cannot be started ({}); install one, or choose one with HOST_CXX (or CXX)",
            compiler.path(),
            reason
        );
        process::exit(1);
    }
    panic!("\n\n{}\n\n", error);
}

/// Ends the build script with one line when the compiler's arguments (from
/// `CXXFLAGS` and its other forms) ask for link-time optimisation: the
/// objects would then hold the compiler's intermediate code, which the build
/// script's link, run by rustc without it, cannot resolve.
fn refuse_link_time_optimisation(compiler: &cc::Tool) {
    // The last of -flto, -flto=<how> and -fno-lto decides. A plain loop over
    // bytes: this script's own compile is on every build's critical path.
    let mut asked = false;
    for arg in compiler.args() {
        if let Some(arg) = arg.to_str() {
            let bytes = arg.as_bytes();
            if bytes == b"-fno-lto" {
                asked = false;
            } else if bytes == b"-flto" || bytes.starts_with(b"-flto=") {
                asked = true;
            }
        }
    }
    if asked {
        eprintln!("build-probes cannot be compiled with -flto: remove it from CXXFLAGS (or HOST_CXXFLAGS) for this build");
        process::exit(1);
    }
}

/// Writes `file`, the list of sources the unit includes, with the same
/// lines as the CMake build writes (cmake/crate_unit.cmake), in the order the
/// folders are listed: for each folder of `programs/` with sources, its
/// namespace versioned; then every `.cc` file of `probe/` and of
/// `programs/<folder>/` but the `*_test.cc` files, those without a platform
/// suffix first, then the `*_win32.cc` files under `#ifdef _WIN32` and the
/// `*_posix.cc` files under `#else`.
fn write_sources(root: &Path, file: &Path) -> io::Result<()> {
    // Unsorted, in plain loops over bytes: every generic call of the
    // standard library's is compiled into this script, and its compile is on
    // the critical path of every build that uses the crate. The order of the
    // files in one unit changes nothing.
    let mut text = String::from("// Made by the build: what crate/build_probes.cc includes.\n");
    text.push_str("#ifdef BUILD_PROBES_VERSION\n");
    let mut shared = String::new();
    let mut windows = String::new();
    let mut posix = String::new();
    add_sources(root, "probe", &mut shared, &mut windows, &mut posix)?;
    for entry in fs::read_dir(root.join("programs"))? {
        let entry = entry?;
        if !entry.file_type()?.is_dir() {
            continue;
        }
        if let Ok(folder) = entry.file_name().into_string() {
            let path = String::from("programs/") + &folder;
            if add_sources(root, &path, &mut shared, &mut windows, &mut posix)? {
                text.push_str("#define ");
                text.push_str(&folder);
                text.push_str(" PROBE_VERSIONED(");
                text.push_str(&folder);
                text.push_str(")\n");
            }
        }
    }
    text.push_str("#endif\n");
    text.push_str(&shared);
    text.push_str("#ifdef _WIN32\n");
    text.push_str(&windows);
    text.push_str("#else\n");
    text.push_str(&posix);
    text.push_str("#endif\n");
    fs::write(file, text)
}

/// Appends an `#include` of each `.cc` file of `folder`, a folder below
/// `root`, but the `*_test.cc` files, as `folder/<name>`: a `*_win32.cc`
/// file to `windows`, a `*_posix.cc` file to `posix`, the others to
/// `shared`. True when there was one.
fn add_sources(
    root: &Path,
    folder: &str,
    shared: &mut String,
    windows: &mut String,
    posix: &mut String,
) -> io::Result<bool> {
    let mut found = false;
    for entry in fs::read_dir(root.join(folder))? {
        if let Ok(name) = entry?.file_name().into_string() {
            let bytes = name.as_bytes();
            if !bytes.ends_with(b".cc") || bytes.ends_with(b"_test.cc") {
                continue;
            }
            let list = if bytes.ends_with(b"_win32.cc") {
                &mut *windows
            } else if bytes.ends_with(b"_posix.cc") {
                &mut *posix
            } else {
                &mut *shared
            };
            list.push_str("#include \"");
            list.push_str(folder);
            list.push('/');
            list.push_str(&name);
            list.push_str("\"\n");
            found = true;
        }
    }
    Ok(found)
}

/// The lines that tell Cargo when to run this script again: a
/// `rerun-if-changed` line for each of `WATCHED` (a folder stands for every
/// file below it), then a `rerun-if-env-changed` line for every name under
/// which `cc`, from 1.0.73 on, may read one of `TOOL_VARIABLES` when
/// compiling for `target` on `host`, and for each of `PLAIN_VARIABLES`;
/// each name once.
fn rerun_lines(target: &str, host: &str) -> String {
    // One text built by plain pushes: every formatted print is code this
    // script's compile makes, and that compile is on the critical path of
    // every build that uses the crate.
    let mut text = String::new();
    for path in WATCHED {
        text.push_str("cargo:rerun-if-changed=");
        text.push_str(path);
        text.push('\n');
    }
    let kind = if target == host { "HOST_" } else { "TARGET_" };
    // Older cc replaces the dashes of the target, newer also its dots
    // (thumbv8m.main-none-eabi); the forms that are the same are named once.
    let mut dashes_replaced = String::new();
    let mut dots_replaced = String::new();
    for c in target.chars() {
        dashes_replaced.push(if c == '-' { '_' } else { c });
        dots_replaced.push(if c == '-' || c == '.' { '_' } else { c });
    }
    for name in TOOL_VARIABLES {
        watch(&mut text, name, target);
        if dashes_replaced != target {
            watch(&mut text, name, &dashes_replaced);
        }
        if dots_replaced != dashes_replaced {
            watch(&mut text, name, &dots_replaced);
        }
        watch(&mut text, kind, name);
        watch(&mut text, name, "");
    }
    for name in PLAIN_VARIABLES {
        watch(&mut text, name, "");
    }
    text
}

/// Appends the line that watches the variable `first`, joined to `second`
/// with `_` when `first` does not end in one and `second` is not empty.
fn watch(text: &mut String, first: &str, second: &str) {
    text.push_str("cargo:rerun-if-env-changed=");
    text.push_str(first);
    if !second.is_empty() && !first.ends_with('_') {
        text.push('_');
    }
    text.push_str(second);
    text.push('\n');
}
