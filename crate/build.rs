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
//! uses the crate, and at Cargo's opt-level 0 each function it makes, and
//! each generic or inline function of the standard library's it calls, is
//! code generated anew (a generic one that `cc` already calls with the same
//! types is not: `cc` shares it). So it keeps to few std calls: plain loops
//! over bytes, text built by pushes, `str` methods of `cc`'s own, no
//! conversion traits or closures, and formatting only in the lines that end
//! a failed build.

// The forms clippy prefers cost this compile more: a `for` loop an
// `IntoIterator` call, pushing a `char` its UTF-8 encoding.
#![allow(clippy::while_let_on_iterator, clippy::single_char_add_str)]

use std::env;
use std::ffi::OsString;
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

/// The lines that watch the variables read as they are named that change
/// what is compiled, or with what: by `cc` (which compiler and tools, their
/// default flags; its search for Visual Studio and the SDK; macOS's SDK and
/// the oldest system the objects run on), and by the compilers themselves
/// (GCC's and Clang's, then MSVC's include paths and extra options). Those
/// Cargo sets (`TARGET`, `OPT_LEVEL`, `DEBUG`, `CARGO_ENCODED_RUSTFLAGS`, ...)
/// are in Cargo's own record already. `PATH` is left out as `cc` leaves it
/// out: Windows changes it between shells, which would rebuild on every build.
/// Written out, as a loop over the names costs the compile more.
const PLAIN_VARIABLE_LINES: &str = "\
cargo:rerun-if-env-changed=CROSS_COMPILE
cargo:rerun-if-env-changed=CRATE_CC_NO_DEFAULTS
cargo:rerun-if-env-changed=CC_SHELL_ESCAPED_FLAGS
cargo:rerun-if-env-changed=CC_PREFER_CLANG_CL_OVER_MSVC
cargo:rerun-if-env-changed=VCINSTALLDIR
cargo:rerun-if-env-changed=VSINSTALLDIR
cargo:rerun-if-env-changed=VisualStudioVersion
cargo:rerun-if-env-changed=VSCMD_ARG_TGT_ARCH
cargo:rerun-if-env-changed=WindowsSdkDir
cargo:rerun-if-env-changed=WindowsSDKVersion
cargo:rerun-if-env-changed=SDKROOT
cargo:rerun-if-env-changed=MACOSX_DEPLOYMENT_TARGET
cargo:rerun-if-env-changed=CPATH
cargo:rerun-if-env-changed=CPLUS_INCLUDE_PATH
cargo:rerun-if-env-changed=COMPILER_PATH
cargo:rerun-if-env-changed=GCC_EXEC_PREFIX
cargo:rerun-if-env-changed=CCC_OVERRIDE_OPTIONS
cargo:rerun-if-env-changed=CLANG_NO_DEFAULT_CONFIG
cargo:rerun-if-env-changed=INCLUDE
cargo:rerun-if-env-changed=EXTERNAL_INCLUDE
cargo:rerun-if-env-changed=CL
cargo:rerun-if-env-changed=_CL_
";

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
    let root = cargo_variable("CARGO_MANIFEST_DIR");
    let out_dir = cargo_variable("OUT_DIR");
    let (root, out_dir) = (Path::new(&root), Path::new(&out_dir));
    let target = cargo_variable("TARGET");
    let target = text("TARGET", &target);
    let host = cargo_variable("HOST");
    let host = text("HOST", &host);
    let windows = cfg_is("CARGO_CFG_TARGET_OS", "windows");

    write_sources(root, out_dir);

    let mut build = cc::Build::new();
    build
        .cpp(true)
        .include(root)
        .include(out_dir)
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
    if windows && cfg_is("CARGO_CFG_TARGET_ENV", "gnu") {
        // The C++ run-time linked in: a MinGW build script then starts
        // without libstdc++-6.dll on the DLL search path, as Rust's own
        // run-time does.
        build.cpp_link_stdlib(None);
        println!("cargo:rustc-link-lib=static:-bundle=stdc++");
    }
    if let Err(error) = build.try_compile("build_probes") {
        fail(": compiling ", &UNIT, ": ", &error, "");
    }
    // Compiled for another target, the crate is an ordinary dependency of a
    // program for that target, which the objects are for: nothing to check.
    let cross = target != host;
    if !cross {
        let library = if msvc {
            "build_probes.lib"
        } else {
            "libbuild_probes.a"
        };
        require_objects_for_host(out_dir.join(library), &compiler, host);
    }

    // Printed once the library is built: a failed build script runs again
    // anyway, and its output, which Cargo shows whole, stays short.
    print!(
        "{}",
        rerun_lines(target, if cross { "TARGET_" } else { "HOST_" })
    );
}

/// Ends the build script with the line `build-probes<a><b><c><d><e>`,
/// status 1: every failure through the one line, to format but once.
fn fail(a: &str, b: &dyn Display, c: &str, d: &dyn Display, e: &str) -> ! {
    eprintln!("build-probes{}{}{}{}{}", a, b, c, d, e);
    process::exit(1)
}

/// The variable `name`, which Cargo sets for a build script; ends the build
/// script when it is missing.
fn cargo_variable(name: &str) -> OsString {
    match env::var_os(name) {
        Some(value) => value,
        None => fail(": reading ", &name, ": not set; run by Cargo", &"", ""),
    }
}

/// `value`, the variable `name`, as Unicode text; ends the build script
/// when it is not.
fn text<'a>(name: &str, value: &'a OsString) -> &'a str {
    match value.to_str() {
        Some(text) => text,
        None => fail(": reading ", &name, ": not Unicode", &"", ""),
    }
}

/// Whether the configuration value Cargo gives as `name`
/// (`CARGO_CFG_<NAME>`) is `value`.
fn cfg_is(name: &str, value: &str) -> bool {
    match env::var_os(name) {
        Some(given) => given == *value,
        None => false,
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
        fail(
            " needs a C++17 compiler: ",
            &format_args!("{:?}", compiler.path()),
            " cannot be started (",
            &reason,
            "); install one, or choose one with HOST_CXX (or CXX)",
        );
    }
}

/// Whether `program` names a file: as it is when it names a folder, else in
/// one of the folders of `PATH`.
fn found(program: &Path) -> bool {
    if let Some(folder) = program.parent() {
        if !folder.as_os_str().is_empty() {
            return program.is_file();
        }
    }
    if let Some(paths) = env::var_os("PATH") {
        let mut folders = env::split_paths(&paths);
        while let Some(folder) = folders.next() {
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
    let args = compiler.args();
    let mut i = 0;
    while i < args.len() {
        let arg = &args[i];
        i += 1;
        if let Some(arg) = arg.to_str() {
            if arg == "-fno-lto" {
                asked = false;
            } else if arg == "-flto" || arg.starts_with("-flto=") {
                asked = true;
            }
        }
    }
    if asked {
        fail(
            " cannot be compiled with -flto: remove it from CXXFLAGS (or HOST_CXXFLAGS) for this build",
            &"",
            "",
            &"",
            "",
        );
    }
}

/// The machine the build script is built for, the one it runs on, as
/// `archive_machine` names it; 0 for a machine not known here, whose
/// objects are not checked. Known at compile time, so that the script need
/// not read itself; literals, as a constant computed costs the compile more.
const HOST_MACHINE: u32 = if cfg!(any(windows, target_os = "cygwin")) {
    // A Windows program: COFF's machine numbers plus 3 << 16, for x86_64,
    // x86, AArch64 and ARM.
    if cfg!(target_arch = "x86_64") {
        0x3_8664
    } else if cfg!(target_arch = "x86") {
        0x3_014c
    } else if cfg!(target_arch = "aarch64") {
        0x3_aa64
    } else if cfg!(target_arch = "arm") {
        0x3_01c4
    } else {
        0
    }
} else if cfg!(target_vendor = "apple") {
    // A Mach-O program: the 64-bit CPU types, x86_64 and ARM64.
    if cfg!(target_arch = "x86_64") {
        0x0100_0007
    } else if cfg!(target_arch = "aarch64") {
        0x0100_000c
    } else {
        0
    }
} else {
    // An ELF program: the machine numbers of x86_64 (62), x86 (3), AArch64
    // (183), ARM (40), RISC-V (243), PowerPC 64 (21) and 32 (20), S/390
    // (22), LoongArch (258), MIPS (8) and SPARC V9 (43), plus 1 << 16, or
    // 2 << 16 when big-endian.
    let big = cfg!(target_endian = "big");
    if cfg!(target_arch = "x86_64") {
        0x1_003e
    } else if cfg!(target_arch = "x86") {
        0x1_0003
    } else if cfg!(target_arch = "aarch64") {
        if big {
            0x2_00b7
        } else {
            0x1_00b7
        }
    } else if cfg!(target_arch = "arm") {
        if big {
            0x2_0028
        } else {
            0x1_0028
        }
    } else if cfg!(any(target_arch = "riscv64", target_arch = "riscv32")) {
        0x1_00f3
    } else if cfg!(target_arch = "powerpc64") {
        if big {
            0x2_0015
        } else {
            0x1_0015
        }
    } else if cfg!(target_arch = "powerpc") {
        if big {
            0x2_0014
        } else {
            0x1_0014
        }
    } else if cfg!(target_arch = "s390x") {
        0x2_0016
    } else if cfg!(target_arch = "loongarch64") {
        0x1_0102
    } else if cfg!(any(target_arch = "mips", target_arch = "mips64")) {
        if big {
            0x2_0008
        } else {
            0x1_0008
        }
    } else if cfg!(target_arch = "sparc64") {
        0x2_002b
    } else {
        0
    }
};

/// Ends the build script with one line when the first object of `library`,
/// the archive `cc` made for the host, is not for the machine the build
/// script itself was built for, the one it runs on: a cross build's `CXX`,
/// meant for its target, makes such objects, and the link of the build
/// script using the crate would then fail on undefined names. Objects it
/// cannot tell pass.
fn require_objects_for_host(library: PathBuf, compiler: &cc::Tool, host: &str) {
    let made = match fs::read(library) {
        Ok(archive) => archive_machine(&archive),
        Err(_) => 0,
    };
    if HOST_MACHINE != 0 && made != 0 && made != HOST_MACHINE {
        fail(
            " runs in a build script, on the host (",
            &host,
            "), but ",
            &format_args!("{:?}", compiler.path()),
            " compiles for another machine: choose the host's C++ compiler with HOST_CXX (and give the target's as CXX_<target>)",
        );
    }
}

/// The machine of the first object of the archive `archive` (`ar`'s
/// format, which MSVC's libraries share) that is not a symbol table or the
/// table of long names, with its format: an ELF machine number plus 1 << 16
/// (big-endian, 2 << 16), a Mach-O CPU type, or a COFF machine number plus
/// 3 << 16; 0 for none, or an object of none of these formats.
fn archive_machine(archive: &[u8]) -> u32 {
    if !archive.starts_with(b"!<arch>\n") {
        return 0;
    }
    // Each member: a header of 60 bytes (its name first, its size at 48 in
    // decimal), then its data, padded to an even length.
    let mut at: usize = 8;
    while at + 60 < archive.len() {
        let name = archive[at];
        let bsd_table =
            archive[at..].starts_with(b"#1/") || archive[at..].starts_with(b"__.SYMDEF");
        let mut size: usize = 0;
        let mut digit = at + 48;
        while archive[digit].is_ascii_digit() {
            size = size * 10 + (archive[digit] - b'0') as usize;
            digit += 1;
        }
        at += 60;
        // A table's name is "/" or "//" ("/SYM64/" for 64-bit offsets); an
        // object named "/<offset>" has its name in the long names.
        if !bsd_table && (name != b'/' || archive[at - 59].is_ascii_digit()) {
            break;
        }
        at += size + (size & 1);
    }
    // The object's data from `at` on, when there is one (else `at` is past
    // the archive's end): its format's magic first.
    if archive.len() < at + 64 {
        return 0;
    }
    let object = &archive[at..];
    if object.starts_with(b"\x7fELF") {
        let machine = [object[18], object[19]];
        if object[5] == 2 {
            return u16::from_be_bytes(machine) as u32 + 0x2_0000;
        }
        return u16::from_le_bytes(machine) as u32 + 0x1_0000;
    }
    if object.starts_with(b"\xcf\xfa\xed\xfe") {
        return u32::from_le_bytes([object[4], object[5], object[6], object[7]]);
    }
    let coff = u16::from_le_bytes([object[0], object[1]]) as u32;
    if coff == 0x8664 || coff == 0x14c || coff == 0xaa64 || coff == 0x1c4 {
        return coff + 0x3_0000;
    }
    0
}

/// Writes `SOURCES` into `out_dir`, the list of sources the unit includes,
/// with the same lines as the CMake build writes (cmake/crate_unit.cmake):
/// every `.cc` file of `probe/` and of the folder of each program of the
/// program list but the `*_test.cc` files, those without a platform suffix
/// first, then the `*_win32.cc` files under `#ifdef _WIN32` and the
/// `*_posix.cc` files under `#else`. The order of the files in one unit
/// changes nothing: each folder's are in the order it lists them.
fn write_sources(root: &Path, out_dir: &Path) {
    let list = match fs::read(root.join(PROGRAM_LIST)) {
        Ok(list) => list,
        Err(error) => fail(": reading ", &PROGRAM_LIST, ": ", &error, ""),
    };
    // Indexed as a slice: a `Vec`'s index is a call.
    let list: &[u8] = &list;
    let mut lists = [String::new(), String::new(), String::new()];
    lists[0].push_str("// Made by the build: what crate/build_probes.cc includes.\n");
    add_sources(root, "probe", &mut lists);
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
                Err(error) => fail(": reading ", &PROGRAM_LIST, ": ", &error, ""),
            };
            let mut path = String::new();
            path.push_str("programs/");
            path.push_str(folder);
            add_sources(root, &path, &mut lists);
        }
        while end < list.len() && list[end] != b'\n' {
            end += 1;
        }
        start = end + 1;
    }
    let [mut text, windows, posix] = lists;
    text.push_str("#ifdef _WIN32\n");
    text.push_str(&windows);
    text.push_str("#else\n");
    text.push_str(&posix);
    text.push_str("#endif\n");
    if let Err(error) = fs::write(out_dir.join(SOURCES), text) {
        fail(": writing ", &SOURCES, ": ", &error, "");
    }
}

/// Appends an `#include` of each `.cc` file of `folder`, a folder below
/// `root`, but the `*_test.cc` files, as `folder/<name>`: a `*_win32.cc`
/// file to `lists[1]`, a `*_posix.cc` file to `lists[2]`, the others to
/// `lists[0]`.
fn add_sources(root: &Path, folder: &str, lists: &mut [String; 3]) {
    let mut entries = match fs::read_dir(root.join(folder)) {
        Ok(entries) => entries,
        Err(error) => fail(": listing the C++ sources of ", &folder, ": ", &error, ""),
    };
    while let Some(entry) = entries.next() {
        let name = match entry {
            Ok(entry) => entry.file_name(),
            Err(error) => fail(": listing the C++ sources of ", &folder, ": ", &error, ""),
        };
        let name = match name.to_str() {
            Some(name) => name,
            None => continue,
        };
        if !name.ends_with(".cc") || name.ends_with("_test.cc") {
            continue;
        }
        let list = if name.ends_with("_win32.cc") {
            &mut lists[1]
        } else if name.ends_with("_posix.cc") {
            &mut lists[2]
        } else {
            &mut lists[0]
        };
        list.push_str("#include \"");
        list.push_str(folder);
        list.push_str("/");
        list.push_str(name);
        list.push_str("\"\n");
    }
}

/// The lines that tell Cargo when to run this script again: one watching
/// `UNIT` and one each what it reads besides itself, every header and source
/// it includes and the program list (a folder stands for every file below
/// it), then a `rerun-if-env-changed` line for every name under which `cc`, from
/// 1.0.73 on, may read one of `TOOL_VARIABLES` when compiling for `target`,
/// `kind` naming the machine's form of them (`HOST_`, or `TARGET_` when
/// compiling for another machine), then `PLAIN_VARIABLE_LINES`; each name
/// once.
fn rerun_lines(target: &str, kind: &str) -> String {
    let mut text = String::new();
    text.push_str("cargo:rerun-if-changed=");
    text.push_str(UNIT);
    text.push_str("\ncargo:rerun-if-changed=probe\ncargo:rerun-if-changed=programs\n");
    // Older cc replaces the dashes of the target, newer also its dots
    // (thumbv8m.main-none-eabi); the forms that are the same are named once.
    // `replace` and `contains` as `cc` calls them, which it shares.
    let dashes_replaced = target.replace("-", "_");
    let dots_replaced = dashes_replaced.replace(".", "_");
    let mut n = 0;
    while n < TOOL_VARIABLES.len() {
        let name = TOOL_VARIABLES[n];
        n += 1;
        watch(&mut text, name, "_", target);
        if target.contains("-") {
            watch(&mut text, name, "_", &dashes_replaced);
        }
        if target.contains(".") {
            watch(&mut text, name, "_", &dots_replaced);
        }
        watch(&mut text, kind, name, "");
        watch(&mut text, name, "", "");
    }
    text.push_str(PLAIN_VARIABLE_LINES);
    text
}

/// Appends the line that watches the variable `<a><b><c>`.
fn watch(text: &mut String, a: &str, b: &str, c: &str) {
    text.push_str("cargo:rerun-if-env-changed=");
    text.push_str(a);
    text.push_str(b);
    text.push_str(c);
    text.push_str("\n");
}
