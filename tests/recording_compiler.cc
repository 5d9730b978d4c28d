// A stand-in compiler that records how it was started: its arguments, its
// open descriptors with their targets, and the signals it found ignored or
// blocked. It writes the record to the file named by RECORD_TO, then prints
// the text of PRINT on standard output.

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  // Look before anything is opened, so only inherited descriptors show.
  char listing[8192] = "";
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return 2;
  const int own = dirfd(fds);
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.' || atoi(entry->d_name) == own) continue;
    char link[300], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%s", entry->d_name);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    target[n < 0 ? 0 : n] = '\0';
    const size_t used = strlen(listing);
    snprintf(listing + used, sizeof listing - used, "fd %s %s\n", entry->d_name, target);
  }
  closedir(fds);

  const char* record_to = getenv("RECORD_TO");
  if (record_to == nullptr) return 2;
  FILE* record = fopen(record_to, "w");
  if (record == nullptr) return 2;
  fprintf(record, "argc=%d\n", argc - 1);
  for (int i = 1; i < argc; ++i) fprintf(record, "arg=%s\n", argv[i]);
  fputs(listing, record);
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  // The classic signals only: the C library reserves some real-time ones.
  for (int sig = 1; sig < 32; ++sig) {
    struct sigaction action;
    if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
      fprintf(record, "ignored %d\n", sig);
    }
    if (sigismember(&blocked, sig) == 1) fprintf(record, "blocked %d\n", sig);
  }
  fclose(record);

  if (const char* print = getenv("PRINT")) fputs(print, stdout);
  return 0;
}
