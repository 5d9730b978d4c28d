#pragma once

// Where the library looks for a program named without a folder on Windows;
// not part of the library's interface.

#include "probe/native_text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// The places a bare program name is looked for, in order.
struct ProgramSearch {
  NativeString own_folder;                   ///< The running program's folder.
  NativeString system_folders[3];  ///< System32, System, the Windows folder; empty ones name none.
  NativeString path;                         ///< PATH: folders separated by ';'.
};

/// This process's places: its executable's folder, the system's folders and
/// the value of PATH (empty when PATH is not set).
ProgramSearch this_process_search();

/// Puts into `*found` the path of the first file (not folder) named `name`,
/// a bare program name (no folder, no drive), with ".exe" added when it has
/// no extension: in `search`'s own folder, its system folders, then each
/// folder of its PATH in order. An empty folder of PATH names none: the
/// working directory, which is the package being built, counts only when
/// PATH names it. False when there is no such file.
[[nodiscard]] bool find_program(const NativeString& name, const ProgramSearch& search,
                                NativeString* found);

PROBE_NAMESPACE_END
}  // namespace probe
