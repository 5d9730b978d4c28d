// run_program readies the process once, before the routine: the library's
// other calls do not do it themselves. Calls made before run_program, as
// the unit tests make them, work as in a process whose standard descriptors
// are open: a write to a standard output closed at start fails there, and a
// file opened while its number is free becomes it. Otherwise the closed
// output stays lost to the routine, whatever was called before.

#include "probe/program.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "probe/fd_posix.h"
#include "probe/fs.h"
#include "probe/stdio.h"

namespace probe {
namespace {

/// What a child does before run_program.
enum class Before { kWriteOutput, kReadWorkingDirectory, kCreateFile };

// The child's file, shared with the routine, which takes no arguments.
std::string g_file_path;
OutputFile* g_file = nullptr;

/// The routine: creates the file unless that was done before run_program,
/// then writes one line to standard output. 0 when every call succeeded.
int routine() {
  TextView error;
  static OutputFile file;
  if (g_file == nullptr) {
    if (!file.create(g_file_path, &error)) return 2;
    g_file = &file;
  }
  if (!write_std_stream(StdStream::kOutput, "inside\n", &error)) return 3;
  return g_file->close(&error) ? 0 : 4;
}

/// Runs in the child: `before`, then run_program. Never returns.
[[noreturn]] void child(Before before) {
  TextView error;
  static OutputFile file;
  bool done = true;
  switch (before) {
    case Before::kWriteOutput:
      done = write_std_stream(StdStream::kOutput, "before\n", &error);
      break;
    case Before::kReadWorkingDirectory: {
      NativeString dir;
      done = current_directory(&dir, &error);
      break;
    }
    case Before::kCreateFile:
      done = file.create(g_file_path, &error);
      g_file = &file;
      break;
  }
  if (!done) _exit(5);
  _exit(run_program("unit", nullptr, routine));
}

/// Everything read from `fd` until its end (or a failed read).
std::string read_all(int fd) {
  std::string bytes;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

/// One row: how the child starts, and what the parent must find after it.
struct Case {
  const char* name;
  bool stdout_closed;
  Before before;
  const char* expected_output;  // what reached the pipe on standard output
  const char* expected_file;  // null when the routine never ran
  int expected_status;
};

TEST(RunProgramTest, PreparesOnceWhateverWasCalledBefore) {
  const Case cases[] = {
      {"a write before run_program", false, Before::kWriteOutput, "before\ninside\n", "", 0},
      {"a working directory read before run_program, output closed", true,
       Before::kReadWorkingDirectory, "", "", 0},
      // Not prepared yet: the number names nothing, and the caller is told.
      {"a write before run_program, output closed", true, Before::kWriteOutput, "", nullptr, 5},
      // Opened while the number was free, the file is standard output now.
      {"a file created before run_program, output closed", true, Before::kCreateFile, "",
       "inside\n", 0},
  };
  char folder[] = "/tmp/program_test.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_file_path = std::string(folder) + "/file";
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      close(pipe_fds[0]);
      if (c.stdout_closed) {
        close(pipe_fds[1]);
        close(STDOUT_FILENO);
      } else {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[1]);
      }
      child(c.before);
    }
    close(pipe_fds[1]);
    const Fd reader(pipe_fds[0]);
    EXPECT_EQ(read_all(reader.get()), c.expected_output);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.expected_status);
    std::ifstream file(g_file_path, std::ios::binary);
    if (c.expected_file == nullptr) {
      EXPECT_FALSE(file) << "the routine ran";
      continue;
    }
    ASSERT_TRUE(file) << "the routine created no file";
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), c.expected_file);
    file.close();
    unlink(g_file_path.c_str());
  }
  rmdir(folder);
}

}  // namespace
}  // namespace probe
