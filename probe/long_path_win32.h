#pragma once

// How the library's Windows files hand a path to the system without its
// limit of MAX_PATH (260) characters; not part of the library's interface.

#include "probe/native_text.h"

namespace probe {

/// `path` in the extended-length form, which the system takes up to some
/// 32,767 characters: "\\?\" before an absolute path with a drive letter,
/// "\\?\UNC\" in place of the two leading separators of a network path,
/// with every run of separators, '/' included, written as one '\', the only
/// separator that form knows. Answers `path` unchanged when the form cannot
/// say the same: a relative path, a path rooted on the current drive, one
/// with a "." or ".." part (which only the ordinary form resolves), and one
/// already in a device or extended form.
NativeString extended_length_path(const NativeString& path);

}  // namespace probe
