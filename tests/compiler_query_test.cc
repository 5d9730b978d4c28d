// How the probes start and read the compiler, seen through tarn-probe: its
// two lines for a stable compiler below 36 show that a version was read.

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <string>
#include <thread>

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

  /// The base environment with PATH starting at `folder` and RUSTC=`rustc`.
  std::vector<std::string> env_searching(const fs::path& folder, const std::string& rustc) const {
    std::vector<std::string> env = {
        "PATH=" + text_of(folder) + kPathListSeparator + system_search_path(), "RUSTC=" + rustc};
    for (const std::string& entry : base_environment()) {
      if (entry.rfind("PATH=", 0) != 0) env.push_back(entry);
    }
    return env;
  }
};

/// A fake compiler printing `out` on standard output, as `change` alters it.
template <typename Change>
FakeCompiler fake(const char* out, Change change) {
  FakeCompiler compiler{out};
  change(compiler);
  return compiler;
}

/// A compiler's behaviour and what tarn-probe makes of it.
struct AnswerCase {
  const char* name;
  FakeCompiler fake;
  std::string out;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class CompilerAnswerTest : public CompilerQueryTest,
                           public testing::WithParamInterface<AnswerCase> {};

TEST_P(CompilerAnswerTest, IsReadWholeWithoutStalling) {
  const fs::path compiler = write_fake_compiler(dir_.path(), "rustc", GetParam().fake);
  const RunResult result = run_tarn(env_with(compiler));
  // Without a record the compiler never ran, and no output is no surprise;
  // or the probe returned before its compiler ended.
  ASSERT_TRUE(read_record(compiler).has_value())
      << "the compiler never started, or was not waited for";
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, GetParam().out);
  EXPECT_EQ(result.err, "");
}

// Floods go far beyond any pipe buffer: a drain that reads one stream to
// its end before the other stalls on one of them.
INSTANTIATE_TEST_SUITE_P(
    Table, CompilerAnswerTest,
    testing::Values(
        AnswerCase{"failing_exit_status", fake(kOldStable, [](FakeCompiler& f) { f.exit_status = 1; }),
                   kBothLines},
        AnswerCase{"killed_after_answering",
                   fake("rustc 1.35.0\n", [](FakeCompiler& f) { f.killed = true; }), kBothLines},
        AnswerCase{"error_stream_flood",
                   fake(kOldStable, [](FakeCompiler& f) { f.stderr_flood = 8 << 20; }), kBothLines},
        // Read first or read along, the error stream is no part of the answer.
        AnswerCase{"error_line_before_answer",
                   fake(kOldStable,
                        [](FakeCompiler& f) { f.stderr_bytes = "warning: nightly toolchain\n"; }),
                   kBothLines},
        // The probe sees both streams end while the compiler still runs.
        AnswerCase{"streams_closed_before_exit", fake(kOldStable,
                                                      [](FakeCompiler& f) {
                                                        f.closes_streams_early = true;
                                                        f.pause_ms = 300;
                                                      }),
                   kBothLines},
        AnswerCase{"long_output",
                   fake("rustc 1.35.0 ", [](FakeCompiler& f) { f.stdout_flood = 4 << 20; }),
                   kBothLines},
        AnswerCase{"both_streams_flooded", fake("rustc 1.35.0 ",
                                                [](FakeCompiler& f) {
                                                  f.stderr_flood = 8 << 20;
                                                  f.stdout_flood = 4 << 20;
                                                }),
                   kBothLines},
        AnswerCase{"nightly_after_long_output", fake("rustc 1.35.0 ",
                                                     [](FakeCompiler& f) {
                                                       f.stdout_flood = 1000000;
                                                       f.tail = " nightly\n";
                                                     }),
                   "cargo:rustc-cfg=tarn_omit_await_from_token_macro\n"}),
    testing::PrintToStringParamName());

TEST_F(CompilerQueryTest, BareNameIsLookedUpOnPathNotInTheWorkingDirectory) {
  const fs::path tools = dir_.path() / "tools";
  fs::create_directory(tools);
  const fs::path compiler = write_fake_compiler(tools, "rustc", FakeCompiler{kOldStable});
  // The working directory is the package being built: downloaded content.
  const fs::path decoy = write_fake_compiler(dir_.path(), "rustc", FakeCompiler{"rustc 1.99.0\n"});
  const RunResult result = run_tarn(env_searching(tools, "rustc"));
  EXPECT_EQ(result.out, kBothLines);
  EXPECT_TRUE(read_record(compiler).has_value());
  EXPECT_FALSE(read_record(decoy).has_value()) << "the compiler in the working directory ran";
}

#ifdef _WIN32
TEST_F(CompilerQueryTest, BareNameIsLookedUpBesideTheProbeBeforePath) {
  const fs::path own = dir_.path() / "own";
  const fs::path tools = dir_.path() / "tools";
  fs::create_directory(own);
  fs::create_directory(tools);
  const fs::path probe = own / path_of(program_file_name("tarn-probe"));
  fs::copy_file(bin_dir() / path_of(program_file_name("tarn-probe")), probe);
  const fs::path beside = write_fake_compiler(own, "rustc", FakeCompiler{kOldStable});
  const fs::path on_path = write_fake_compiler(tools, "rustc", FakeCompiler{"rustc 1.99.0\n"});
  RunOptions options(env_searching(tools, "rustc"));
  options.cwd = dir_.path();
  const RunResult result = run_process(probe, options);
  EXPECT_EQ(result.out, kBothLines);
  EXPECT_TRUE(read_record(beside).has_value());
  EXPECT_FALSE(read_record(on_path).has_value());
}
#endif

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
  const std::optional<Record> record = read_record(compiler);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->all("arg0"), std::vector<std::string>{text_of(compiler)});
  EXPECT_EQ(record->all("arg"), std::vector<std::string>{"--version"});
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

class CompilerStartTest : public CompilerQueryTest,
                          public testing::WithParamInterface<Output> {};

TEST_P(CompilerStartTest, CompilerGetsOneArgumentNullInputTwoPipesAndNothingElse) {
  FakeCompiler fake{kOldStable};
  // Time for a thread the probe would start after the compiler to show up.
  fake.pause_ms = 200;
  const fs::path compiler = write_fake_compiler(dir_.path(), "rustc", fake);
  RunOptions options(env_with(compiler));
  options.output = GetParam();
  // Closed standard streams must not let the probe's pipes take their place.
  options.close_stdin = GetParam() == Output::kClosed;
#ifdef _WIN32
  // An inheritable handle of the probe that must not reach the compiler.
  options.canary = true;
#else
  options.block_usr1 = true;
#endif
  const RunResult result = run("tarn-probe", options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  if (GetParam() == Output::kCaptured) {
    EXPECT_EQ(result.out, kBothLines);
  }

  const std::optional<Record> record = read_record(compiler);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->all("arg"), std::vector<std::string>{"--version"});
  // The null device is a character device; the two outputs are pipes.
  EXPECT_EQ(record->all("stdin"), std::vector<std::string>{"char"});
  EXPECT_EQ(record->all("stdout"), std::vector<std::string>{"pipe"});
  EXPECT_EQ(record->all("stderr"), std::vector<std::string>{"pipe"});
  // Under an emulator the compiler's parent is the emulator, which runs
  // threads of its own; the probe's threads cannot be told apart there.
  if (!programs_run_under_emulator()) {
    EXPECT_EQ(record->all("parent_threads"), std::vector<std::string>{"1"})
        << "the probe ran a second thread while it waited for the compiler";
  }
#ifdef _WIN32
  EXPECT_FALSE(result.canary_reached) << "a handle of the probe leaked into the compiler";
#else
  std::map<int, std::string> fds;
  const char* valgrind_logs = std::getenv("PROBE_TEST_VALGRIND");
  for (const std::string& fd : record->all("fd")) {
    const size_t space = fd.find(' ');
    const std::string target = fd.substr(space + 1);
    // Memcheck's own log, when the suite runs under it, is not the probe's.
    if (valgrind_logs != nullptr && target.rfind(valgrind_logs, 0) == 0) continue;
    fds[std::stoi(fd.substr(0, space))] = target;
  }
  ASSERT_EQ(fds.size(), 3u) << "descriptors leaked into the compiler";
  EXPECT_EQ(fds.at(0), "/dev/null");
  EXPECT_NE(fds.at(1), fds.at(2));
  EXPECT_EQ(record->all("ignored"), std::vector<std::string>{});
  EXPECT_EQ(record->all("blocked"), std::vector<std::string>{});
#endif
}

INSTANTIATE_TEST_SUITE_P(StandardOutput, CompilerStartTest,
                         testing::Values(Output::kCaptured, Output::kClosed),
                         testing::PrintToStringParamName());

// The compiler's input is the null device whatever the probe's own is: a
// compiler that reads its input takes nothing of the probe's.
TEST_F(CompilerQueryTest, CompilerReadsTheNullDeviceNotTheProbesInput) {
  FakeCompiler fake{kOldStable};
  fake.reads_input = true;
  const fs::path compiler = write_fake_compiler(dir_.path(), "rustc", fake);
  RunOptions options(env_with(compiler));
  options.input = "input meant for the probe's parent\n";
  const RunResult result = run("tarn-probe", options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, kBothLines);
  const std::optional<Record> record = read_record(compiler);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->all("input_bytes"), std::vector<std::string>{"0"});
}

TEST_F(CompilerQueryTest, RecordSeesWhatItsParentHandsOn) {
  // The counterpart of the checks above: started directly by the test, which
  // runs a second thread meanwhile, the fake compiler counts both threads
  // and (Windows) holds the canary and resets it.
  FakeCompiler fake{kOldStable};
  fake.pause_ms = 200;
  const fs::path compiler = write_fake_compiler(dir_.path(), "rustc", fake);
  RunOptions options(base_environment());
#ifdef _WIN32
  options.canary = true;
#endif
  std::promise<void> done;
  std::thread second([finished = done.get_future()] { finished.wait(); });
  const RunResult result = run_process(compiler, options);
  done.set_value();
  second.join();
  EXPECT_EQ(result.out, kOldStable);
  const std::optional<Record> record = read_record(compiler);
  ASSERT_TRUE(record);
  const std::vector<std::string> threads = record->all("parent_threads");
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_GE(std::stol(threads[0]), 2);
#ifdef _WIN32
  EXPECT_TRUE(result.canary_reached);
#endif
}

}  // namespace
}  // namespace probe_test
