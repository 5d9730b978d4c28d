//! Compiles the probe library and the seven programs' routines from the C++
//! sources of this package into one static library, for the machine the
//! build script runs on (Cargo builds this crate as a build dependency, so
//! `TARGET` here is that machine).
//!
//! They are compiled as one translation unit, which includes every source
//! file: each header is read once, which makes the compile several times
//! faster than file by file. Names at file scope, in unnamed namespaces too,
//! must therefore differ between the files.
//!
//! The sources are found by the layout's conventions, not a list: every
//! `.cc` file of `probe/`, of each program folder of `probes/` and of
//! `gen/pellam/` except a program's `main.cc` and the `*_test.cc` files;
//! a `*_posix.cc` file only for POSIX systems and a `*_win32.cc` file only
//! for Windows.

use std::env;
use std::fmt::Write as _;
use std::fs;
use std::path::{Path, PathBuf};

/// The folders holding C++ sources, relative to the package root.
const SOURCE_DIRS: &[&str] = &[
    "probe",
    "probes/tarn",
    "probes/mirel",
    "probes/mirel_derive",
    "probes/ondra",
    "probes/cavo",
    "probes/lumen_core",
    "gen/pellam",
];

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let windows = env::var("CARGO_CFG_TARGET_OS").map_or(false, |os| os == "windows");

    let mut sources = Vec::new();
    for dir in SOURCE_DIRS {
        sources.extend(sources_of(&root.join(dir), windows));
        println!("cargo:rerun-if-changed={}", dir);
    }
    println!("cargo:rerun-if-changed=probes/entries.h");

    let mut unit = String::from("// Every source of the build probes, as one translation unit.\n");
    for source in &sources {
        // Forward slashes: a backslash would start an escape in the literal.
        let path = source.to_str().expect("source paths are Unicode").replace('\\', "/");
        writeln!(unit, "#include \"{}\"", path).expect("writing to a string");
    }
    let unit_path = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR")).join("build_probes.cc");
    fs::write(&unit_path, unit).unwrap_or_else(|e| panic!("writing {}: {}", unit_path.display(), e));

    let mut build = cc::Build::new();
    build.cpp(true).include(&root).file(&unit_path).warnings(false);
    // The compile is what a build waits for; the probe runs once per build.
    // So the cheapest compile whatever the profile asks: no optimisation
    // and no debug information (which older Cargo, 1.65 among them, asks for).
    build.opt_level(0).debug(false);
    // libc++ (macOS's) without the headers it includes only for older code's
    // sake: that halves its part of the parse; other libraries ignore it.
    build.define("_LIBCPP_REMOVE_TRANSITIVE_INCLUDES", None);
    if build.get_compiler().is_like_msvc() {
        build.flag("/std:c++17").flag("/EHsc").flag("/utf-8");
    } else {
        build.flag("-std=c++17");
    }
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

/// The library sources of `dir` for this target, sorted so that the build is
/// the same on every file system.
fn sources_of(dir: &Path, windows: bool) -> Vec<PathBuf> {
    let entries = fs::read_dir(dir).unwrap_or_else(|e| panic!("reading {}: {}", dir.display(), e));
    let mut sources: Vec<PathBuf> = entries
        .map(|entry| entry.unwrap_or_else(|e| panic!("reading {}: {}", dir.display(), e)).path())
        .filter(|path| {
            let name = path.file_name().and_then(|n| n.to_str()).unwrap_or("");
            name.ends_with(".cc")
                && name != "main.cc"
                && !name.ends_with("_test.cc")
                && !(windows && name.ends_with("_posix.cc"))
                && !(!windows && name.ends_with("_win32.cc"))
        })
        .collect();
    sources.sort();
    sources
}
