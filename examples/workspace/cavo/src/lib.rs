//! Which of the flags its build probe may set reached this compilation.

/// The flags set for this compilation, in the order the build probe
/// writes them.
pub const FLAGS: &[&str] = &[
    #[cfg(atomic_cas)]
    "atomic_cas",
];
