#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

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
  int error = 0;  ///< The error number of a failed initialisation, or 0.

  SpawnSetup() {
    error = posix_spawnattr_init(&attr);
    attr_ok = error == 0;
    if (attr_ok) {
      error = posix_spawn_file_actions_init(&actions);
      actions_ok = error == 0;
    }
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

/// The read size of the drain, allocated once per query.
constexpr size_t kDrainBufferSize = size_t{64} * 1024;

/// Reads both pipes until each reaches its end, through `buffer` of
/// kDrainBufferSize bytes. Output goes to `sink`, the error stream is thrown
/// away. Answers 0, or the errno of a failed read or poll.
int drain(Fd* out_pipe, Fd* err_pipe, char* buffer, OutputSink* sink) {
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
      return errno;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, kDrainBufferSize);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return errno;
      }
      if (n == 0) {
        owners[i]->reset();
      } else if (owners[i] == out_pipe) {
        sink->consume(std::string_view(buffer, static_cast<size_t>(n)));
      }
    }
  }
  return 0;
}

}  // namespace

bool capture_output(const NativeString& program, const char* argument, OutputSink* sink,
                    std::string* error) {
  prepare_process();
  // On the heap rather than the stack: the probes run within a small stack
  // limit. malloc, which cannot throw, as without memory there is no version
  // to read anyway.
  const std::unique_ptr<char, decltype(&std::free)> buffer(
      static_cast<char*>(std::malloc(kDrainBufferSize)), &std::free);
  if (buffer == nullptr) {
    *error = strerror(ENOMEM);
    return false;
  }
  Fd out_read, out_write, err_read, err_write;
  if (!make_pipe(&out_read, &out_write) || !make_pipe(&err_read, &err_write)) {
    *error = strerror(errno);
    return false;
  }

  SpawnSetup setup;
  if (setup.error != 0) {
    *error = strerror(setup.error);
    return false;
  }
  // The compiler starts with default dispositions and an empty mask, whatever
  // this process ignores (SIGPIPE among them) or blocks.
  sigset_t all_signals, no_signals;
  sigfillset(&all_signals);
  sigemptyset(&no_signals);
  int err = posix_spawnattr_setsigdefault(&setup.attr, &all_signals);
  if (err == 0) err = posix_spawnattr_setsigmask(&setup.attr, &no_signals);
  if (err == 0) {
    err = posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  if (err == 0) {
    err = posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (err == 0) {
    err = posix_spawn_file_actions_adddup2(&setup.actions, out_write.get(), STDOUT_FILENO);
  }
  if (err == 0) {
    err = posix_spawn_file_actions_adddup2(&setup.actions, err_write.get(), STDERR_FILENO);
  }
  if (err != 0) {
    *error = strerror(err);
    return false;
  }

  // posix_spawnp takes non-const strings for historical reasons only.
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument), nullptr};
  pid_t pid;
  err = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv, environ);
  if (err != 0) {
    *error = strerror(err);
    return false;
  }

  // Only the child may hold the write ends, or the pipes never reach their end.
  out_write.reset();
  err_write.reset();

  // Nothing below allocates until the child has been waited for.
  const int drain_error = drain(&out_read, &err_read, buffer.get(), sink);
  // Closing our read ends lets a child that is still writing fail and exit,
  // so the wait below cannot hang on a read error.
  out_read.reset();
  err_read.reset();

  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (drain_error != 0) {
    *error = strerror(drain_error);
    return false;
  }
  return true;
}

}  // namespace probe
