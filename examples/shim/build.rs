//! A build script that runs an installed program instead of compiling it:
//! for a package that prefers the standalone programs (built with CMake and
//! installed) to the build-probes crate. Copy it as the package's `build.rs`
//! and set `PROGRAM`. It runs the program with Cargo's environment, working
//! directory and standard streams, and ends with its status, so every
//! `cargo:` line Cargo reads is the program's own. The shim itself prints
//! nothing, which leaves the rerun rule to the program: `pellam-gen`'s, on
//! its registry folder, makes Cargo run the shim again when an extension
//! folder is added, renamed or removed.

use std::path::PathBuf;
use std::process::{exit, Command};

const PROGRAM: &str = "tarn-probe";

fn main() {
    // PROBE_BIN_DIR is read when Cargo compiles this file, so a new value makes
    // Cargo compile and run the shim again without a rerun line of its own.
    // Unset or empty, the program is looked up on PATH.
    let program = match option_env!("PROBE_BIN_DIR") {
        Some(dir) if !dir.is_empty() => PathBuf::from(dir).join(PROGRAM),
        _ => PathBuf::from(PROGRAM),
    };
    match Command::new(&program).status() {
        Ok(status) => match status.code() {
            Some(code) => exit(code),
            None => {
                eprintln!(
                    "build.rs: {} ended without a status: {}",
                    program.display(),
                    status
                );
                exit(101);
            }
        },
        Err(error) => {
            eprintln!("build.rs: cannot run {}: {}", program.display(), error);
            exit(101);
        }
    }
}
