#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace probe_test {

/// mirel-probe's thirteen flags, in the order it writes them, for a compiler
/// of minor 34 or more building for an x86_64 triple: the list the tests of
/// mirel's own cases take its flags and lines from. The row of mirel-probe in
/// tests/programs_catalogue.txt holds the same lines.
inline const std::vector<std::string> kMirelFlags = {
    "ops_bound",     "core_reverse",  "de_boxed_c_str",     "de_boxed_path", "de_rc_dst",
    "core_duration", "integer128",    "range_inclusive",    "num_nonzero",   "core_try_from",
    "num_nonzero_signed",             "std_atomic64",       "std_atomic"};

/// kMirelFlags but the `left_out` ones, in the same order.
inline std::vector<std::string> mirel_flags_without(
    std::initializer_list<std::string_view> left_out) {
  std::vector<std::string> flags;
  for (const std::string& flag : kMirelFlags) {
    if (std::find(left_out.begin(), left_out.end(), flag) == left_out.end()) flags.push_back(flag);
  }
  return flags;
}

/// The "cargo:rustc-cfg=" line of each of `flags`, in order.
inline std::string cfg_lines(const std::vector<std::string>& flags) {
  std::string lines;
  for (const std::string& flag : flags) lines += "cargo:rustc-cfg=" + flag + "\n";
  return lines;
}

}  // namespace probe_test
