#pragma once

#include <string_view>

#include "probe/compiler_version.h"

namespace probe_test {

/// The reference reading of the whole standard output of `rustc --version`,
/// against which the tests and the fuzz target hold the library's streaming
/// reader: nothing unless the text is valid UTF-8, its first dot-separated
/// piece is exactly "rustc 1" and its second is an unsigned 32-bit decimal
/// number (one optional leading '+', digits only); nightly when "nightly"
/// occurs anywhere in it.
probe::MaybeCompilerVersion parse_compiler_version(std::string_view output);

}  // namespace probe_test
