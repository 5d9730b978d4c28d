//! Which of the flags its build probe may set reached this compilation.

/// The flags set for this compilation, in the order the build probe
/// writes them.
pub const FLAGS: &[&str] = &[
    #[cfg(ops_bound)]
    "ops_bound",
    #[cfg(collections_bound)]
    "collections_bound",
    #[cfg(core_reverse)]
    "core_reverse",
    #[cfg(de_boxed_c_str)]
    "de_boxed_c_str",
    #[cfg(de_boxed_path)]
    "de_boxed_path",
    #[cfg(de_rc_dst)]
    "de_rc_dst",
    #[cfg(core_duration)]
    "core_duration",
    #[cfg(integer128)]
    "integer128",
    #[cfg(range_inclusive)]
    "range_inclusive",
    #[cfg(num_nonzero)]
    "num_nonzero",
    #[cfg(core_try_from)]
    "core_try_from",
    #[cfg(num_nonzero_signed)]
    "num_nonzero_signed",
    #[cfg(std_atomic64)]
    "std_atomic64",
    #[cfg(std_atomic)]
    "std_atomic",
];
