// How the probes start and read the compiler, seen through tarn-probe: its
// two lines for a stable compiler below 36 show that a version was read.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/probe_fixture.h"

namespace probe_test {
namespace {

namespace fs = std::filesystem;

const char kOldStable[] = "rustc 1.35.0 (3c235d560 2019-05-20)\n";
const char kBothLines[] =
    "cargo:rustc-cfg=tarn_omit_await_from_token_macro\n"
    "cargo:rustc-cfg=tarn_disable_nightly_tests\n";

class CompilerQueryTest : public ProbeTest {
 protected:
  RunResult run_tarn(const std::vector<std::string>& env) {
    return run("tarn-probe", RunOptions(env));
  }
};

/// The values recorded under `key` by a fake compiler, in order.
std::vector<std::string> recorded(const std::string& record, const std::string& key) {
  std::vector<std::string> values;
  size_t start = 0;
  while (start < record.size()) {
    size_t end = record.find('\n', start);
    if (end == std::string::npos) end = record.size();
    const std::string line = record.substr(start, end - start);
    start = end + 1;
    if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
  }
  return values;
}

TEST_F(CompilerQueryTest, AnswerIsReadWhateverTheExitStatus) {
  FakeCompiler fake{kOldStable};
  fake.exit_status = 1;
  const RunResult result = run_tarn(env_with(write_fake_compiler(dir_.path(), "rustc", fake)));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, kBothLines);
}

TEST_F(CompilerQueryTest, CompilerKilledAfterAnsweringStillAnswers) {
  FakeCompiler fake{"rustc 1.35.0\n"};
  fake.killed = true;
  const RunResult result = run_tarn(env_with(write_fake_compiler(dir_.path(), "rustc", fake)));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, kBothLines);
}

TEST_F(CompilerQueryTest, FloodedErrorStreamDoesNotStall) {
  FakeCompiler fake{kOldStable};
  fake.stderr_flood = 8 << 20;  // far beyond any pipe buffer
  const RunResult result = run_tarn(env_with(write_fake_compiler(dir_.path(), "rustc", fake)));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, kBothLines);
  EXPECT_EQ(result.err, "");
}

TEST_F(CompilerQueryTest, LongOutputIsReadWhole) {
  FakeCompiler fake{"rustc 1.35.0 "};
  fake.stdout_flood = 4 << 20;
  const RunResult result = run_tarn(env_with(write_fake_compiler(dir_.path(), "rustc", fake)));
  EXPECT_EQ(result.out, kBothLines);
}

TEST_F(CompilerQueryTest, NightlyAfterLongOutputIsSeen) {
  FakeCompiler fake{"rustc 1.35.0 "};
  fake.stdout_flood = 1000000;
  fake.tail = " nightly\n";
  const RunResult result = run_tarn(env_with(write_fake_compiler(dir_.path(), "rustc", fake)));
  EXPECT_EQ(result.out, "cargo:rustc-cfg=tarn_omit_await_from_token_macro\n");
}

TEST_F(CompilerQueryTest, BareNameIsLookedUpOnPath) {
  const fs::path tools = dir_.path() / "tools";
  fs::create_directory(tools);
  write_fake_compiler(tools, "my-rustc", FakeCompiler{kOldStable});
  std::vector<std::string> env = {
      "PATH=" + text_of(tools) + kPathListSeparator + system_search_path(), "RUSTC=my-rustc"};
  for (const std::string& entry : base_environment()) {
    if (entry.rfind("PATH=", 0) != 0) env.push_back(entry);
  }
  const RunResult result = run_tarn(env);
  EXPECT_EQ(result.out, kBothLines);
}

TEST_F(CompilerQueryTest, PathWithSpacesAndQuotesIsOneProgram) {
#ifdef _WIN32
  // A Windows file name cannot hold a double quote.
  const fs::path tools = dir_.path() / "odd 'dir' (x)";
#else
  const fs::path tools = dir_.path() / "odd 'dir' \"x\"";
#endif
  fs::create_directory(tools);
  const fs::path compiler = write_fake_compiler(tools, "rustc $(echo no)", FakeCompiler{kOldStable});
  // Named after the path up to its first space: a command line that leaves
  // the path unquoted starts this one (Windows tries each such prefix).
  write_fake_compiler(dir_.path(), "odd", FakeCompiler{"rustc 1.99.0\n"});
  const RunResult result = run_tarn(env_with(compiler));
  EXPECT_EQ(result.out, kBothLines);
  const std::optional<std::string> record = read_record(compiler);
  ASSERT_TRUE(record);
  EXPECT_EQ(recorded(*record, "arg0"), std::vector<std::string>{text_of(compiler)});
  EXPECT_EQ(recorded(*record, "arg"), std::vector<std::string>{"--version"});
}

TEST_F(CompilerQueryTest, UnstartableCompilerGivesNoAnswer) {
#ifdef _WIN32
  // Named like a program, but no program inside.
  const fs::path not_executable = dir_.path() / "plain.exe";
  write_file(not_executable, "rustc 1.35.0\n");
#else
  const fs::path not_executable = dir_.path() / "plain";
  write_file(not_executable, "#!/bin/sh\necho 'rustc 1.35.0'\n");
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
#endif
  fs::create_directory(dir_.path() / "folder");

  for (const std::string& rustc :
       {std::string(""), text_of(dir_.path() / "missing"), text_of(not_executable),
        text_of(dir_.path() / "folder"), std::string("no-such-compiler-anywhere")}) {
    SCOPED_TRACE("RUSTC=" + rustc);
    std::vector<std::string> env = base_environment();
    env.push_back("RUSTC=" + rustc);
    const RunResult result = run_tarn(env);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

#ifdef _WIN32

class CompilerStartTest : public CompilerQueryTest,
                          public testing::WithParamInterface<Output> {};

TEST_P(CompilerStartTest, CompilerGetsOneArgumentNullInputPipesAndNoOtherHandle) {
  const fs::path compiler = write_fake_compiler(dir_.path(), "rustc", FakeCompiler{kOldStable});
  RunOptions options(env_with(compiler));
  options.output = GetParam();
  options.close_stdin = GetParam() == Output::kClosed;
  // An inheritable handle of the probe that must not reach the compiler.
  options.canary = true;
  const RunResult result = run("tarn-probe", options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  if (GetParam() == Output::kCaptured) {
    EXPECT_EQ(result.out, kBothLines);
  }
  EXPECT_FALSE(result.canary_reached) << "a handle of the probe leaked into the compiler";

  const std::optional<std::string> record = read_record(compiler);
  ASSERT_TRUE(record);
  EXPECT_EQ(recorded(*record, "arg"), std::vector<std::string>{"--version"});
  // NUL is a character device; the two outputs are pipes.
  EXPECT_EQ(recorded(*record, "stdin"), std::vector<std::string>{"char"});
  EXPECT_EQ(recorded(*record, "stdout"), std::vector<std::string>{"pipe"});
  EXPECT_EQ(recorded(*record, "stderr"), std::vector<std::string>{"pipe"});
}

INSTANTIATE_TEST_SUITE_P(StandardOutput, CompilerStartTest,
                         testing::Values(Output::kCaptured, Output::kClosed),
                         [](const testing::TestParamInfo<Output>& param_info) {
                           return param_info.param == Output::kCaptured ? "captured" : "closed";
                         });

TEST_F(CompilerQueryTest, CanaryReachesAProgramThatInheritsIt) {
  // The counterpart of the check above: started directly by the runner, the
  // fake compiler holds the canary and resets it.
  const fs::path compiler = write_fake_compiler(dir_.path(), "rustc", FakeCompiler{kOldStable});
  RunOptions options(base_environment());
  options.canary = true;
  const RunResult result = run_program(compiler, options);
  EXPECT_EQ(result.out, kOldStable);
  EXPECT_TRUE(result.canary_reached);
}

#else

/// The compiler's view of its own start, as the recording compiler wrote it.
struct Recorded {
  std::vector<std::string> args;
  std::map<int, std::string> fds;
  std::vector<std::string> signals;
};

Recorded parse_record(const std::string& text) {
  Recorded recorded;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.rfind("arg=", 0) == 0) {
      recorded.args.push_back(line.substr(4));
    } else if (line.rfind("fd ", 0) == 0) {
      const size_t space = line.find(' ', 3);
      recorded.fds[std::stoi(line.substr(3, space - 3))] = line.substr(space + 1);
    } else if (line.rfind("ignored ", 0) == 0 || line.rfind("blocked ", 0) == 0) {
      recorded.signals.push_back(line);
    }
  }
  return recorded;
}

class CompilerStartTest : public CompilerQueryTest,
                          public testing::WithParamInterface<Output> {};

TEST_P(CompilerStartTest, CompilerGetsOneArgumentNullInputPipesAndCleanSignals) {
  const fs::path record = dir_.path() / "record";
  RunOptions options(env_with(RECORDING_COMPILER));
  options.env.push_back("RECORD_TO=" + record.string());
  options.env.push_back(std::string("PRINT=") + kOldStable);
  options.output = GetParam();
  // Closed standard descriptors must not let the probe's pipes take their place.
  options.close_stdin = GetParam() == Output::kClosed;
  options.block_usr1 = true;
  const RunResult result = run("tarn-probe", options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  if (GetParam() == Output::kCaptured) {
    EXPECT_EQ(result.out, kBothLines);
  }

  Recorded recorded = parse_record(read_file(record));
  EXPECT_EQ(recorded.args, std::vector<std::string>{"--version"});
  for (auto it = recorded.fds.begin(); it != recorded.fds.end();) {
    // Memcheck's own log, when the suite runs under it, is not the probe's.
    const char* valgrind_logs = getenv("PROBE_TEST_VALGRIND");
    if (valgrind_logs != nullptr && it->second.rfind(valgrind_logs, 0) == 0) {
      it = recorded.fds.erase(it);
    } else {
      ++it;
    }
  }
  ASSERT_EQ(recorded.fds.size(), 3u) << "descriptors leaked into the compiler";
  EXPECT_EQ(recorded.fds.at(0), "/dev/null");
  EXPECT_EQ(recorded.fds.at(1).rfind("pipe:", 0), 0u) << recorded.fds.at(1);
  EXPECT_EQ(recorded.fds.at(2).rfind("pipe:", 0), 0u) << recorded.fds.at(2);
  EXPECT_NE(recorded.fds.at(1), recorded.fds.at(2));
  EXPECT_EQ(recorded.signals, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(StandardOutput, CompilerStartTest,
                         testing::Values(Output::kCaptured, Output::kClosed),
                         [](const testing::TestParamInfo<Output>& param_info) {
                           return param_info.param == Output::kCaptured ? "captured" : "closed";
                         });

#endif

}  // namespace
}  // namespace probe_test
