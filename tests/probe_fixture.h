#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mirel_flags.h"
#include "tests/program_runner.h"

namespace probe_test {

/// The rerun line of ondra, cavo and lumen-core.
inline constexpr char kRerun[] = "cargo:rerun-if-changed=build.rs\n";

/// mirel-probe's thirteen lines for a compiler of minor 34 or more building
/// for an x86_64 triple.
inline const std::string kMirelAllLines = cfg_lines(kMirelFlags);

/// A fresh folder per test and helpers to run a built program in it with a
/// fake compiler.
class ProbeTest : public testing::Test {
 protected:
  /// The base environment and, when `compiler` is not empty, RUSTC naming it.
  std::vector<std::string> env_with(const std::filesystem::path& compiler) const {
    std::vector<std::string> env = base_environment();
    if (!compiler.empty()) env.push_back("RUSTC=" + text_of(compiler));
    return env;
  }

  /// A fake compiler that prints `version_text` and exits with status 0.
  std::filesystem::path compiler(const std::string& version_text) {
    return write_fake_compiler(dir_.path(), "rustc", FakeCompiler{version_text});
  }

  /// Runs the program named `name` from the build's bin folder in the test's folder.
  RunResult run(const std::string& name, RunOptions options) {
    if (options.cwd.empty()) options.cwd = dir_.path();
    return run_process(bin_dir() / program_file_name(name), options);
  }

  TempDir dir_;
};

}  // namespace probe_test
