//! Which of the flags its build probe may set reached this compilation.

/// The flags set for this compilation, in the order the build probe
/// writes them.
pub const FLAGS: &[&str] = &[
    #[cfg(tarn_omit_await_from_token_macro)]
    "tarn_omit_await_from_token_macro",
    #[cfg(tarn_disable_nightly_tests)]
    "tarn_disable_nightly_tests",
];
