#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

#include "probe/fd_posix.h"
#include "probe/pipe_posix.h"
#include "probe/subprocess.h"

extern char** environ;

// Every step below answers 0 or the error number of the call that failed;
// capture_output alone turns it into text.

namespace probe {
PROBE_NAMESPACE_BEGIN

namespace {

/// posix_spawn attributes and file actions for the compiler, destroyed on
/// every path.
class SpawnSetup {
 public:
  SpawnSetup() = default;
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (attr_ok_) posix_spawnattr_destroy(&attr_);
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
  }

  /// A child with default dispositions and an empty signal mask, whatever
  /// this process ignores (SIGPIPE among them) or blocks, standard input from
  /// the null device, and standard output and error on `out` and `err`.
  int prepare(int out, int err) {
    int error = posix_spawnattr_init(&attr_);
    attr_ok_ = error == 0;
    if (error == 0) {
      error = posix_spawn_file_actions_init(&actions_);
      actions_ok_ = error == 0;
    }
    sigset_t all_signals, no_signals;
    sigfillset(&all_signals);
    sigemptyset(&no_signals);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attr_, &all_signals);
    if (error == 0) error = posix_spawnattr_setsigmask(&attr_, &no_signals);
    if (error == 0) {
      error = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    if (error == 0) {
      error = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (error == 0) error = posix_spawn_file_actions_adddup2(&actions_, out, STDOUT_FILENO);
    if (error == 0) error = posix_spawn_file_actions_adddup2(&actions_, err, STDERR_FILENO);
    return error;
  }

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
  bool attr_ok_ = false;
  bool actions_ok_ = false;
};

/// The read size of the drain, allocated once per query.
constexpr size_t kDrainBufferSize = size_t{64} * 1024;

/// Reads both pipes until each reaches its end, through `buffer` of
/// kDrainBufferSize bytes. Output goes to `sink`, the error stream is thrown
/// away.
int drain(Fd* out_pipe, Fd* err_pipe, char* buffer, OutputSink* sink) {
  while (out_pipe->valid() || err_pipe->valid()) {
    pollfd fds[2];
    nfds_t count = 0;
    Fd* owners[2];
    Fd* const pipes[] = {out_pipe, err_pipe};
    for (Fd* pipe : pipes) {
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
        sink->consume(TextView(buffer, static_cast<size_t>(n)));
      }
    }
  }
  return 0;
}

/// Starts `program` with `argument` as capture_output describes, drains its
/// two streams through `buffer` and waits for it.
int run_and_drain(const NativeString& program, const char* argument, OutputSink* sink,
                  char* buffer) {
  Fd out_read, out_write, err_read, err_write;
  int error = make_pipe(&out_read, &out_write);
  if (error == 0) error = make_pipe(&err_read, &err_write);
  SpawnSetup setup;
  if (error == 0) error = setup.prepare(out_write.get(), err_write.get());
  if (error != 0) return error;

  // posix_spawnp takes non-const strings for historical reasons only.
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument), nullptr};
  pid_t pid;
  error = posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attr(), argv, environ);
  if (error != 0) return error;

  // Only the child may hold the write ends, or the pipes never reach their end.
  out_write.reset();
  err_write.reset();

  // Nothing below allocates until the child has been waited for.
  error = drain(&out_read, &err_read, buffer, sink);
  // Closing our read ends lets a child that is still writing fail and exit,
  // so the wait below cannot hang on a read error.
  out_read.reset();
  err_read.reset();

  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return error;
}

}  // namespace

bool capture_output(const NativeString& program, const char* argument, OutputSink* sink,
                    TextView* error) {
  // On the heap rather than the stack: the probes run within a small stack
  // limit. Without memory there is no version to read: one more failure.
  char* const buffer = static_cast<char*>(malloc(kDrainBufferSize));
  const int failure = buffer == nullptr ? ENOMEM : run_and_drain(program, argument, sink, buffer);
  free(buffer);
  if (failure != 0) {
    *error = strerror(failure);
    return false;
  }
  return true;
}

PROBE_NAMESPACE_END
}  // namespace probe
