#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace probe_test {

/// How the program's standard output is connected.
enum class Output {
  kCaptured,  ///< A pipe the runner reads.
  kClosed,    ///< Descriptor 1 closed before the program starts.
  kNoReader,  ///< A pipe whose read end is already closed.
  kFull,      ///< /dev/full: every write fails with "no space left".
};

struct RunOptions {
  explicit RunOptions(std::vector<std::string> environment = {}) : env(std::move(environment)) {}

  std::vector<std::string> env;          ///< "NAME=value" entries; nothing else is inherited.
  std::filesystem::path cwd;             ///< Working directory; the runner's own when empty.
  Output output = Output::kCaptured;
  bool close_stdin = false;              ///< Start the program with descriptor 0 closed.
  bool block_usr1 = false;               ///< Start the program with SIGUSR1 blocked.
  long file_size_limit = -1;             ///< RLIMIT_FSIZE in bytes, when not negative.
};

struct RunResult {
  int exit_status = -1;  ///< The exit status, or -1 when killed by a signal.
  int signal = 0;        ///< The signal that killed the program, if any.
  std::string out;       ///< Standard output, when captured.
  std::string err;       ///< Standard error.
};

/// Runs `program` with no arguments and waits for it.
RunResult run_program(const std::filesystem::path& program, const RunOptions& options);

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

/// What a fake compiler does when started.
struct FakeCompiler {
  std::string stdout_bytes;     ///< Printed exactly on standard output.
  int exit_status = 0;
  long stderr_flood = 0;        ///< Bytes written to standard error before the output.
  long stdout_flood = 0;        ///< Bytes of 'x' written to standard output after it.
  bool record = false;          ///< Record argument list, descriptors and signal state.
};

/// Writes an executable shell script `dir/name` behaving as `fake`; its
/// recordings, when asked for, go to `dir/name.record`.
std::filesystem::path write_fake_compiler(const std::filesystem::path& dir,
                                          const std::string& name,
                                          const FakeCompiler& fake);

/// Directory holding the built programs.
std::filesystem::path bin_dir();

}  // namespace probe_test
