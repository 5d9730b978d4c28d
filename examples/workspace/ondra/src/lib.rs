//! Which of the flags its build probe may set reached this compilation.

/// The flags set for this compilation, in the order the build probe
/// writes them.
pub const FLAGS: &[&str] = &[
    #[cfg(ondra_stdarchx86)]
    "ondra_stdarchx86",
];
