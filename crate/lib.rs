//! The build probes of seven packages, compiled from C++ into this crate and
//! run inside the package's own build script. A package's `build.rs` is one
//! call:
//!
//! ```no_run
//! fn main() {
//!     build_probes::tarn_probe()
//! }
//! ```
//!
//! Each call runs the program in the build script's process: it reads the
//! environment Cargo hands the build script (`RUSTC`, `TARGET`, `OUT_DIR`)
//! and its working directory (the package root), writes its `cargo:` lines
//! to standard output and its diagnostic, if any, to standard error, and
//! ends the process with the program's status: 0, or 101 for a failed build.
//! The build script must print nothing of its own, so that the program's
//! lines, its rerun rule included, are all that Cargo reads.
//!
//! Diagnostics name the program (`pellam-gen: error: ...`), not the build
//! script.

#![deny(missing_docs)]

use std::os::raw::{c_char, c_int};
use std::ptr;

type Main = unsafe extern "C" fn(argv: *const *const c_char) -> c_int;

extern "C" {
    fn tarn_probe_main(argv: *const *const c_char) -> c_int;
    fn mirel_probe_main(argv: *const *const c_char) -> c_int;
    fn mirel_derive_probe_main(argv: *const *const c_char) -> c_int;
    fn ondra_probe_main(argv: *const *const c_char) -> c_int;
    fn cavo_probe_main(argv: *const *const c_char) -> c_int;
    fn lumen_core_probe_main(argv: *const *const c_char) -> c_int;
    fn pellam_gen_main(argv: *const *const c_char) -> c_int;
}

fn run(main: Main) -> ! {
    // No argument vector: the program is named by its deliverable name. The
    // routine throws nothing; its status ends the build script.
    let status = unsafe { main(ptr::null()) };
    std::process::exit(status)
}

/// Runs `tarn-probe`: flags from the compiler's minor version and channel.
pub fn tarn_probe() -> ! {
    run(tarn_probe_main)
}

/// Runs `mirel-probe`: flags from the compiler's minor version and `TARGET`.
pub fn mirel_probe() -> ! {
    run(mirel_probe_main)
}

/// Runs `mirel-derive-probe`: a flag from the compiler's minor version.
pub fn mirel_derive_probe() -> ! {
    run(mirel_derive_probe_main)
}

/// Runs `ondra-probe`: its rerun rule, then a flag from the compiler's minor
/// version.
pub fn ondra_probe() -> ! {
    run(ondra_probe_main)
}

/// Runs `cavo-probe`: a flag from `TARGET`, and its rerun rule.
pub fn cavo_probe() -> ! {
    run(cavo_probe_main)
}

/// Runs `lumen-core-probe`: its rerun rule only.
pub fn lumen_core_probe() -> ! {
    run(lumen_core_probe_main)
}

/// Runs `pellam-gen`: writes `webgl_exts.rs` into `OUT_DIR`, listing the
/// package's `api_webgl/extensions` registry.
pub fn pellam_gen() -> ! {
    run(pellam_gen_main)
}
