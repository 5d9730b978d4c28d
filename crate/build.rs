//! Compiles the probe library and the programs' routines into one
//! static library, for the machine the build script runs on (Cargo builds
//! this crate as a build dependency, so `TARGET` here is that machine).
//!
//! What is compiled is the one translation unit `crate/build_probes.cc`,
//! which includes the sources of `probe/` and of the programs that
//! `programs/programs.txt` lists through the list this script writes into
//! `OUT_DIR`, by paths relative to the package root: nothing about the
//! folder the crate sits in reaches the C++ text, only the compiler's
//! arguments.
//!
//! Cargo reruns this script when a source changes or when a variable changes
//! that `cc` or the compiler reads and that changes the objects: the
//! `rerun-if-changed` lines switch off Cargo's own rule (rerun on any change
//! in the package), and `cc` 1.0.73 names no variable itself.
//!
//! This script's own compile is on the critical path of every build that
//! uses the crate, and every generic call of the standard library's is
//! compiled into it: so plain loops over bytes, text built by pushes, and
//! formatting only in the lines that end a failed build.

use std::env;
use std::fmt::Display;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{self, Stdio};

/// The translation unit, relative to the package root.
const UNIT: &str = "crate/build_probes.cc";

/// The one list of the programs, relative to the package root: its first
/// column names each program's folder under `programs/`.
const PROGRAM_LIST: &str = "programs/programs.txt";

/// The list of sources the unit includes, written into `OUT_DIR`.
const SOURCES: &str = "build_probes_sources.inc";

/// What the unit reads besides itself: every header and source it includes,
/// and the program list.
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

/// `cc`'s switch for its `cargo:warning` lines, which newer `cc` has: there
/// its own method, which goes before a trait's, is called. `cc` 1.0.73,
/// which has none, takes this one, which does nothing: that `cc` warns of
/// nothing while it chooses the compiler.
#[allow(dead_code)]
trait CargoWarnings {
    /// Does nothing.
    fn cargo_warnings(&mut self, on: bool) -> &mut Self;
}

impl CargoWarnings for cc::Build {
    fn cargo_warnings(&mut self, _: bool) -> &mut Self {
        self
    }
}

fn main() {
    let root = PathBuf::from(cargo_variable("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(cargo_variable("OUT_DIR"));
    let target = cargo_text("TARGET");
    let host = cargo_text("HOST");
    let os = cfg_text("CARGO_CFG_TARGET_OS");
    let windows = os == "windows";

    write_sources(&root, &out_dir.join(SOURCES));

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
    // Silent while the compiler is chosen, so that a line of the crate's own
    // is the first a user reads when it cannot be used: `cc` prints the
    // variables it reads, and newer `cc` warns when it cannot start the
    // compiler. Compiling prints them again.
    build.cargo_metadata(false).cargo_warnings(false);
    let compiler = build.get_compiler();
    require_startable(&compiler);
    refuse_link_time_optimisation(&compiler);
    build.cargo_metadata(true).cargo_warnings(true);
    let msvc = compiler.is_like_msvc();
    if msvc {
        build.flag(MSVC_CXX_STANDARD).flag("/EHsc").flag("/utf-8");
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
    build.define("BUILD_PROBES_VERSION", Some(VERSION_TOKEN));
    // As the CMake build: 64-bit file offsets on 32-bit systems too, so that
    // listing a folder does not fail on a large inode number; <windows.h>
    // without min and max macros, as every file follows it in the one unit.
    build.define("_FILE_OFFSET_BITS", Some("64"));
    if windows {
        build.define("NOMINMAX", None);
    }
    if windows && cfg_text("CARGO_CFG_TARGET_ENV") == "gnu" {
        // The C++ run-time linked in: a MinGW build script then starts
        // without libstdc++-6.dll on the DLL search path, as Rust's own
        // run-time does.
        build.cpp_link_stdlib(None);
        println!("cargo:rustc-link-lib=static:-bundle=stdc++");
    }
    if let Err(error) = build.try_compile("build_probes") {
        fail("compiling ", UNIT, &error);
    }
    let library = if msvc {
        "build_probes.lib"
    } else {
        "libbuild_probes.a"
    };
    // Compiled for another target, the crate is an ordinary dependency of a
    // program for that target, which the objects are for: nothing to check.
    if target == host {
        require_objects_for_host(&out_dir.join(library), &compiler, &host);
    }

    // Printed once the library is built: a failed build script runs again
    // anyway, and its output, which Cargo shows whole, stays short.
    print!("{}", rerun_lines(&target, &host));
}

/// Ends the build script with the line `build-probes: <what><subject>:
/// <reason>`, status 1.
fn fail(what: &str, subject: &str, reason: &dyn Display) -> ! {
    eprintln!("build-probes: {}{}: {}", what, subject, reason);
    process::exit(1)
}

/// The variable `name`, which Cargo sets for a build script; ends the build
/// script when it is missing.
fn cargo_variable(name: &str) -> std::ffi::OsString {
    match env::var_os(name) {
        Some(value) => value,
        None => fail("reading ", name, &"not set; run by Cargo"),
    }
}

/// `cargo_variable(name)` as Unicode text; ends the build script when it
/// is not.
fn cargo_text(name: &str) -> String {
    match cargo_variable(name).into_string() {
        Ok(text) => text,
        Err(_) => fail("reading ", name, &"not Unicode"),
    }
}

/// A configuration value Cargo gives (`CARGO_CFG_<NAME>`), empty when it
/// gives none.
fn cfg_text(name: &str) -> String {
    match env::var_os(name) {
        Some(value) => value.into_string().unwrap_or_default(),
        None => String::new(),
    }
}

/// Ends the build script with one line when `compiler` cannot be started.
/// It is looked up in `PATH` first, which costs no start of it, and started
/// only when it is not found there, to be sure.
fn require_startable(compiler: &cc::Tool) {
    if found(compiler.path()) {
        return;
    }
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
}

/// Whether `program` names a file: as it is when it names a folder, else in
/// one of the folders of `PATH`.
fn found(program: &Path) -> bool {
    match program.parent() {
        Some(folder) if !folder.as_os_str().is_empty() => return program.is_file(),
        _ => {}
    }
    if let Some(paths) = env::var_os("PATH") {
        for folder in env::split_paths(&paths) {
            if folder.join(program).is_file() {
                return true;
            }
        }
    }
    false
}

/// Ends the build script with one line when the compiler's arguments (from
/// `CXXFLAGS` and its other forms) ask for link-time optimisation: the
/// objects would then hold the compiler's intermediate code, which the build
/// script's link, run by rustc without it, cannot resolve.
fn refuse_link_time_optimisation(compiler: &cc::Tool) {
    // The last of -flto, -flto=<how> and -fno-lto decides.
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

/// Ends the build script with one line when the first object of `library`,
/// the archive `cc` made for the host, is not for the machine the build
/// script itself was built for, the one it runs on: a cross build's `CXX`,
/// meant for its target, makes such objects, and the link of the build
/// script using the crate would then fail on undefined names. Objects it
/// cannot tell pass.
fn require_objects_for_host(library: &Path, compiler: &cc::Tool, host: &str) {
    let script = match env::current_exe().and_then(fs::read) {
        Ok(script) => script,
        Err(_) => return,
    };
    let archive = match fs::read(library) {
        Ok(archive) => archive,
        Err(_) => return,
    };
    let wanted = machine(&script, 0);
    let made = match first_member(&archive) {
        Some(start) => machine(&archive, start),
        None => return,
    };
    if wanted != 0 && made != 0 && wanted != made {
        eprintln!(
            "build-probes runs in a build script, on the host ({}), but {:?} compiles for another machine: choose the host's C++ compiler with HOST_CXX (and give the target's as CXX_<target>)",
            host,
            compiler.path()
        );
        process::exit(1);
    }
}

/// Where the data of the first member of the archive `archive` (`ar`'s
/// format, which MSVC's libraries share) starts that is not a symbol table
/// or the table of long names.
fn first_member(archive: &[u8]) -> Option<usize> {
    if !archive.starts_with(b"!<arch>\n") {
        return None;
    }
    // Each member: a header of 60 bytes (its name first, its size at 48 in
    // decimal), then its data, padded to an even length.
    let mut at = 8;
    while at + 60 < archive.len() {
        let name = archive[at];
        let bsd_table =
            archive[at..].starts_with(b"#1/") || archive[at..].starts_with(b"__.SYMDEF");
        let mut size = 0;
        let mut digit = at + 48;
        while archive[digit].is_ascii_digit() {
            size = size * 10 + usize::from(archive[digit] - b'0');
            digit += 1;
        }
        at += 60;
        // A table's name is "/" or "//" ("/SYM64/" for 64-bit offsets); an
        // object named "/<offset>" has its name in the long names.
        if !bsd_table && (name != b'/' || archive[at - 59].is_ascii_digit()) {
            return Some(at);
        }
        at += size + (size & 1);
    }
    None
}

/// The machine of the object or program in `file` from `start` on, with its
/// format: an ELF machine number plus 1 << 16 (big-endian, 2 << 16), a
/// Mach-O CPU type, or a COFF machine number plus 3 << 16, of an object or a
/// Windows program; 0 for a file of none of these formats.
fn machine(file: &[u8], start: usize) -> u32 {
    if file.len() < start + 64 {
        return 0;
    }
    let mut at = start;
    let byte = |at: usize| u32::from(file[at]);
    let little = |at: usize| byte(at) | byte(at + 1) << 8;
    if file[at..].starts_with(b"\x7fELF") {
        if file[at + 5] == 2 {
            return (byte(at + 18) << 8 | byte(at + 19)) + (2 << 16);
        }
        return little(at + 18) + (1 << 16);
    }
    if file[at..].starts_with(b"\xcf\xfa\xed\xfe") {
        return little(at + 4) | little(at + 6) << 16;
    }
    if file[at..].starts_with(b"MZ") {
        // A Windows program: its COFF header follows "PE\0\0", found at 0x3c.
        at = (little(0x3c) | little(0x3e) << 16) as usize + 4;
        if file.len() < at + 2 {
            return 0;
        }
    }
    match little(at) {
        0x8664 | 0x14c | 0xaa64 | 0x1c4 => little(at) + (3 << 16),
        _ => 0,
    }
}

/// Writes `file`, the list of sources the unit includes, with the same
/// lines as the CMake build writes (cmake/crate_unit.cmake): every `.cc`
/// file of `probe/` and of the folder of each program of the program list
/// but the `*_test.cc` files, those without a platform suffix first, then
/// the `*_win32.cc` files under `#ifdef _WIN32` and the `*_posix.cc` files
/// under `#else`. The order of the files in one unit changes nothing: each
/// folder's are in the order it lists them.
fn write_sources(root: &Path, file: &Path) {
    let list = match fs::read(root.join(PROGRAM_LIST)) {
        Ok(list) => list,
        Err(error) => fail("reading ", PROGRAM_LIST, &error),
    };
    let mut shared = String::from("// Made by the build: what crate/build_probes.cc includes.\n");
    let mut windows = String::new();
    let mut posix = String::new();
    add_sources(root, "probe", &mut shared, &mut windows, &mut posix);
    // A program's line begins with its folder; # begins a comment.
    let mut start = 0;
    while start < list.len() {
        let mut end = start;
        while end < list.len() && !matches!(list[end], b' ' | b'\t' | b'\r' | b'\n') {
            end += 1;
        }
        if end > start && list[start] != b'#' {
            let folder = match std::str::from_utf8(&list[start..end]) {
                Ok(folder) => folder,
                Err(error) => fail("reading ", PROGRAM_LIST, &error),
            };
            let mut path = String::from("programs/");
            path.push_str(folder);
            add_sources(root, &path, &mut shared, &mut windows, &mut posix);
        }
        while end < list.len() && list[end] != b'\n' {
            end += 1;
        }
        start = end + 1;
    }
    shared.push_str("#ifdef _WIN32\n");
    shared.push_str(&windows);
    shared.push_str("#else\n");
    shared.push_str(&posix);
    shared.push_str("#endif\n");
    if let Err(error) = fs::write(file, shared) {
        fail("writing ", SOURCES, &error);
    }
}

/// Appends an `#include` of each `.cc` file of `folder`, a folder below
/// `root`, but the `*_test.cc` files, as `folder/<name>`: a `*_win32.cc`
/// file to `windows`, a `*_posix.cc` file to `posix`, the others to
/// `shared`.
fn add_sources(
    root: &Path,
    folder: &str,
    shared: &mut String,
    windows: &mut String,
    posix: &mut String,
) {
    let entries = match fs::read_dir(root.join(folder)) {
        Ok(entries) => entries,
        Err(error) => fail("listing the C++ sources of ", folder, &error),
    };
    for entry in entries {
        let name = match entry {
            Ok(entry) => entry.file_name(),
            Err(error) => fail("listing the C++ sources of ", folder, &error),
        };
        let name = match name.to_str() {
            Some(name) => name,
            None => continue,
        };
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
        list.push_str(name);
        list.push_str("\"\n");
    }
}

/// The lines that tell Cargo when to run this script again: a
/// `rerun-if-changed` line for each of `WATCHED` (a folder stands for every
/// file below it), then a `rerun-if-env-changed` line for every name under
/// which `cc`, from 1.0.73 on, may read one of `TOOL_VARIABLES` when
/// compiling for `target` on `host`, and for each of `PLAIN_VARIABLES`;
/// each name once.
fn rerun_lines(target: &str, host: &str) -> String {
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
    if !second.is_empty() && !first.as_bytes().ends_with(b"_") {
        text.push('_');
    }
    text.push_str(second);
    text.push('\n');
}
