// A stand-in compiler for the black-box tests; the tests copy it into each
// case's folder. Its behaviour comes from files beside its own executable,
// named after its path <self> without ".exe":
//   <self>.conf  seven decimal numbers: the exit status; how many zero bytes
//                to write to standard error; how many 'x' bytes to write to
//                standard output; 1 to end by being killed (SIGKILL,
//                TerminateProcess) instead of exiting; how many milliseconds
//                to pause before counting its parent's threads; 1 to read
//                its standard input to the end first; 1 to close both
//                output streams after its output, and only then pause and
//                record
//   <self>.err   bytes printed on standard error first
//   <self>.out   bytes printed on standard output next
//   <self>.tail  bytes printed on standard output last
// In between, the zero and 'x' bytes go out in turns, a chunk to each
// stream, so that a reader draining one stream to its end before the other
// stalls whichever comes first.
// Before all that (unless told to close its streams first) it records in
// <self>.record how it was started, one "key=value" line each (see
// read_record() in program_runner.h), and how many bytes it read from its
// standard input when it read it. It exits
// with status 99 when <self>.conf is malformed and 98 when it cannot write
// the record. On Windows, when PROBE_TEST_CANARY names a handle it holds,
// it resets that event for the test runner to see.

#ifdef _WIN32
// windows.h before tlhelp32.h, which needs its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

/// Exit statuses of its own, which no test asks for.
constexpr int kNoRecord = 98;
constexpr int kBadConfiguration = 99;

#ifdef _WIN32
using NativeString = std::wstring;
#define NATIVE(text) L##text

FILE* open_file(const NativeString& path, const wchar_t* mode) {
  return _wfopen(path.c_str(), mode);
}
#else
using NativeString = std::string;
#define NATIVE(text) text

FILE* open_file(const NativeString& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}
#endif

/// The whole file at `path`, or an empty string when it cannot be read.
std::string read_whole(const NativeString& path) {
  std::string bytes;
  FILE* file = open_file(path, NATIVE("rb"));
  if (file == nullptr) return bytes;
  char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
  (void)std::fclose(file);
  return bytes;
}

/// Writes all of `bytes` to `stream` and flushes it; false when that fails.
bool put(FILE* stream, std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
         std::fflush(stream) == 0;
}

/// Writes up to one chunk of `byte` to `stream`, taken off `*count`; false
/// when the write fails.
bool put_chunk(FILE* stream, char byte, long long* count) {
  static char buffer[65536];
  const long long chunk = std::min(*count, static_cast<long long>(sizeof buffer));
  std::memset(buffer, byte, static_cast<size_t>(chunk));
  *count -= chunk;
  return put(stream, std::string_view(buffer, static_cast<size_t>(chunk)));
}

/// Creates the file at `path` holding `bytes`; false when that fails.
bool write_whole(const NativeString& path, std::string_view bytes) {
  FILE* file = open_file(path, NATIVE("wb"));
  if (file == nullptr) return false;
  const bool written = put(file, bytes);
  return std::fclose(file) == 0 && written;
}

/// How many bytes `stream` gives until its end.
long long count_to_end(FILE* stream) {
  char buffer[4096];
  long long total = 0;
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    total += static_cast<long long>(count);
  }
  return total;
}

/// Reads `text`, a whole decimal number, into `*number`.
bool parse_number(const std::string& text, long long* number) {
  if (text.empty()) return false;
  char* end;
  errno = 0;
  *number = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

#ifdef _WIN32

std::string utf8_of(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.pop_back();
  return utf8;
}

/// Own path without ".exe".
NativeString own_stem() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  if (path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".exe") == 0) {
    path.resize(path.size() - 4);
  }
  return path;
}

/// The kind of one standard handle: none, char, pipe, disk or unknown.
const char* handle_kind(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR: return "char";
    case FILE_TYPE_PIPE: return "pipe";
    case FILE_TYPE_DISK: return "disk";
    default: return "unknown";
  }
}

/// What must be seen before anything is opened: nothing on Windows, whose
/// handles are recorded through the canary instead.
std::string inherited_descriptors() { return {}; }

/// The record's lines for the arguments and the standard handles.
std::string start_record(int argc, wchar_t** argv) {
  std::string record;
  // The arguments as the C runtime reads the command line, as a real
  // compiler's own start-up does. CommandLineToArgvW would pull in shell32
  // and with it user32 and gdi32: under Wine they double the start time of
  // a program started hundreds of times, and each is one more DLL to
  // initialise, the step where Wine now and then fails a start.
  for (int i = 0; i < argc; ++i) record += (i == 0 ? "arg0=" : "arg=") + utf8_of(argv[i]) + "\n";
  record += std::string("stdin=") + handle_kind(STD_INPUT_HANDLE) + "\nstdout=" +
            handle_kind(STD_OUTPUT_HANDLE) + "\nstderr=" + handle_kind(STD_ERROR_HANDLE) + "\n";
  return record;
}

/// How many threads the process that started this one has, or -1.
long long parent_threads() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  DWORD parent = 0;
  bool found = false;
  PROCESSENTRY32W process{};
  process.dwSize = sizeof process;
  for (BOOL more = Process32FirstW(snapshot, &process); more;
       more = Process32NextW(snapshot, &process)) {
    if (process.th32ProcessID == self) {
      parent = process.th32ParentProcessID;
      found = true;
    }
  }
  long long threads = found ? 0 : -1;
  THREADENTRY32 thread{};
  thread.dwSize = sizeof thread;
  for (BOOL more = Thread32First(snapshot, &thread); found && more;
       more = Thread32Next(snapshot, &thread)) {
    if (thread.th32OwnerProcessID == parent) ++threads;
  }
  CloseHandle(snapshot);
  return threads;
}

void pause_ms(long long ms) { Sleep(static_cast<DWORD>(ms)); }

void touch_canary() {
  const char* value = std::getenv("PROBE_TEST_CANARY");
  long long number;
  if (value == nullptr || !parse_number(value, &number)) return;
  // Fails harmlessly unless the value is the runner's event, inherited.
  ResetEvent(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number)));
}

[[noreturn]] void die() {
  (void)TerminateProcess(GetCurrentProcess(), 9);
  std::abort();
}
#else

NativeString own_stem() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  path.resize(length < 0 ? 0 : static_cast<size_t>(length));
  return path;
}

/// The kind of descriptor `fd`: none, char, pipe, disk or unknown.
const char* fd_kind(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0) return "none";
  if (S_ISCHR(status.st_mode)) return "char";
  if (S_ISFIFO(status.st_mode)) return "pipe";
  if (S_ISREG(status.st_mode)) return "disk";
  return "unknown";
}

/// One "fd=<number> <target>" line per open descriptor. Looked at before
/// anything is opened, so only inherited descriptors show.
std::string inherited_descriptors() {
  std::string listing;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return "fd=unreadable\n";
  const int own = dirfd(fds);
  while (const dirent* entry = readdir(fds)) {
    long long fd;
    if (!parse_number(entry->d_name, &fd) || fd == own) continue;
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    target[n < 0 ? 0 : n] = '\0';
    listing += std::string("fd=") + entry->d_name + " " + target + "\n";
  }
  closedir(fds);
  return listing;
}

/// The record's lines for the arguments, the standard descriptors and the
/// signals found ignored or blocked.
std::string start_record(int argc, char** argv) {
  std::string record;
  for (int i = 0; i < argc; ++i) record += (i == 0 ? "arg0=" : "arg=") + std::string(argv[i]) + "\n";
  record += std::string("stdin=") + fd_kind(0) + "\nstdout=" + fd_kind(1) + "\nstderr=" +
            fd_kind(2) + "\n";
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  // The classic signals only: the C library reserves some real-time ones.
  for (int sig = 1; sig < 32; ++sig) {
    struct sigaction action;
    if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
      record += "ignored=" + std::to_string(sig) + "\n";
    }
    if (sigismember(&blocked, sig) == 1) record += "blocked=" + std::to_string(sig) + "\n";
  }
  return record;
}

/// How many threads the process that started this one has, or -1.
long long parent_threads() {
  const std::string status = read_whole("/proc/" + std::to_string(getppid()) + "/status");
  const std::string key = "\nThreads:";
  const size_t at = status.find(key);
  if (at == std::string::npos) return -1;
  const size_t start = status.find_first_not_of(" \t", at + key.size());
  const size_t end = status.find('\n', at + 1);
  long long threads;
  if (start == std::string::npos || !parse_number(status.substr(start, end - start), &threads)) {
    return -1;
  }
  return threads;
}

void pause_ms(long long ms) {
  timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

void touch_canary() {}

[[noreturn]] void die() {
  (void)raise(SIGKILL);
  std::abort();
}
#endif

}  // namespace

#ifdef _WIN32
// Wide arguments: a path outside the ANSI code page arrives whole.
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  const std::string inherited = inherited_descriptors();
#ifdef _WIN32
  // Bytes leave exactly as given, line feeds included.
  (void)_setmode(_fileno(stdout), _O_BINARY);
  (void)_setmode(_fileno(stderr), _O_BINARY);
#endif
  const NativeString stem = own_stem();
  // Status, error flood, output flood, killed, pause, reads input, closes
  // early: all zero without a configuration.
  long long conf[7] = {};
  const std::string conf_text = read_whole(stem + NATIVE(".conf"));
  if (!conf_text.empty()) {
    size_t start = 0;
    for (long long& value : conf) {
      const size_t end = conf_text.find_first_of(" \n", start);
      if (end == std::string::npos || !parse_number(conf_text.substr(start, end - start), &value)) {
        return kBadConfiguration;
      }
      start = end + 1;
    }
  }
  const long long status = conf[0], killed = conf[3], pause = conf[4], reads_input = conf[5],
                  closes_early = conf[6];
  long long stderr_flood = conf[1], stdout_flood = conf[2];
  const std::string input_record =
      reads_input != 0 ? "input_bytes=" + std::to_string(count_to_end(stdin)) + "\n" : "";

  // A thread its parent starts just after starting this process has had
  // the time to show up by then.
  const auto record = [&] {
    if (pause > 0) pause_ms(pause);
    return write_whole(stem + NATIVE(".record"), start_record(argc, argv) + inherited +
                                                     input_record + "parent_threads=" +
                                                     std::to_string(parent_threads()) + "\n");
  };
  if (closes_early == 0 && !record()) return kNoRecord;
  touch_canary();

  // Once the reader has gone, nothing more can reach it: stop writing.
  if (put(stderr, read_whole(stem + NATIVE(".err"))) &&
      put(stdout, read_whole(stem + NATIVE(".out")))) {
    while ((stderr_flood > 0 || stdout_flood > 0) && put_chunk(stderr, '\0', &stderr_flood) &&
           put_chunk(stdout, 'x', &stdout_flood)) {
    }
    (void)put(stdout, read_whole(stem + NATIVE(".tail")));
  }
  // The reader sees both ends while this process still runs: only a parent
  // that waits for it finds the record.
  if (closes_early != 0) {
    (void)std::fclose(stdout);
    (void)std::fclose(stderr);
    if (!record()) return kNoRecord;
  }
  if (killed != 0) die();
  return static_cast<int>(status);
}
