#pragma once

// How the library's Windows files hand a path to the system without its
// limit of MAX_PATH (260) characters; not part of the library's interface.

#include "probe/native_text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// `path` as the system reads it (GetFullPathNameW: made absolute, every
/// separator '\', "." and ".." resolved, trailing dots and spaces dropped
/// from the last part, a device name such as NUL made a device path), then
/// in the extended-length form, which the system takes up to some 32,767
/// characters: "\\?\" before a path with a drive letter, "\\?\UNC\" in
/// place of the two leading separators of a network path. So only the
/// length limit goes, never a meaning. Answers a device path as the system
/// reads it, and `path` unchanged when it is empty, already in a device or
/// extended form, or cannot be read.
NativeString extended_length_path(const NativeString& path);

PROBE_NAMESPACE_END
}  // namespace probe
