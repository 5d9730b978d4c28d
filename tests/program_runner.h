#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include "probe/fd_posix.h"
#endif

namespace probe_test {

// Text in the tests is UTF-8 in std::string. On Windows it may also carry
// unpaired surrogates, encoded like any other code point (generalised UTF-8),
// so that names and values that are not Unicode can be written down.

/// How the program's standard output is connected.
enum class Output {
  kCaptured,  ///< A pipe the runner reads.
  kClosed,    ///< No standard output: descriptor 1 closed, or (Windows) no handle.
  kNoReader,  ///< A pipe whose read end is already closed.
  kFull,      ///< A device that is always full (/dev/full); see full_device_available().
  kReadOnly,  ///< The null device opened for reading only: there, but refusing writes.
#ifndef _WIN32
  /// A regular file, written from kFileOutputStart on (a hole before), so
  /// that a file size limit can end within the program's lines while the
  /// files its compiler writes stay below it; read back into RunResult::out.
  kFile,
#endif
#ifdef _WIN32
  kInvalidHandle,  ///< INVALID_HANDLE_VALUE as the standard output handle.
#endif
};

#ifndef _WIN32
/// Where the program's lines start in the file of Output::kFile.
inline constexpr long kFileOutputStart = 1L << 20;
#endif

/// Prints `output` as a test name would show it ("captured", "closed", ...).
void PrintTo(Output output, std::ostream* os);

struct RunOptions {
  explicit RunOptions(std::vector<std::string> environment = {}) : env(std::move(environment)) {}

  std::vector<std::string> env;          ///< "NAME=value" entries; nothing else is inherited.
  std::filesystem::path cwd;             ///< Working directory; the runner's own when empty.
  Output output = Output::kCaptured;
  bool close_stdin = false;              ///< Start the program without standard input.
  /// Standard input a pipe holding these bytes, whose writer has gone,
  /// rather than the null device.
  std::optional<std::string> input;
  bool block_usr1 = false;               ///< POSIX: start the program with SIGUSR1 blocked.
  long file_size_limit = -1;             ///< POSIX: RLIMIT_FSIZE in bytes, when not negative.
  /// Windows: hand the program one more inheritable handle, an event named
  /// by its value in PROBE_TEST_CANARY; a fake compiler that finds it resets
  /// it, which RunResult::canary_reached reports.
  bool canary = false;
};

struct RunResult {
  int exit_status = -1;  ///< The exit status, or -1 when killed by a signal.
  int signal = 0;        ///< The signal that killed the program, if any.
  std::string out;       ///< Standard output, when captured.
  std::string err;       ///< Standard error.
  bool canary_reached = false;  ///< The canary handle reached a fake compiler.
};

/// Runs `program` with no arguments and waits for it.
RunResult run_process(const std::filesystem::path& program, const RunOptions& options);

#ifndef _WIN32
/// Reads a started program's standard output and error (the read ends
/// `out` and `err`, whose write ends the caller has closed) together to their
/// ends, then waits for process `pid` and gives its status.
RunResult collect_run(probe::Fd out, probe::Fd err, int pid);
#endif

/// True when this system has a device every write to which fails for want
/// of space, for Output::kFull.
bool full_device_available();

/// A fresh directory under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Writes `bytes` to `path` exactly.
void write_file(const std::filesystem::path& path, const std::string& bytes);

/// Reads the whole file at `path`.
std::string read_file(const std::filesystem::path& path);

/// The path whose text is `text`.
std::filesystem::path path_of(const std::string& text);

/// The text of `path`.
std::string text_of(const std::filesystem::path& path);

/// The absolute path a program started in `dir` reports as its working
/// directory.
std::string working_directory_text(const std::filesystem::path& dir);

/// The error text a program of the suite reports for an operating system
/// error: `posix_text` on POSIX, the system's text for `windows_code` and
/// " (error <code>)" on Windows.
std::string os_error(const char* posix_text, unsigned long windows_code);

/// The separator between the folders of a search path.
#ifdef _WIN32
inline constexpr char kPathListSeparator = ';';
#else
inline constexpr char kPathListSeparator = ':';
#endif

/// `name` as the file name of a program: with ".exe" on Windows.
std::string program_file_name(const std::string& name);

/// The environment every program of a test gets at least: PATH naming the
/// system's program folders, and on Windows SystemRoot.
std::vector<std::string> base_environment();

/// The system's program folders as a search path.
std::string system_search_path();

/// What a fake compiler does when started.
struct FakeCompiler {
  std::string stdout_bytes;     ///< Printed exactly on standard output.
  int exit_status = 0;
  long stderr_flood = 0;        ///< Bytes written to standard error before the output.
  long stdout_flood = 0;        ///< Bytes of 'x' written to standard output after it.
  std::string tail{};           ///< Printed on standard output after the flood.
  bool killed = false;          ///< Killed (SIGKILL, TerminateProcess) after printing.
  long pause_ms = 0;            ///< Pause before recording its parent's threads.
  std::string stderr_bytes{};   ///< Printed exactly on standard error before anything else.
  bool reads_input = false;     ///< Reads its standard input to the end before anything else.
  /// Closes both output streams after printing, and only then pauses and
  /// records: the record exists only once the process is about to end.
  bool closes_streams_early = false;
};

/// What a fake compiler recorded on one run: its "key=value" lines.
class Record {
 public:
  explicit Record(const std::string& text);

  /// The values recorded under `key`, in order.
  std::vector<std::string> all(const std::string& key) const;

 private:
  std::vector<std::pair<std::string, std::string>> lines_;
};

/// Puts a fake compiler behaving as `fake` into `dir` as the program `name`
/// (with ".exe" on Windows) and answers its path. Each time it runs it
/// records how it was started; see read_record().
std::filesystem::path write_fake_compiler(const std::filesystem::path& dir,
                                          const std::string& name,
                                          const FakeCompiler& fake);

/// `compiler`'s path without ".exe": a fake compiler's files beside it are
/// named by this and ".conf", ".err", ".out", ".tail" or ".record".
std::string sidecar_stem(const std::filesystem::path& compiler);

/// What the fake compiler at `compiler` recorded on its last run, or
/// nothing when it never ran. Keys: "arg0" its name as started, "arg" each
/// argument, "stdin", "stdout", "stderr" the kind of each standard stream
/// (none, char, pipe, disk, unknown), "input_bytes" how many bytes it read
/// from its standard input (when it reads it), "parent_threads" how many
/// threads the process that started it had after the pause (-1 when
/// unknown); on POSIX also "fd" each open descriptor as "<number>
/// <target>", "ignored" and "blocked" each classic signal ignored or
/// blocked.
std::optional<Record> read_record(const std::filesystem::path& compiler);

/// Directory holding the programs under test: the built programs, or the
/// build scripts Cargo made that run them when PROBE_TEST_BUILD_SCRIPTS names
/// a folder holding those under the programs' names.
std::filesystem::path bin_dir();

/// Directory holding test builds of the library's programs with a fault
/// built in: pellam-gen with an escaper that throws, throwing-routines; and
/// in its folder failing_close, pellam-gen whose close of a file fails.
std::filesystem::path fault_injection_dir();

/// True when the programs under test are build scripts (see bin_dir()). They
/// name themselves by their deliverable name whatever argv[0] says.
bool programs_are_build_scripts();

/// The words that start `program`: its path, after the emulator and its
/// arguments when it is one of the built programs (or of those with a fault
/// built in) of a cross build that runs them under one. run_process() starts
/// a program so.
std::vector<std::string> program_command(const std::filesystem::path& program);

/// True when the built programs run under an emulator (a cross build). A test
/// that starts them by hand, with its own argv[0] or resource limits, would
/// be testing the emulator instead.
bool programs_run_under_emulator();

/// A path the build wrote down (`path` of the build machine) as this system
/// sees it: unchanged, except for a Windows program of a cross build that
/// runs under Wine, which sees the build machine's root on a drive of its own.
std::filesystem::path build_path(const char* path);

}  // namespace probe_test
