#pragma once

#include <string_view>

namespace probe {

/// Writes `line` (a whole "cargo:key=value" directive, without its line
/// feed) and one line feed to standard output in a single write, so each line
/// leaves complete and in call order. A failed write stops the program
/// through fail_build.
void emit_directive(std::string_view line);

}  // namespace probe
