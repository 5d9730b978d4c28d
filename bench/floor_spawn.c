/* The least a version-gated probe must do: start RUSTC --version with two
 * pipes, drain both, wait, write one line. No parsing, no checks. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(void) {
  const char* rustc = getenv("RUSTC");
  if (rustc == NULL) return 0;
  int out[2], err[2];
  /* Close-on-exec keeps the pipe's own descriptors out of the compiler; the copies dup2 makes at 1
     and 2 lose that flag and stay open. */
  if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  char* argv[] = {(char*)rustc, "--version", NULL};
  pid_t pid;
  if (posix_spawnp(&pid, rustc, &actions, NULL, argv, environ) != 0) return 0;
  /* While the parent holds a write end, read never reports end of file and the loop below would
     not finish. */
  close(out[1]);
  close(err[1]);
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  char buffer[4096];
  int open_count = 2;
  while (open_count > 0) {
    poll(fds, 2, -1);
    for (int i = 0; i < 2; ++i) {
      /* Tests revents for any bit, since a hangup without data arrives as POLLHUP, not POLLIN. */
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      if (read(fds[i].fd, buffer, sizeof buffer) <= 0) {
        close(fds[i].fd);
        /* poll skips negative descriptors, so the other pipe can still be drained. */
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status;
  waitpid(pid, &status, 0);
  static const char line[] = "cargo:rustc-cfg=x\n";
  return write(1, line, sizeof line - 1) < 0;
}
