#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include "probe/fd_posix.h"
#include "probe/native_text.h"
#include "probe/program.h"
#include "probe/program_start.h"
#include "probe/stand_in_posix.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

namespace {

// Constant-initialised: no start-up code runs for them.
bool g_process_prepared = false;
/// Standard output and error closed when the process started. They are never
/// written: their lines are lost on purpose, and whatever holds the number
/// now (a stand-in, or a file opened later where no descriptor was left for
/// one) is not the stream.
bool g_started_without[2] = {false, false};

}  // namespace

void prepare_process() {
  if (g_process_prepared) return;
  g_process_prepared = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd > 0) g_started_without[fd - 1] = true;
    // The null device first, read-only for standard input, where reads then
    // see an empty input.
    int filler = open_retrying("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // No null device (a bare chroot, a sandbox with an empty /dev).
    if (filler == -1) filler = open_stand_in();
    // Opened on the lowest free slot, which is the number itself unless an
    // earlier one could not be filled or the stand-in is not the first
    // descriptor its making took (a pipe's read end): then moved onto it.
    if (filler != -1 && filler != fd) {
      int moved;
      do {
        moved = dup2(filler, fd);
      } while (moved == -1 && errno == EINTR);
      close(filler);
    }
  }
  // A reader that went away or a full file must surface as a write error
  // that fail_build reports, never as a signal.
  (void)signal(SIGPIPE, SIG_IGN);
  (void)signal(SIGXFSZ, SIG_IGN);
}


bool started_without_descriptor(int fd) { return g_started_without[fd - 1]; }

void started_as_name(const char* const* argv, Text* name) {
  // argv[0] as the caller gave it; null when the caller gave no arguments.
  TextView file = argv[0] == nullptr ? TextView() : TextView(argv[0]);
  if (const size_t slash = file.find_last_of("/"); slash != TextView::npos) {
    file.remove_prefix(slash + 1);
  }
  // Empty (no argv[0], or one that ends in a slash), "." and ".." (the
  // folder itself or its parent) and anything longer than NAME_MAX name no
  // file the caller could have started.
  if (file.empty() || file == "." || file == ".." || file.size() > NAME_MAX) return;
  // All the memory the display can take, or none: the name is chosen while
  // a failure is being reported, perhaps for want of memory.
  if (!name->try_reserve(file.size() * kDisplayedUnitBytes)) return;
  append_display_text(file, name);
}

PROBE_NAMESPACE_END
}  // namespace probe
