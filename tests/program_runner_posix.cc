// The test runner on POSIX: fork and exec with the standard descriptors set
// up in the child, optionally under memcheck.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "probe/fd_posix.h"
#include "tests/program_runner.h"

namespace probe_test {

namespace fs = std::filesystem;
using probe::Fd;

namespace {

[[noreturn]] void child_fail(const char* what) {
  // Only async-signal-safe calls between fork and exec.
  (void)!write(2, what, strlen(what));
  _exit(127);
}

/// Fails the current test when memcheck reported an error, or a descriptor
/// the program opened itself was still open when it returned from main (a
/// program stopped with status 101 leaves its files to the system). Only the
/// program's own process counts: under memcheck a failed start of the
/// compiler shows up as a forked copy of the program that reports too.
void check_valgrind_log(const std::string& log, pid_t pid, bool check_descriptors) {
  std::ifstream file(log);
  const std::string own = "==" + std::to_string(pid) + "==";
  std::string line, previous;
  while (std::getline(file, line)) {
    if (line.rfind(own, 0) != 0) continue;
    if (line.find("ERROR SUMMARY:") != std::string::npos &&
        line.find("ERROR SUMMARY: 0 errors") == std::string::npos) {
      ADD_FAILURE() << "valgrind: " << line << " (see " << log << ")";
    }
    if (check_descriptors && previous.find("Open file descriptor") != std::string::npos &&
        line.find("<inherited from parent>") == std::string::npos) {
      ADD_FAILURE() << "valgrind: " << previous << " left open (see " << log << ")";
    }
    previous = line;
  }
}

/// A pipe whose two ends are closed on exec.
void make_pipe(Fd* read_end, Fd* write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  *read_end = Fd(fds[0]);
  *write_end = Fd(fds[1]);
}

/// A regular file of its own, already unlinked, positioned at
/// kFileOutputStart, for Output::kFile.
Fd make_output_file() {
  std::string pattern = (fs::temp_directory_path() / "probe-output-XXXXXX").string();
  Fd file(mkstemp(pattern.data()));
  if (!file.valid()) throw std::runtime_error("mkstemp");
  unlink(pattern.c_str());
  if (fcntl(file.get(), F_SETFD, FD_CLOEXEC) != 0 ||
      lseek(file.get(), kFileOutputStart, SEEK_SET) != kFileOutputStart) {
    throw std::runtime_error("preparing an output file");
  }
  return file;
}

/// The bytes of `file` from kFileOutputStart on.
std::string read_output_file(const Fd& file) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = pread(file.get(), buffer, sizeof buffer,
                            kFileOutputStart + static_cast<off_t>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("reading an output file");
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

/// The read end of a pipe that holds `bytes` and whose write end is closed.
Fd make_input_pipe(const std::string& bytes) {
  Fd read_end, write_end;
  make_pipe(&read_end, &write_end);
  // Small enough for the pipe's buffer: nothing reads while it is written.
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(write_end.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("filling an input pipe");
    done += static_cast<size_t>(n);
  }
  return read_end;
}

}  // namespace

RunResult collect_run(Fd out_read, Fd err_read, int pid) {
  RunResult result;
  Fd* const pipes[2] = {&out_read, &err_read};
  std::string* const sinks[2] = {&result.out, &result.err};
  char buffer[65536];
  while (out_read.valid() || err_read.valid()) {
    pollfd polled[2];
    int which[2];
    nfds_t count = 0;
    for (int i = 0; i < 2; ++i) {
      if (!pipes[i]->valid()) continue;
      polled[count] = {pipes[i]->get(), POLLIN, 0};
      which[count++] = i;
    }
    if (poll(polled, count, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    for (nfds_t k = 0; k < count; ++k) {
      if (polled[k].revents == 0) continue;
      const int i = which[k];
      const ssize_t n = read(pipes[i]->get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        pipes[i]->reset();
      } else {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      }
    }
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid");
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

RunResult run_process(const fs::path& program, const RunOptions& options) {
  if (options.canary) throw std::logic_error("the handle canary exists on Windows only");
  Fd out_read, out_write, err_read, err_write;
  make_pipe(&err_read, &err_write);
  if (options.output == Output::kCaptured || options.output == Output::kNoReader) {
    make_pipe(&out_read, &out_write);
    // Closed before the program starts, so its first write must fail.
    if (options.output == Output::kNoReader) out_read.reset();
  }
  Fd output_file, input;
  if (options.output == Output::kFile) output_file = make_output_file();
  if (options.input) input = make_input_pipe(*options.input);

  std::vector<std::string> env_copy = options.env;
  std::vector<char*> envp;
  envp.reserve(env_copy.size() + 1);
  for (std::string& entry : env_copy) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // Under PROBE_TEST_VALGRIND=<folder>, every program runs inside memcheck
  // with its report in a log of that folder, checked after the run.
  std::vector<std::string> args;
  std::string log;
  // Not with a file size limit: memcheck could not write its own log then.
  const char* log_dir = getenv("PROBE_TEST_VALGRIND");
  if (log_dir != nullptr && options.file_size_limit < 0) {
    fs::create_directories(log_dir);
    static int run_count = 0;
    log = std::string(log_dir) + "/run-" + std::to_string(getpid()) + "-" +
          std::to_string(++run_count) + ".log";
    args = {"/usr/bin/valgrind", "--error-exitcode=99", "--leak-check=full",
            "--errors-for-leak-kinds=definite", "--track-fds=yes", "--log-file=" + log};
  }
  for (std::string& word : program_command(program)) args.push_back(std::move(word));
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) child_fail("chdir\n");
    if (dup2(err_write.get(), 2) < 0) child_fail("dup2\n");
    switch (options.output) {
      case Output::kCaptured:
      case Output::kNoReader:
        if (dup2(out_write.get(), 1) < 0) child_fail("dup2\n");
        break;
      case Output::kClosed:
        close(1);
        break;
      case Output::kFull: {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0 || dup2(full, 1) < 0) child_fail("/dev/full\n");
        close(full);
        break;
      }
      case Output::kReadOnly: {
        const int null_out = open("/dev/null", O_RDONLY);
        if (null_out < 0 || dup2(null_out, 1) < 0) child_fail("/dev/null\n");
        close(null_out);
        break;
      }
      case Output::kFile:
        if (dup2(output_file.get(), 1) < 0) child_fail("dup2\n");
        break;
    }
    if (input.valid()) {
      if (dup2(input.get(), 0) < 0) child_fail("dup2\n");
    } else if (options.close_stdin) {
      close(0);
    } else {
      const int null_in = open("/dev/null", O_RDONLY);
      if (null_in < 0 || dup2(null_in, 0) < 0) child_fail("/dev/null\n");
      if (null_in != 0) close(null_in);
    }
    // Whatever the test runner itself inherited stays out of the program.
    close_range(3, ~0U, 0);
    sigset_t mask;
    sigemptyset(&mask);
    if (options.block_usr1) sigaddset(&mask, SIGUSR1);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    (void)signal(SIGPIPE, SIG_DFL);
    if (options.file_size_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                   static_cast<rlim_t>(options.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) child_fail("setrlimit\n");
    }
    execve(argv[0], argv.data(), envp.data());
    child_fail("execve\n");
  }

  err_write.reset();
  out_write.reset();

  input.reset();
  RunResult result = collect_run(std::move(out_read), std::move(err_read), pid);
  if (output_file.valid()) result.out = read_output_file(output_file);
  if (!log.empty()) check_valgrind_log(log, pid, result.exit_status == 0);
  return result;
}

bool full_device_available() { return access("/dev/full", W_OK) == 0; }

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "probe-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Folders made unreadable by a test must be removable again.
  for (auto it = fs::recursive_directory_iterator(
           path_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

fs::path path_of(const std::string& text) { return fs::path(text); }

std::string text_of(const fs::path& path) { return path.string(); }

std::string working_directory_text(const fs::path& dir) {
  // The system reports the working directory without links.
  return fs::canonical(dir).string();
}

std::string os_error(const char* posix_text, unsigned long) { return posix_text; }

std::vector<std::string> base_environment() { return {"PATH=" + system_search_path()}; }

std::string system_search_path() { return "/usr/bin:/bin"; }

fs::path build_path(const char* path) { return path; }

}  // namespace probe_test
