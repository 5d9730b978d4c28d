/*
 * Runs tarn-probe with a compiler that answers with a chosen version text, and compares exit
 * status and both output streams exactly. Table rows share one parameterized test; a separate one
 * gives no compiler and still expects success.
 */
#include <gtest/gtest.h>

#include "tests/probe_fixture.h"

namespace probe_test {
namespace {

struct TarnCase {
  // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string version_text;
  std::string expected;
};

void PrintTo(const TarnCase& c, std::ostream* os) { *os << c.name; }

// ProbeTest already brings testing::Test; TestWithParam would add a second copy.
class TarnProbeTest : public ProbeTest, public testing::WithParamInterface<TarnCase> {};

TEST_P(TarnProbeTest, WritesItsLines) {
  const RunResult result = run("tarn-probe", RunOptions(env_with(compiler(GetParam().version_text))));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, GetParam().expected);
  EXPECT_EQ(result.err, "");
}

const char kOmit[] = "cargo:rustc-cfg=tarn_omit_await_from_token_macro\n";
const char kStable[] = "cargo:rustc-cfg=tarn_disable_nightly_tests\n";

// Minor 35 gets the omit line and 36 does not; 4294967295, the largest 32-bit value, must not wrap
// below that boundary. Unreadable text yields neither line.
INSTANTIATE_TEST_SUITE_P(
    Table, TarnProbeTest,
    testing::Values(
        TarnCase{"old_stable", "rustc 1.35.0 (3c235d560 2019-05-20)\n", std::string(kOmit) + kStable},
        TarnCase{"old_nightly", "rustc 1.35.0-nightly (aa99abeb2 2019-04-11)\n", kOmit},
        TarnCase{"new_stable", "rustc 1.36.0 (a53f9df32 2019-07-03)\n", kStable},
        TarnCase{"new_nightly", "rustc 1.97.0-nightly (0a1b2c3d4 2026-04-30)\n", ""},
        TarnCase{"minor_zero", "rustc 1.0.0\n", std::string(kOmit) + kStable},
        TarnCase{"largest_minor", "rustc 1.4294967295.0\n", kStable},
        TarnCase{"unreadable_version", "rustc 1.35-nightly\n", ""},
        TarnCase{"empty_answer", "", ""}),
    [](const testing::TestParamInfo<TarnCase>& param_info) { return param_info.param.name; });

TEST_F(ProbeTest, TarnWithoutRustcWritesNothing) {
  const RunResult result = run("tarn-probe", RunOptions(env_with({})));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace probe_test
