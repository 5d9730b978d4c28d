// The programs started by a hostile parent rather than by Cargo: standard
// streams that are full non-blocking pipes, an argv[0] that is empty, missing
// or no text, and small stack and address-space limits. POSIX only: each is
// a property of a POSIX process start.

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/catalogue.h"
#include "tests/probe_fixture.h"

namespace probe_test {
namespace {

namespace fs = std::filesystem;

#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

/// How a hostile parent starts a program, beyond what run_process offers.
struct Start {
  std::vector<std::string> argv;  ///< Exactly these arguments, argv[0] included; may be empty.
  std::vector<std::string> env;
  fs::path cwd;
  /// Standard output and error are non-blocking pipes, full when the program
  /// starts and read from 0.2 s later.
  bool full_nonblocking_pipes = false;
  int limited_resource = -1;  ///< A RLIMIT_* resource limited to `limit` bytes.
  rlim_t limit = 0;
};

/// Makes the pipe whose write end is `fd` non-blocking, fills it and answers
/// how many bytes it took.
size_t fill(int fd) {
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) throw std::runtime_error("fcntl");
  const std::string filler(65536, 'z');
  size_t total = 0;
  for (;;) {
    const ssize_t n = write(fd, filler.data(), filler.size());
    if (n > 0) {
      total += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      return total;
    } else {
      throw std::runtime_error("filling a pipe");
    }
  }
}

/// Removes the `count` filler bytes that lead `*text`.
void strip_filler(std::string* text, size_t count) {
  if (text->size() < count || text->find_first_not_of('z') < count) {
    ADD_FAILURE() << "the filler of the pipe came back changed";
    return;
  }
  text->erase(0, count);
}

/// Starts `program` as `start` says, reads its standard output and error and
/// waits for it.
RunResult start_program(const fs::path& program, const Start& start) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  size_t filled[2] = {0, 0};
  if (start.full_nonblocking_pipes) {
    filled[0] = fill(out[1]);
    filled[1] = fill(err[1]);
  }
  std::vector<std::string> args = start.argv, env = start.env;
  std::vector<char*> argv, envp;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string path = program.string();

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (!start.cwd.empty() && chdir(start.cwd.c_str()) != 0) _exit(127);
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in < 0 || dup2(null_in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) {
      _exit(127);
    }
    close_range(3, ~0U, 0);
    if (start.limited_resource >= 0) {
      const rlimit limit{start.limit, start.limit};
      if (setrlimit(start.limited_resource, &limit) != 0) _exit(127);
    }
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (start.full_nonblocking_pipes) std::this_thread::sleep_for(std::chrono::milliseconds(200));

  RunResult result = collect_run(probe::Fd(out[0]), probe::Fd(err[0]), pid);
  strip_filler(&result.out, filled[0]);
  strip_filler(&result.err, filled[1]);
  return result;
}

/// A test that starts a program by hand, with the argv[0], resource limits
/// and descriptors a hostile parent would give it.
class HandStartedTest : public ProbeTest {
 protected:
  void SetUp() override {
    if (programs_run_under_emulator()) {
      GTEST_SKIP() << "the programs run under an emulator, which would get this argv[0], "
                      "these limits and descriptors instead";
    }
  }
};

/// What a program is given to do its work, as bits of ProgramCase::needs.
enum Needs : unsigned {
  kNothing = 0,
  kCompiler = 1,  ///< RUSTC names a compiler.
  kTarget = 2,    ///< TARGET is set.
  kRegistry = 4,  ///< OUT_DIR is set and the working directory holds the catalogue's files.
};

/// A program and what it needs to do its work; each writes something.
struct ProgramCase {
  std::string name;
  std::string program;
  unsigned needs;  ///< Needs bits.
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

std::string case_name(const testing::TestParamInfo<ProgramCase>& param_info) {
  return param_info.param.name;
}

/// Each program of the catalogue whose reads include every bit of `reads`,
/// needing all it reads, then the rows of `more`.
std::vector<ProgramCase> catalogued_cases(unsigned reads, std::vector<ProgramCase> more = {}) {
  std::vector<ProgramCase> cases;
  for (const CataloguedProgram& entry : catalogued_reading(reads)) {
    unsigned needs = kNothing;
    if ((entry.reads & kReadsCompiler) != 0) needs |= kCompiler;
    if ((entry.reads & kReadsTarget) != 0) needs |= kTarget;
    if ((entry.reads & kReadsOutDir) != 0 || !entry.files.empty()) needs |= kRegistry;
    cases.push_back(ProgramCase{entry.test_name(), entry.program, needs});
  }
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

class HostileParentTest : public HandStartedTest, public testing::WithParamInterface<ProgramCase> {
 protected:
  /// A fake compiler answering the version under which the catalogue has
  /// `c`'s program write lines, `rest` after the number; none when `c` needs
  /// no compiler.
  fs::path compiler_for(const ProgramCase& c, const std::string& rest = "\n") {
    if ((c.needs & kCompiler) == 0) return fs::path();
    return compiler(catalogued(c.program).version_text(rest));
  }

  /// The environment `c` asks for, RUSTC naming `compiler_path`, and the
  /// catalogue's files of its program in the working directory.
  std::vector<std::string> env_for(const ProgramCase& c, const fs::path& compiler_path) {
    std::vector<std::string> env = env_with((c.needs & kCompiler) != 0 ? compiler_path : fs::path());
    CataloguedProgram given = catalogued(c.program);
    given.reads = kReadsNothing;
    if ((c.needs & kTarget) != 0) given.reads |= kReadsTarget;
    if ((c.needs & kRegistry) != 0) {
      given.reads |= kReadsOutDir;
    } else {
      given.files.clear();
    }
    const std::vector<std::string> inputs = catalogue_inputs(given, dir_.path());
    env.insert(env.end(), inputs.begin(), inputs.end());
    return env;
  }

  /// The names and contents of the files the program wrote into OUT_DIR.
  std::string written_files() const {
    std::string files;
    if (!fs::is_directory(dir_.path() / "out")) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path() / "out")) {
      files += text_of(entry.path().filename()) + ":\n" + read_file(entry.path());
    }
    return files;
  }

  Start start_for(const std::vector<std::string>& env) const {
    Start start;
    start.argv = {text_of(bin_dir() / GetParam().program)};
    start.env = env;
    start.cwd = dir_.path();
    return start;
  }
};

// A non-blocking descriptor is a property of the pipe that any process
// sharing it may set; a full one is full only until its reader reads on.
// Every line and every diagnostic still arrives whole.
class FullPipeTest : public HostileParentTest {};

TEST_P(FullPipeTest, WaitsForTheReader) {
  const std::vector<std::string> env = env_for(GetParam(), compiler_for(GetParam()));
  const RunResult expected = run(GetParam().program, RunOptions(env));
  ASSERT_NE(expected.out + expected.err, "");

  Start start = start_for(env);
  start.full_nonblocking_pipes = true;
  const RunResult result = start_program(bin_dir() / GetParam().program, start);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, expected.exit_status);
  EXPECT_EQ(result.out, expected.out);
  EXPECT_EQ(result.err, expected.err);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FullPipeTest,
    testing::ValuesIn(catalogued_cases(kReadsNothing, {
                    // Diagnostics on standard error, after lines or none.
                    ProgramCase{"mirel_without_target", "mirel-probe", kCompiler},
                    ProgramCase{"cavo_without_target", "cavo-probe", kNothing},
                    ProgramCase{"pellam_without_out_dir", "pellam-gen", kNothing}})),
    case_name);

// Every program does its whole work within a 16 KiB stack: no large buffer
// lives on it. The compiler is a shell script, which runs within the limit
// it inherits too.
class StackLimitTest : public HostileParentTest {};

TEST_P(StackLimitTest, WorksWithin16KiB) {
  if (kSanitized) GTEST_SKIP() << "AddressSanitizer's run-time needs a larger stack";
  const fs::path script = dir_.path() / "rustc.sh";
  write_file(script, "#!/bin/sh\nprintf '%s' '" + catalogued(GetParam().program).version_text() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  const std::vector<std::string> env = env_for(GetParam(), script);

  const RunResult expected = start_program(bin_dir() / GetParam().program, start_for(env));
  const std::string expected_files = written_files();
  ASSERT_EQ(expected.exit_status, 0) << expected.err;
  ASSERT_NE(expected.out + expected_files, "");
  if (fs::is_directory(dir_.path() / "out")) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path() / "out")) {
      fs::remove_all(entry.path());
    }
  }

  Start start = start_for(env);
  start.limited_resource = RLIMIT_STACK;
  start.limit = rlim_t{16} * 1024;
  const RunResult result = start_program(bin_dir() / GetParam().program, start);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, expected.out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(written_files(), expected_files);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StackLimitTest,
    testing::ValuesIn(catalogued_cases(kReadsNothing)), case_name);

// The compiler's answer is read as it arrives, never kept whole: an answer
// twice as large as the address space the probe may use still gives the
// version.
class AddressSpaceTest : public HostileParentTest {};

TEST_P(AddressSpaceTest, LargeAnswerFitsInLittleMemory) {
  if (kSanitized) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  // The same text but for the length of its run of 'x'.
  const RunResult expected =
      run(GetParam().program, RunOptions(env_for(GetParam(), compiler_for(GetParam(), " x"))));
  ASSERT_EQ(expected.exit_status, 0);
  ASSERT_NE(expected.out, "");

  FakeCompiler fake{catalogued(GetParam().program).version_text(" ")};
  fake.stdout_flood = 64L << 20;
  Start start = start_for(env_for(GetParam(), write_fake_compiler(dir_.path(), "big", fake)));
  start.limited_resource = RLIMIT_AS;
  start.limit = 32 << 20;
  const RunResult result = start_program(bin_dir() / GetParam().program, start);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, expected.out);
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(VersionProbes, AddressSpaceTest,
                         testing::ValuesIn(catalogued_cases(kReadsCompiler)), case_name);

/// True for exactly "memory allocation of N bytes failed\n", the Rust
/// run-time's report before it aborts on an allocation that failed.
bool is_rust_allocation_failure(const std::string& err) {
  const std::string head = "memory allocation of ";
  const std::string tail = " bytes failed\n";
  if (err.size() <= head.size() + tail.size() || err.compare(0, head.size(), head) != 0 ||
      err.compare(err.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string digits = err.substr(head.size(), err.size() - head.size() - tail.size());
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

/// True when a build script under test never reached the program: its Rust
/// run-time needs memory of its own before main and aborts without it, a
/// start-up as far out of the program's reach as the C library's. It sets
/// up a signal stack (a panic when that fails), and up to Rust 1.63 names
/// the main thread, which is an allocation of 5 bytes. The program's own
/// allocations are C++ ones, never reported so; and a run that reached the
/// program would have written a line on one of its streams.
bool build_script_start_failed(const RunResult& result) {
  if (!programs_are_build_scripts() || result.signal != SIGABRT || !result.out.empty()) return false;
  return result.err.find("failed to allocate an alternative stack") != std::string::npos ||
         is_rust_allocation_failure(result.err);
}

// Running out of memory outside the version query stops the program with a
// diagnostic and status 101, never an abort. Swept over address-space limits
// from half the smallest one a run with a large TARGET succeeds under up to
// that one; below some limit the C library's own start-up fails before the
// program runs (and a build script's run-time's), which is out of its reach.
class OutOfMemoryTest : public HandStartedTest {};

TEST_F(OutOfMemoryTest, IsADiagnosticOutsideTheVersionQuery) {
  if (kSanitized) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  Start start;
  start.argv = {text_of(bin_dir() / "cavo-probe")};
  start.env = base_environment();
  // Copied whole by the program: an allocation as large as a variable can be.
  start.env.push_back("TARGET=" + std::string(120000, 'a'));
  start.limited_resource = RLIMIT_AS;
  const auto run_within = [&](rlim_t limit) {
    start.limit = limit;
    return start_program(bin_dir() / "cavo-probe", start);
  };

  rlim_t enough = rlim_t{256} * 1024;
  while (run_within(enough).exit_status != 0) {
    enough *= 2;
    ASSERT_LE(enough, rlim_t{1} << 32) << "cavo-probe fails under any limit";
  }
  int diagnostics = 0;
  // Steps of a sixty-fourth of the range, small next to the allocation.
  const rlim_t step = std::max<rlim_t>(4096, enough / 2 / 64 / 4096 * 4096);
  for (rlim_t limit = enough / 2; limit <= enough; limit += step) {
    SCOPED_TRACE("address space " + std::to_string(limit / 1024) + " KiB");
    const RunResult result = run_within(limit);
    if (build_script_start_failed(result)) continue;
    ASSERT_NE(result.signal, SIGABRT);
    ASSERT_NE(result.exit_status, 134);
    if (result.exit_status == 101) {
      ++diagnostics;
      EXPECT_EQ(result.err, "cavo-probe: error: allocating memory: out of memory\n");
    } else if (result.exit_status == 0) {
      EXPECT_EQ(result.out, "cargo:rustc-cfg=atomic_cas\ncargo:rerun-if-changed=build.rs\n");
    }
  }
  EXPECT_GT(diagnostics, 0) << "no limit made the program run out of memory in main";
}

// Running out of memory inside the version query is one more way to get no
// version: status 0 and silence, never a diagnostic. tarn-probe asks first
// thing, so it is swept a page at a time over the 256 KiB of address space
// above the least under which the C library's own start-up succeeds (below,
// a signal or its status 127 end the run, out of the program's reach). RUSTC
// is a path as long as a path can be, so that copying it is an allocation of
// its own in the query, and the heap grows by no more than each allocation
// asks. A compiler that cannot start within the limit is no version either.
TEST_F(OutOfMemoryTest, InTheVersionQueryMeansNoVersion) {
  if (kSanitized) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  fs::path folder = dir_.path();
  while (folder.native().size() < PATH_MAX - 150) folder /= std::string(100, 'd');
  fs::create_directories(folder);
  const std::string version_text = catalogued("tarn-probe").version_text();
  std::vector<std::string> env = env_with(write_fake_compiler(folder, "rustc", FakeCompiler{version_text}));
  env.push_back("GLIBC_TUNABLES=glibc.malloc.top_pad=0");
  const RunResult unlimited = run("tarn-probe", RunOptions(env));
  ASSERT_EQ(unlimited.exit_status, 0);
  ASSERT_NE(unlimited.out, "");

  Start start;
  start.argv = {text_of(bin_dir() / "tarn-probe")};
  start.env = env;
  start.limited_resource = RLIMIT_AS;
  const auto run_within = [&](rlim_t limit) {
    start.limit = limit;
    return start_program(bin_dir() / "tarn-probe", start);
  };
  const auto started = [](const RunResult& result) {
    return result.signal == 0 && result.exit_status != 127 && !build_script_start_failed(result);
  };
  constexpr rlim_t kPage = 4096;
  rlim_t enough = rlim_t{256} * 1024;
  while (!started(run_within(enough))) {
    enough *= 2;
    ASSERT_LE(enough, rlim_t{1} << 32) << "tarn-probe does not start under any limit";
  }
  // The least limit, to a page, under which the program starts.
  for (rlim_t short_of = enough / 2; enough - short_of > kPage;) {
    const rlim_t middle = (short_of + enough) / 2 / kPage * kPage;
    (started(run_within(middle)) ? enough : short_of) = middle;
  }

  int silent = 0;
  for (rlim_t limit = enough; limit < enough + 64 * kPage; limit += kPage) {
    const RunResult result = run_within(limit);
    if (programs_are_build_scripts() && !started(result)) continue;
    SCOPED_TRACE("address space " + std::to_string(limit / 1024) + " KiB");
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    if (result.out.empty()) {
      ++silent;
    } else {
      EXPECT_EQ(result.out, unlimited.out);
    }
  }
  EXPECT_GT(silent, 0) << "no limit made the version query run out of memory";
}

// The program's name in a diagnostic is one line of UTF-8 however the caller
// set argv[0]: escaped like a path, and the deliverable's own name when
// argv[0] names no file.
struct NameCase {
  const char* name;
  std::optional<std::string> arg0;  ///< No arguments at all when absent.
  std::string shown;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ProgramNameTest : public HandStartedTest, public testing::WithParamInterface<NameCase> {};

TEST_P(ProgramNameTest, DiagnosticShowsOneLineOfText) {
  Start start;
  if (GetParam().arg0) start.argv = {*GetParam().arg0};
  start.env = base_environment();
  const RunResult result = start_program(bin_dir() / "cavo-probe", start);
  // A build script is started as "build-script-build": its diagnostics name
  // the program it runs.
  const std::string shown = programs_are_build_scripts() ? "cavo-probe" : GetParam().shown;
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, shown + ": error: reading TARGET: not set\n");
}

INSTANTIATE_TEST_SUITE_P(
    Argv0, ProgramNameTest,
    testing::Values(
        NameCase{"as_installed", "/usr/local/bin/cavo-probe", "cavo-probe"},
        NameCase{"renamed", "tools/build-probe", "build-probe"},
        NameCase{"unicode", "/opt/caf\xC3\xA9", "caf\xC3\xA9"},
        NameCase{"not_text_on_two_lines", "bad\xFFname\nsecond line", "bad\\xffname\\nsecond line"},
        NameCase{"control_characters", "tab\tdel\x7F\xC2\x85", "tab\\tdel\\u{7f}\\u{85}"},
        // The text of an escape shows apart from what it stands for.
        NameCase{"text_of_an_escape", "tools/bad\\xffname\\n", "bad\\\\xffname\\\\n"},
        NameCase{"separators_format_and_marks", "a\xE2\x80\xA8" "b\xE2\x80\x8B" "c\xE2\x80\xAE" "e\xCC\x81",
                 "a\\u{2028}b\\u{200b}c\\u{202e}e\\u{301}"},
        NameCase{"letters_and_quotes", "/opt/\xE6\x97\xA5'\"", "\xE6\x97\xA5'\""},
        NameCase{"longest_file_name", std::string(255, 'n'), std::string(255, 'n')},
        NameCase{"longer_than_a_file_name", std::string(256, 'n'), "cavo-probe"},
        NameCase{"empty", "", "cavo-probe"},
        NameCase{"folder", "/usr/local/bin/", "cavo-probe"},
        NameCase{"dot", ".", "cavo-probe"},
        NameCase{"dot_dot", "..", "cavo-probe"},
        NameCase{"parent_of_a_folder", "tools/..", "cavo-probe"},
        NameCase{"dot_dot_within_a_name", "tools/..cavo", "..cavo"},
        NameCase{"missing", std::nullopt, "cavo-probe"}),
    [](const testing::TestParamInfo<NameCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace probe_test
