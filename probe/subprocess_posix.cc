#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "probe/fd_posix.h"
#include "probe/stdio.h"
#include "probe/subprocess.h"

extern char** environ;

namespace probe {

namespace {

/// posix_spawn attributes and file actions, destroyed on every path.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  bool attr_ok = false;
  bool actions_ok = false;

  SpawnSetup() {
    attr_ok = posix_spawnattr_init(&attr) == 0;
    actions_ok = posix_spawn_file_actions_init(&actions) == 0;
  }
  ~SpawnSetup() {
    if (attr_ok) posix_spawnattr_destroy(&attr);
    if (actions_ok) posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

bool make_pipe(Fd* read_end, Fd* write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  *read_end = Fd(fds[0]);
  *write_end = Fd(fds[1]);
  return true;
}

/// Reads both pipes until each reaches its end. Output goes to `out`, the
/// error stream is thrown away. False on a read or poll error.
bool drain(Fd* out_pipe, Fd* err_pipe, std::string* out) {
  char buffer[65536];
  while (out_pipe->valid() || err_pipe->valid()) {
    pollfd fds[2];
    nfds_t count = 0;
    Fd* owners[2];
    for (Fd* pipe : {out_pipe, err_pipe}) {
      if (!pipe->valid()) continue;
      fds[count] = {pipe->get(), POLLIN, 0};
      owners[count] = pipe;
      ++count;
    }
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return false;
      }
      if (n == 0) {
        owners[i]->reset();
      } else if (owners[i] == out_pipe) {
        out->append(buffer, static_cast<size_t>(n));
      }
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> capture_output(const NativeString& program,
                                          const char* argument) {
  prepare_process();
  Fd out_read, out_write, err_read, err_write;
  if (!make_pipe(&out_read, &out_write) || !make_pipe(&err_read, &err_write)) {
    return std::nullopt;
  }

  SpawnSetup setup;
  if (!setup.attr_ok || !setup.actions_ok) return std::nullopt;
  // The compiler starts with default dispositions and an empty mask, whatever
  // this process ignores (SIGPIPE among them) or blocks.
  sigset_t all_signals, no_signals;
  sigfillset(&all_signals);
  sigemptyset(&no_signals);
  if (posix_spawnattr_setsigdefault(&setup.attr, &all_signals) != 0 ||
      posix_spawnattr_setsigmask(&setup.attr, &no_signals) != 0 ||
      posix_spawnattr_setflags(&setup.attr,
                               POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) != 0 ||
      posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null",
                                       O_RDONLY, 0) != 0 ||
      posix_spawn_file_actions_adddup2(&setup.actions, out_write.get(),
                                       STDOUT_FILENO) != 0 ||
      posix_spawn_file_actions_adddup2(&setup.actions, err_write.get(),
                                       STDERR_FILENO) != 0) {
    return std::nullopt;
  }

  // posix_spawnp takes non-const strings for historical reasons only.
  char* argv[] = {const_cast<char*>(program.c_str()),
                  const_cast<char*>(argument), nullptr};
  pid_t pid;
  const int err = posix_spawnp(&pid, program.c_str(), &setup.actions,
                               &setup.attr, argv, environ);
  if (err != 0) return std::nullopt;

  // Only the child may hold the write ends, or the pipes never reach their end.
  out_write.reset();
  err_write.reset();

  std::string output;
  const bool drained = drain(&out_read, &err_read, &output);
  // Closing our read ends lets a child that is still writing fail and exit,
  // so the wait below cannot hang on a read error.
  out_read.reset();
  err_read.reset();

  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!drained) return std::nullopt;
  return output;
}

}  // namespace probe
