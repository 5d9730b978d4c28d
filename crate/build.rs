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
//! uses the crate, and at Cargo's opt-level 0 for build scripts each
//! function it makes, and each generic or inline one of the standard
//! library's it calls, is code generated anew: so one `main` with plain
//! loops over bytes, constant text as literals, no closures or iterator
//! adaptors, and formatting only in the lines that end a failed build.

// The forms clippy prefers cost this compile more: a `for` loop adds an
// `IntoIterator` call, pushing a `char` its UTF-8 encoding.
#![allow(clippy::while_let_on_iterator, clippy::single_char_add_str)]

use std::env;
use std::ffi::OsString;
use std::fmt::Display;
use std::fs;
use std::path::PathBuf;
use std::process;

/// The translation unit, relative to the package root.
const UNIT: &str = "crate/build_probes.cc";

/// The one list of the programs, relative to the package root: its first
/// column names each program's folder under `programs/`.
const PROGRAM_LIST: &str = "programs/programs.txt";

/// The list of sources the unit includes, written into `OUT_DIR`.
const SOURCES: &str = "build_probes_sources.inc";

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

/// The lines that watch what the unit reads besides itself (every header
/// and source it includes, and the program list; a folder stands for every
/// file below it).
const WATCHED_LINES: &str = "\
cargo:rerun-if-changed=crate/build_probes.cc
cargo:rerun-if-changed=probe
cargo:rerun-if-changed=programs
";

/// Variables `cc` reads in four forms, the first one set taking precedence
/// (the flags' forms are all applied by newer `cc`): `<NAME>_<target>`,
/// `<NAME>_<target with underscores>`, `HOST_<NAME>` (`TARGET_<NAME>` when
/// compiling for another machine) and `<NAME>`. `CXXSTDLIB` and
/// `CXXSTDLIB_STATIC` name the C++ run-time the crate links, which `cc`
/// names to Cargo.
const TOOL_VARIABLES: [&str; 7] = [
    "CXX",
    "CXXFLAGS",
    "CPPFLAGS",
    "AR",
    "ARFLAGS",
    "CXXSTDLIB",
    "CXXSTDLIB_STATIC",
];

/// The lines that watch `HOST_<NAME>` and `<NAME>` for each of
/// `TOOL_VARIABLES`, when compiling for the machine the build script runs on.
const HOST_LINES: &str = "\
cargo:rerun-if-env-changed=HOST_CXX
cargo:rerun-if-env-changed=CXX
cargo:rerun-if-env-changed=HOST_CXXFLAGS
cargo:rerun-if-env-changed=CXXFLAGS
cargo:rerun-if-env-changed=HOST_CPPFLAGS
cargo:rerun-if-env-changed=CPPFLAGS
cargo:rerun-if-env-changed=HOST_AR
cargo:rerun-if-env-changed=AR
cargo:rerun-if-env-changed=HOST_ARFLAGS
cargo:rerun-if-env-changed=ARFLAGS
cargo:rerun-if-env-changed=HOST_CXXSTDLIB
cargo:rerun-if-env-changed=CXXSTDLIB
cargo:rerun-if-env-changed=HOST_CXXSTDLIB_STATIC
cargo:rerun-if-env-changed=CXXSTDLIB_STATIC
";

/// The same with `TARGET_<NAME>`, when compiling for another machine.
const TARGET_LINES: &str = "\
cargo:rerun-if-env-changed=TARGET_CXX
cargo:rerun-if-env-changed=CXX
cargo:rerun-if-env-changed=TARGET_CXXFLAGS
cargo:rerun-if-env-changed=CXXFLAGS
cargo:rerun-if-env-changed=TARGET_CPPFLAGS
cargo:rerun-if-env-changed=CPPFLAGS
cargo:rerun-if-env-changed=TARGET_AR
cargo:rerun-if-env-changed=AR
cargo:rerun-if-env-changed=TARGET_ARFLAGS
cargo:rerun-if-env-changed=ARFLAGS
cargo:rerun-if-env-changed=TARGET_CXXSTDLIB
cargo:rerun-if-env-changed=CXXSTDLIB
cargo:rerun-if-env-changed=TARGET_CXXSTDLIB_STATIC
cargo:rerun-if-env-changed=CXXSTDLIB_STATIC
";

/// The lines that watch the variables read as they are named that change
/// what is compiled, or with what: by `cc` (which compiler and tools, their
/// default flags; its search for Visual Studio and the SDK; macOS's SDK and
/// the oldest system the objects run on), and by the compilers themselves
/// (GCC's and Clang's, then MSVC's include paths and extra options). Those
/// Cargo sets (`TARGET`, `OPT_LEVEL`, `DEBUG`, `CARGO_ENCODED_RUSTFLAGS`, ...)
/// are in Cargo's own record already. `PATH` is left out as `cc` leaves it
/// out: Windows changes it between shells, which would rebuild on every build.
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

/// The machine the build script is built for, the one it runs on, as the
/// objects for it name it: an ELF machine number with 1 << 16 (2 << 16 when
/// big-endian), a Mach-O CPU type, or a COFF machine number with 3 << 16;
/// 0 for a machine not known here, whose objects are not checked.
const HOST_MACHINE: u32 = {
    let (elf, coff, mach_o) = if cfg!(target_arch = "x86_64") {
        (62, 0x8664, 0x0100_0007)
    } else if cfg!(target_arch = "x86") {
        (3, 0x14c, 7)
    } else if cfg!(target_arch = "aarch64") {
        (183, 0xaa64, 0x0100_000c)
    } else if cfg!(target_arch = "arm") {
        (40, 0x1c4, 12)
    } else if cfg!(target_arch = "riscv64") || cfg!(target_arch = "riscv32") {
        (243, 0, 0)
    } else if cfg!(target_arch = "powerpc64") {
        (21, 0, 0)
    } else if cfg!(target_arch = "powerpc") {
        (20, 0, 0)
    } else if cfg!(target_arch = "s390x") {
        (22, 0, 0)
    } else if cfg!(target_arch = "loongarch64") {
        (258, 0, 0)
    } else if cfg!(target_arch = "mips") || cfg!(target_arch = "mips64") {
        (8, 0, 0)
    } else if cfg!(target_arch = "sparc64") {
        (43, 0, 0)
    } else {
        (0, 0, 0)
    };
    if cfg!(windows) {
        if coff == 0 {
            0
        } else {
            coff | 3 << 16
        }
    } else if cfg!(target_vendor = "apple") {
        mach_o
    } else if elf == 0 {
        0
    } else if cfg!(target_endian = "big") {
        elf | 2 << 16
    } else {
        elf | 1 << 16
    }
};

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
    let target = cargo_variable("TARGET");
    let host = cargo_variable("HOST");
    let target = match target.to_str() {
        Some(target) => target,
        None => fail(": reading ", &"TARGET", ": not Unicode", &"", ""),
    };
    let host = match host.to_str() {
        Some(host) => host,
        None => fail(": reading ", &"HOST", ": not Unicode", &"", ""),
    };
    let windows = match env::var_os("CARGO_CFG_TARGET_OS") {
        Some(os) => os == *"windows",
        None => false,
    };
    let gnu = match env::var_os("CARGO_CFG_TARGET_ENV") {
        Some(env) => env == *"gnu",
        None => false,
    };

    // The list of sources, with the same lines as the CMake build writes
    // (cmake/crate_unit.cmake): every `.cc` file of `probe/` and of the
    // folder of each program of the program list but the `*_test.cc` files,
    // as `#include "<folder>/<name>"`, those without a platform suffix
    // first, then the `*_win32.cc` files under `#ifdef _WIN32` and the
    // `*_posix.cc` files under `#else`. The order of the files in one unit
    // changes nothing: each folder's are in the order it lists them.
    let list = match fs::read(root.join(PROGRAM_LIST)) {
        Ok(list) => list,
        Err(error) => fail(": reading ", &PROGRAM_LIST, ": ", &error, ""),
    };
    let list: &[u8] = &list;
    let mut shared = String::new();
    shared.push_str("// Made by the build: what crate/build_probes.cc includes.\n");
    let mut windows_sources = String::new();
    let mut posix_sources = String::new();
    let mut folder = String::new();
    folder.push_str("probe");
    // Where the program list's next line starts.
    let mut next = 0;
    loop {
        let mut entries = match fs::read_dir(root.join(&folder)) {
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
            let bytes = name.as_bytes();
            if !bytes.ends_with(b".cc") || bytes.ends_with(b"_test.cc") {
                continue;
            }
            let sources = if bytes.ends_with(b"_win32.cc") {
                &mut windows_sources
            } else if bytes.ends_with(b"_posix.cc") {
                &mut posix_sources
            } else {
                &mut shared
            };
            sources.push_str("#include \"");
            sources.push_str(&folder);
            sources.push_str("/");
            sources.push_str(name);
            sources.push_str("\"\n");
        }
        // The next program: a line begins with its folder; # begins a comment.
        let mut start = next;
        let mut end = start;
        while start < list.len() {
            end = start;
            while end < list.len()
                && list[end] != b' '
                && list[end] != b'\t'
                && list[end] != b'\r'
                && list[end] != b'\n'
            {
                end += 1;
            }
            next = end;
            while next < list.len() && list[next] != b'\n' {
                next += 1;
            }
            next += 1;
            if end > start && list[start] != b'#' {
                break;
            }
            start = next;
        }
        if start >= list.len() {
            break;
        }
        folder = match std::str::from_utf8(&list[start..end]) {
            Ok(name) => {
                let mut folder = String::new();
                folder.push_str("programs/");
                folder.push_str(name);
                folder
            }
            Err(error) => fail(": reading ", &PROGRAM_LIST, ": ", &error, ""),
        };
    }
    shared.push_str("#ifdef _WIN32\n");
    shared.push_str(&windows_sources);
    shared.push_str("#else\n");
    shared.push_str(&posix_sources);
    shared.push_str("#endif\n");
    if let Err(error) = fs::write(out_dir.join(SOURCES), shared) {
        fail(": writing ", &SOURCES, ": ", &error, "");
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
    // Silent while the compiler is chosen, so that a line of the crate's own
    // is the first a user reads when it cannot be used: `cc` prints the
    // variables it reads, and newer `cc` warns when it cannot start the
    // compiler. Compiling prints them again.
    build.cargo_metadata(false).cargo_warnings(false);
    let compiler = build.get_compiler();
    build.cargo_metadata(true).cargo_warnings(true);

    // The compiler must start: looked up in `PATH` (or as it is named, when
    // it names a folder), which costs no start of it, and started only when
    // it is not found there, to be sure.
    let program = compiler.path();
    let mut found = false;
    let named_folder = match program.parent() {
        Some(folder) => folder.as_os_str().len(),
        None => 0,
    };
    if named_folder != 0 {
        found = program.is_file();
    } else if let Some(paths) = env::var_os("PATH") {
        let mut folders = env::split_paths(&paths);
        while let Some(folder) = folders.next() {
            if folder.join(program).is_file() {
                found = true;
                break;
            }
        }
    }
    if !found {
        if let Err(reason) = compiler.to_command().arg("--version").output() {
            fail(
                " needs a C++17 compiler: ",
                &format_args!("{:?}", program),
                " cannot be started (",
                &reason,
                "); install one, or choose one with HOST_CXX (or CXX)",
            );
        }
    }

    // No link-time optimisation (from `CXXFLAGS` and its other forms): the
    // objects would then hold the compiler's intermediate code, which the
    // build script's link, run by rustc without it, cannot resolve. The last
    // of -flto, -flto=<how> and -fno-lto decides.
    let args = compiler.args();
    let mut lto = false;
    let mut i = 0;
    while i < args.len() {
        if let Some(arg) = args[i].to_str() {
            let arg = arg.as_bytes();
            // Slices: comparing with an array makes an equality for its length.
            let (no_lto, lto_alone, lto_how): (&[u8], &[u8], &[u8]) =
                (b"-fno-lto", b"-flto", b"-flto=");
            if arg == no_lto {
                lto = false;
            } else if arg == lto_alone || arg.starts_with(lto_how) {
                lto = true;
            }
        }
        i += 1;
    }
    if lto {
        fail(" cannot be compiled with -flto: remove it from CXXFLAGS (or HOST_CXXFLAGS) for this build", &"", "", &"", "");
    }

    let msvc = compiler.is_like_msvc();
    if msvc {
        build.flag("/std:c++17").flag("/EHsc").flag("/utf-8");
    } else {
        build.flag("-std=c++17");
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
    if windows && gnu {
        // The C++ run-time linked in: a MinGW build script then starts
        // without libstdc++-6.dll on the DLL search path, as Rust's own
        // run-time does.
        build.cpp_link_stdlib(None);
        println!("cargo:rustc-link-lib=static:-bundle=stdc++");
    }
    if let Err(error) = build.try_compile("build_probes") {
        fail(": compiling ", &UNIT, ": ", &error, "");
    }

    // The first object of the archive must be for the machine the build
    // script itself was built for, the one it runs on: a cross build's
    // `CXX`, meant for its target, makes objects for that, and the build
    // script's link would then fail on undefined names. Objects it cannot
    // tell pass.
    let library = out_dir.join(if msvc {
        "build_probes.lib"
    } else {
        "libbuild_probes.a"
    });
    if let Ok(archive) = fs::read(library) {
        let archive: &[u8] = &archive;
        // `ar`'s format, which MSVC's libraries share: after the magic,
        // members of a header of 60 bytes (the name first, the size at 48 in
        // decimal), then the data, padded to an even length. Skipped: the
        // symbol tables and the table of long names, named "/", "//",
        // "/SYM64/" or "__.SYMDEF", and the members named "#1/<length>",
        // whose name comes after the header (so every name beginning with
        // #, _ or / and a non-digit); an object named "/<offset>" has its
        // name in the long names.
        let mut at = 8;
        let mut made = 0;
        while HOST_MACHINE != 0 && archive.starts_with(b"!<arch>\n") && at + 80 <= archive.len() {
            // The header and the first 20 bytes of the data: enough for the
            // machine of an ELF, Mach-O or COFF object.
            let mut member = [0; 80];
            member.copy_from_slice(&archive[at..at + 80]);
            if member[0] != b'#'
                && member[0] != b'_'
                && (member[0] != b'/' || member[1] >= b'0' && member[1] <= b'9')
            {
                let coff = member[60] as u32 | (member[61] as u32) << 8;
                made = if member[60] == 0x7f
                    && member[61] == b'E'
                    && member[62] == b'L'
                    && member[63] == b'F'
                {
                    if member[65] == 2 {
                        (member[78] as u32) << 8 | member[79] as u32 | 2 << 16
                    } else {
                        member[78] as u32 | (member[79] as u32) << 8 | 1 << 16
                    }
                } else if member[60] == 0xcf
                    && member[61] == 0xfa
                    && member[62] == 0xed
                    && member[63] == 0xfe
                {
                    member[64] as u32
                        | (member[65] as u32) << 8
                        | (member[66] as u32) << 16
                        | (member[67] as u32) << 24
                } else if coff == 0x8664 || coff == 0x14c || coff == 0xaa64 || coff == 0x1c4 {
                    coff | 3 << 16
                } else {
                    0
                };
                break;
            }
            let mut size = 0;
            let mut digit = 48;
            while digit < 58 && member[digit] >= b'0' && member[digit] <= b'9' {
                size = size * 10 + (member[digit] - b'0') as usize;
                digit += 1;
            }
            at += 60 + size + (size & 1);
        }
        if made != 0 && made != HOST_MACHINE {
            fail(
                " runs in a build script, on the host (",
                &host,
                "), but ",
                &format_args!("{:?}", program),
                " compiles for another machine: choose the host's C++ compiler with HOST_CXX (and give the target's as CXX_<target>)",
            );
        }
    }

    // Printed once the library is built: a failed build script runs again
    // anyway, and its output, which Cargo shows whole, stays short. Each of
    // `TOOL_VARIABLES` under every name `cc`, from 1.0.73 on, may read it
    // when compiling for `target` on `host`, each name once.
    let mut text = String::new();
    text.push_str(WATCHED_LINES);
    text.push_str(if target == host {
        HOST_LINES
    } else {
        TARGET_LINES
    });
    text.push_str(PLAIN_VARIABLE_LINES);
    // Older cc replaces the dashes of the target, newer also its dots
    // (thumbv8m.main-none-eabi): each form once.
    let bytes = target.as_bytes();
    let mut dashes = false;
    let mut dots = false;
    i = 0;
    while i < bytes.len() {
        dashes = dashes || bytes[i] == b'-';
        dots = dots || bytes[i] == b'.';
        i += 1;
    }
    // Each of the names with the target as it is, with its dashes replaced
    // and with its dots replaced too.
    let mut form = 0;
    while form < 3 * TOOL_VARIABLES.len() {
        let replaced = form % 3;
        if replaced == 0 || replaced == 1 && dashes || replaced == 2 && dots {
            text.push_str("cargo:rerun-if-env-changed=");
            text.push_str(TOOL_VARIABLES[form / 3]);
            text.push_str("_");
            i = 0;
            while i < bytes.len() {
                let c = bytes[i];
                text.push_str(if replaced > 0 && c == b'-' || replaced == 2 && c == b'.' {
                    "_"
                } else {
                    &target[i..i + 1]
                });
                i += 1;
            }
            text.push_str("\n");
        }
        form += 1;
    }
    print!("{}", text);
}

/// Ends the build script with the line `build-probes` followed by the
/// parts, status 1.
fn fail(what: &str, subject: &dyn Display, between: &str, reason: &dyn Display, after: &str) -> ! {
    eprintln!(
        "build-probes{}{}{}{}{}",
        what, subject, between, reason, after
    );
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
