// Every program behaves the same when its standard output is missing or
// cannot be written: no signal, status 0 without an output at all (on
// Windows: no handle, or the invalid handle value), status 101 with one
// diagnostic line when writes fail, also to an output opened read-only.

#include <gtest/gtest.h>

#include <string>

#include "tests/probe_fixture.h"

namespace probe_test {
namespace {

/// A program, an environment under which it writes at least one line, and
/// those lines.
struct Writer {
  const char* program;
  std::vector<std::string> extra_env;
  std::string lines;
};

void PrintTo(const Writer& w, std::ostream* os) { *os << w.program; }

class OutputFailureTest : public ProbeTest, public testing::WithParamInterface<Writer> {
 protected:
  RunResult run_with(Output output) {
    std::vector<std::string> env = env_with(compiler("rustc 1.40.0 (73528e339 2019-12-16)\n"));
    env.insert(env.end(), GetParam().extra_env.begin(), GetParam().extra_env.end());
    RunOptions options(env);
    options.output = output;
    return run(GetParam().program, options);
  }
  std::string diagnostic(const std::string& reason) const {
    return std::string(GetParam().program) + ": error: writing to standard output: " + reason + "\n";
  }
};

TEST_P(OutputFailureTest, WritesLinesWhenOutputWorks) {
  const RunResult result = run_with(Output::kCaptured);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, GetParam().lines);
  EXPECT_EQ(result.err, "");
}

TEST_P(OutputFailureTest, ClosedOutputLosesLinesButSucceeds) {
  const RunResult result = run_with(Output::kClosed);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
}

#ifdef _WIN32
TEST_P(OutputFailureTest, InvalidOutputHandleLosesLinesButSucceeds) {
  const RunResult result = run_with(Output::kInvalidHandle);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
}
#endif

TEST_P(OutputFailureTest, PipeWithoutReaderFailsWithDiagnostic) {
  const RunResult result = run_with(Output::kNoReader);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_EQ(result.err, diagnostic(os_error("Broken pipe", 232 /* ERROR_NO_DATA */)));
}

TEST_P(OutputFailureTest, FullDeviceFailsWithDiagnostic) {
  if (!full_device_available()) GTEST_SKIP() << "this system has no device that is always full";
  const RunResult result = run_with(Output::kFull);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_EQ(result.err, diagnostic(os_error("No space left on device", 112 /* ERROR_DISK_FULL */)));
}

// Closed standard descriptors are taken by the null device at start, so a
// descriptor (handle) that is there but refuses writes is an output that
// fails, not a missing one.
TEST_P(OutputFailureTest, ReadOnlyOutputFailsWithDiagnostic) {
  const RunResult result = run_with(Output::kReadOnly);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_EQ(result.err, diagnostic(os_error("Bad file descriptor", 5 /* ERROR_ACCESS_DENIED */)));
}

const char kX86[] = "TARGET=x86_64-unknown-linux-gnu";
// Each program's lines for the compiler above.
const char kTarn[] = "cargo:rustc-cfg=tarn_disable_nightly_tests\n";
const char kMirelDerive[] = "cargo:rustc-cfg=underscore_consts\n";
const char kOndra[] = "cargo:rerun-if-changed=build.rs\ncargo:rustc-cfg=ondra_stdarchx86\n";
const char kCavo[] = "cargo:rustc-cfg=atomic_cas\ncargo:rerun-if-changed=build.rs\n";

INSTANTIATE_TEST_SUITE_P(Programs, OutputFailureTest,
                         testing::Values(Writer{"tarn-probe", {}, kTarn},
                                         Writer{"mirel-probe", {kX86}, kMirelAllLines},
                                         Writer{"mirel-derive-probe", {}, kMirelDerive},
                                         Writer{"ondra-probe", {}, kOndra},
                                         Writer{"cavo-probe", {kX86}, kCavo},
                                         Writer{"lumen-core-probe", {}, kRerun}),
                         [](const testing::TestParamInfo<Writer>& param_info) {
                           std::string name = param_info.param.program;
                           for (char& c : name) if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace probe_test
