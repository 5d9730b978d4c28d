//! The build probe of this package sets no flag; it only states its rerun
//! rule, so the list of flags that reached this compilation stays empty.

/// The flags set for this compilation: none for this package.
pub const FLAGS: &[&str] = &[];
