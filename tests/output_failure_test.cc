// Every program behaves the same when its standard output is missing or
// cannot be written: no signal, status 0 without an output at all (on
// Windows: no handle, or the invalid handle value), status 101 with one
// diagnostic line when writes fail, also to an output opened read-only or
// to a file that reaches its size limit within a line.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "tests/catalogue.h"
#include "tests/probe_fixture.h"

namespace probe_test {
namespace {

/// How standard output is connected and what the program makes of it.
struct OutputCase {
  /// Why writes fail, as the system says it (POSIX text, Windows error
  /// code); null when the program succeeds.
  const char* posix_reason = nullptr;
  unsigned long windows_code = 0;
  Output output;
};

void PrintTo(const OutputCase& c, std::ostream* os) { PrintTo(c.output, os); }

using Param = std::tuple<CataloguedProgram, OutputCase>;

class OutputFailureTest : public ProbeTest, public testing::WithParamInterface<Param> {};

TEST_P(OutputFailureTest, EndsAsTheOutputAllows) {
  const auto& [writer, output] = GetParam();
  if (output.output == Output::kFull && !full_device_available()) {
    GTEST_SKIP() << "this system has no device that is always full";
  }
  // Each program as the catalogue makes it write lines.
  std::vector<std::string> env = env_with(
      (writer.reads & kReadsCompiler) != 0 ? compiler(writer.version_text()) : std::filesystem::path());
  const std::vector<std::string> inputs = catalogue_inputs(writer, dir_.path());
  env.insert(env.end(), inputs.begin(), inputs.end());
  RunOptions options(env);
  options.output = output.output;
#ifndef _WIN32
  // The file may grow to within the last line; a write cut short there is
  // no whole write.
  const std::string fits = writer.lines.substr(0, writer.lines.size() - 1);
  if (output.output == Output::kFile) {
    options.file_size_limit = kFileOutputStart + static_cast<long>(fits.size());
  }
#endif
  const RunResult result = run(writer.program, options);

  EXPECT_EQ(result.signal, 0);
  if (output.posix_reason == nullptr) {
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_EQ(result.exit_status, 101);
    EXPECT_EQ(result.err, std::string(writer.program) + ": error: writing to standard output: " +
                              os_error(output.posix_reason, output.windows_code) + "\n");
  }
  if (output.output == Output::kCaptured) {
    EXPECT_EQ(result.out, writer.lines);
  }
#ifndef _WIN32
  if (output.output == Output::kFile) {
    EXPECT_EQ(result.out, fits);
  }
#endif
}

// Closed standard descriptors are taken at start (by the null device), so a
// descriptor (handle) that is there but refuses writes is an output that
// fails, not a missing one.
const OutputCase kOutputs[] = {
    {nullptr, 0, Output::kCaptured},
    {nullptr, 0, Output::kClosed},
#ifdef _WIN32
    {nullptr, 0, Output::kInvalidHandle},
#endif
    {"Broken pipe", 232 /* ERROR_NO_DATA */, Output::kNoReader},
    {"No space left on device", 112 /* ERROR_DISK_FULL */, Output::kFull},
    {"Bad file descriptor", 5 /* ERROR_ACCESS_DENIED */, Output::kReadOnly},
#ifndef _WIN32
    {"File too large", 0, Output::kFile},
#endif
};

INSTANTIATE_TEST_SUITE_P(ProgramsAndOutputs, OutputFailureTest,
                         testing::Combine(testing::ValuesIn(catalogue()), testing::ValuesIn(kOutputs)),
                         [](const testing::TestParamInfo<Param>& param_info) {
                           return std::get<0>(param_info.param).test_name() + "_" +
                                  testing::PrintToString(std::get<1>(param_info.param));
                         });

}  // namespace
}  // namespace probe_test
