#![doc = include_str!("README.md")]
#![deny(missing_docs)]
// The examples are whole build scripts, whose `fn main` is the point.
#![allow(clippy::needless_doctest_main)]

use std::os::raw::{c_char, c_int};
use std::ptr;

/// The name under which the C++ objects of this version export `$name`:
/// the build script has them carry the version, so that two versions of
/// the crate linked into one build script keep their own code.
macro_rules! versioned {
    ($name:literal) => {
        concat!(
            "build_probes_v",
            env!("CARGO_PKG_VERSION_MAJOR"),
            "_",
            env!("CARGO_PKG_VERSION_MINOR"),
            "_",
            env!("CARGO_PKG_VERSION_PATCH"),
            "_",
            $name
        )
    };
}

type Main = unsafe extern "C" fn(argv: *const *const c_char) -> c_int;

extern "C" {
    #[link_name = versioned!("tarn_probe_main")]
    fn tarn_probe_main(argv: *const *const c_char) -> c_int;
    #[link_name = versioned!("mirel_probe_main")]
    fn mirel_probe_main(argv: *const *const c_char) -> c_int;
    #[link_name = versioned!("mirel_derive_probe_main")]
    fn mirel_derive_probe_main(argv: *const *const c_char) -> c_int;
    #[link_name = versioned!("ondra_probe_main")]
    fn ondra_probe_main(argv: *const *const c_char) -> c_int;
    #[link_name = versioned!("cavo_probe_main")]
    fn cavo_probe_main(argv: *const *const c_char) -> c_int;
    #[link_name = versioned!("lumen_core_probe_main")]
    fn lumen_core_probe_main(argv: *const *const c_char) -> c_int;
    #[link_name = versioned!("pellam_gen_main")]
    fn pellam_gen_main(argv: *const *const c_char) -> c_int;
}

fn run(main: Main) -> ! {
    // No argument vector: the program is named by its deliverable name. The
    // routine throws nothing; its status ends the build script, after the
    // Rust run-time has flushed what the build script printed before.
    let status = unsafe { main(ptr::null()) };
    std::process::exit(status)
}

/// Runs `tarn-probe`: flags from the compiler's minor version and channel.
///
/// | flag | set when |
/// |---|---|
/// | `tarn_omit_await_from_token_macro` | the compiler's minor version is below 36 |
/// | `tarn_disable_nightly_tests` | the compiler's version text does not contain `nightly` |
///
/// Neither flag is set when the compiler's version cannot be read (`RUSTC`
/// not set, not startable, an answer that is not `rustc 1.<minor>.…`). It
/// prints no rerun rule, so Cargo runs the build script again on any change
/// in the package. It fails (status 101) only when standard output refuses
/// a write.
///
/// ```toml
/// [lints.rust]
/// unexpected_cfgs = { level = "warn", check-cfg = [
///     'cfg(tarn_omit_await_from_token_macro)',
///     'cfg(tarn_disable_nightly_tests)',
/// ] }
/// ```
///
/// ```no_run
/// // build.rs
/// fn main() {
///     build_probes::tarn_probe()
/// }
/// ```
pub fn tarn_probe() -> ! {
    run(tarn_probe_main)
}

/// Runs `mirel-probe`: up to thirteen flags from the compiler's minor
/// version and the target triple (`TARGET`).
///
/// | flag | set when the minor version is |
/// |---|---|
/// | `ops_bound` | 26 or more |
/// | `collections_bound` | 17 to 25 |
/// | `core_reverse` | 19 or more |
/// | `de_boxed_c_str`, `de_boxed_path` | 20 or more |
/// | `de_rc_dst` | 21 or more |
/// | `core_duration` | 25 or more |
/// | `integer128` | 26 or more, unless the target is `asmjs-unknown-emscripten` or `wasm32-unknown-emscripten` |
/// | `range_inclusive` | 27 or more |
/// | `num_nonzero` | 28 or more |
/// | `core_try_from`, `num_nonzero_signed` | 34 or more |
/// | `std_atomic64` | 34 or more, and the target begins with `x86_64`, `i686`, `aarch64`, `powerpc64`, `sparc64` or `mips64el` |
/// | `std_atomic` | 34 or more, and the target begins with one of those or is one of the two emscripten targets |
///
/// No flag is set when the compiler's version cannot be read; `TARGET` is
/// then not read either. With a version, a missing or non-Unicode `TARGET`
/// fails the build (status 101, `mirel-probe: error: reading TARGET: …`).
/// No rerun rule: Cargo runs the build script again on any change in the
/// package.
///
/// ```toml
/// [lints.rust]
/// unexpected_cfgs = { level = "warn", check-cfg = [
///     'cfg(ops_bound)',
///     'cfg(collections_bound)',
///     'cfg(core_reverse)',
///     'cfg(de_boxed_c_str)',
///     'cfg(de_boxed_path)',
///     'cfg(de_rc_dst)',
///     'cfg(core_duration)',
///     'cfg(integer128)',
///     'cfg(range_inclusive)',
///     'cfg(num_nonzero)',
///     'cfg(core_try_from)',
///     'cfg(num_nonzero_signed)',
///     'cfg(std_atomic64)',
///     'cfg(std_atomic)',
/// ] }
/// ```
///
/// ```no_run
/// // build.rs
/// fn main() {
///     build_probes::mirel_probe()
/// }
/// ```
pub fn mirel_probe() -> ! {
    run(mirel_probe_main)
}

/// Runs `mirel-derive-probe`: `underscore_consts` when the compiler's minor
/// version is 37 or more, nightly or not.
///
/// No flag when the compiler's version cannot be read. No rerun rule: Cargo
/// runs the build script again on any change in the package. It fails only
/// when standard output refuses a write.
///
/// ```toml
/// [lints.rust]
/// unexpected_cfgs = { level = "warn", check-cfg = [
///     'cfg(underscore_consts)',
/// ] }
/// ```
///
/// ```no_run
/// // build.rs
/// fn main() {
///     build_probes::mirel_derive_probe()
/// }
/// ```
pub fn mirel_derive_probe() -> ! {
    run(mirel_derive_probe_main)
}

/// Runs `ondra-probe`: first the rerun rule `cargo:rerun-if-changed=build.rs`,
/// whatever happens next, then `ondra_stdarchx86` when the compiler's minor
/// version is 27 or more, for every target.
///
/// Cargo then runs the build script again only when `build.rs` at the
/// package root changes, so the build script must be that file. No flag
/// when the compiler's version cannot be read. It fails only when standard
/// output refuses a write.
///
/// ```toml
/// [lints.rust]
/// unexpected_cfgs = { level = "warn", check-cfg = [
///     'cfg(ondra_stdarchx86)',
/// ] }
/// ```
///
/// ```no_run
/// // build.rs
/// fn main() {
///     build_probes::ondra_probe()
/// }
/// ```
pub fn ondra_probe() -> ! {
    run(ondra_probe_main)
}

/// Runs `cavo-probe`: `atomic_cas` unless the target triple (`TARGET`)
/// begins with `thumbv6`, then the rerun rule
/// `cargo:rerun-if-changed=build.rs`. It never asks the compiler.
///
/// Cargo then runs the build script again only when `build.rs` at the
/// package root changes, so the build script must be that file. A missing
/// or non-Unicode `TARGET` fails the build (status 101) before any line.
///
/// ```toml
/// [lints.rust]
/// unexpected_cfgs = { level = "warn", check-cfg = [
///     'cfg(atomic_cas)',
/// ] }
/// ```
///
/// ```no_run
/// // build.rs
/// fn main() {
///     build_probes::cavo_probe()
/// }
/// ```
pub fn cavo_probe() -> ! {
    run(cavo_probe_main)
}

/// Runs `lumen-core-probe`: only the rerun rule
/// `cargo:rerun-if-changed=build.rs`, in any environment. It sets no flag,
/// so the package needs no `check-cfg` entry.
///
/// Cargo then runs the build script again only when `build.rs` at the
/// package root changes, so the build script must be that file. It fails
/// only when standard output refuses a write.
///
/// ```no_run
/// // build.rs
/// fn main() {
///     build_probes::lumen_core_probe()
/// }
/// ```
pub fn lumen_core_probe() -> ! {
    run(lumen_core_probe_main)
}

/// Runs `pellam-gen`: writes the manifest `webgl_exts.rs` into `OUT_DIR`,
/// one element per extension of the package's `api_webgl/extensions`
/// registry, and prints the rerun rule
/// `cargo:rerun-if-changed=api_webgl/extensions` first.
///
/// An extension is a folder of the registry holding a file
/// `extension.xml`, listed in the order the file system lists them; the
/// folder `template` and plain files are left out. The rerun rule makes
/// Cargo run the build script again when anything below the registry
/// changes, a folder added, renamed or removed included; the compiler
/// follows each `extension.xml`'s content by itself, as it embeds it.
///
/// It sets no flag. It fails (status 101, `pellam-gen: error: …`) when
/// `OUT_DIR` is missing, empty or not Unicode, the manifest cannot be
/// written, the registry cannot be listed, or a name in it is not Unicode.
///
/// The manifest is an array expression of `&*include_bytes!("…")`
/// elements, each a `&'static [u8; N]` of its own length `N`, so it needs a
/// type to take: `&[&[u8]]`.
///
/// ```ignore
/// // src/lib.rs: needs the manifest in OUT_DIR
/// pub static EXTENSIONS: &[&[u8]] = include!(concat!(env!("OUT_DIR"), "/webgl_exts.rs"));
/// ```
///
/// A manifest of two extensions is an expression of this shape:
///
/// ```
/// pub static EXTENSIONS: &[&[u8]] = &[
///     &*b"<extension>A</extension>\n",
///     &*b"<extension>Longer</extension>\n",
/// ];
/// assert_eq!(EXTENSIONS.len(), 2);
/// ```
///
/// ```no_run
/// // build.rs
/// fn main() {
///     build_probes::pellam_gen()
/// }
/// ```
pub fn pellam_gen() -> ! {
    run(pellam_gen_main)
}
