//! The build probe of this package, compiled from source by the build-probes
//! crate and run in this process. It prints nothing of its own.

fn main() {
    build_probes::pellam_gen()
}
