// A stand-in compiler for the black-box tests; the tests copy it into each
// case's folder. Its behaviour comes from files beside its own executable,
// named after its path <self> without ".exe":
//   <self>.conf  five decimal numbers: the exit status; how many zero bytes
//                to write to standard error; how many 'x' bytes to write to
//                standard output; 1 to end by being killed (SIGKILL,
//                TerminateProcess) instead of exiting; how many milliseconds
//                to pause before counting its parent's threads
//   <self>.out   bytes printed on standard output first
//   <self>.tail  bytes printed on standard output last
// In between, the zero and 'x' bytes go out in turns, a chunk to each
// stream, so that a reader draining one stream to its end before the other
// stalls whichever comes first.
// Before all that it records in <self>.record how it was started, one
// "key=value" line each (see read_record() in program_runner.h). On
// Windows, when PROBE_TEST_CANARY names a handle it holds, it resets that
// event for the test runner to see.

#ifdef _WIN32
// windows.h before shellapi.h and tlhelp32.h, which need its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

#ifdef _WIN32
using NativeString = std::wstring;
#define NATIVE(text) L##text

FILE* open_file(const NativeString& path, const wchar_t* mode) { return _wfopen(path.c_str(), mode); }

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
std::string record_inherited() { return {}; }

void record_start(FILE* record, int, char**) {
  // The arguments as the platform's standard rules read the command line.
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; args != nullptr && i < count; ++i) {
    std::fprintf(record, "%s=%s\n", i == 0 ? "arg0" : "arg", utf8_of(args[i]).c_str());
  }
  LocalFree(args);
  std::fprintf(record, "stdin=%s\nstdout=%s\nstderr=%s\n", handle_kind(STD_INPUT_HANDLE),
               handle_kind(STD_OUTPUT_HANDLE), handle_kind(STD_ERROR_HANDLE));
}

/// How many threads the process that started this one has, or -1.
long parent_threads() {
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
  long threads = found ? 0 : -1;
  THREADENTRY32 thread{};
  thread.dwSize = sizeof thread;
  for (BOOL more = Thread32First(snapshot, &thread); found && more;
       more = Thread32Next(snapshot, &thread)) {
    if (thread.th32OwnerProcessID == parent) ++threads;
  }
  CloseHandle(snapshot);
  return threads;
}

void pause_ms(long ms) { Sleep(static_cast<DWORD>(ms)); }

void touch_canary() {
  const char* value = std::getenv("PROBE_TEST_CANARY");
  if (value == nullptr) return;
  const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(value, nullptr, 10)));
  // Fails harmlessly unless the value is the runner's event, inherited.
  ResetEvent(handle);
}

[[noreturn]] void die() { TerminateProcess(GetCurrentProcess(), 9); std::abort(); }
#else
using NativeString = std::string;
#define NATIVE(text) text

FILE* open_file(const NativeString& path, const char* mode) { return std::fopen(path.c_str(), mode); }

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
std::string record_inherited() {
  std::string listing;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return "fd=unreadable\n";
  const int own = dirfd(fds);
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    target[n < 0 ? 0 : n] = '\0';
    listing += std::string("fd=") + entry->d_name + " " + target + "\n";
  }
  closedir(fds);
  return listing;
}

void record_start(FILE* record, int argc, char** argv) {
  for (int i = 0; i < argc; ++i) std::fprintf(record, "%s=%s\n", i == 0 ? "arg0" : "arg", argv[i]);
  std::fprintf(record, "stdin=%s\nstdout=%s\nstderr=%s\n", fd_kind(0), fd_kind(1), fd_kind(2));
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  // The classic signals only: the C library reserves some real-time ones.
  for (int sig = 1; sig < 32; ++sig) {
    struct sigaction action;
    if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
      std::fprintf(record, "ignored=%d\n", sig);
    }
    if (sigismember(&blocked, sig) == 1) std::fprintf(record, "blocked=%d\n", sig);
  }
}

/// How many threads the process that started this one has, or -1.
long parent_threads() {
  const std::string status = "/proc/" + std::to_string(getppid()) + "/status";
  FILE* file = std::fopen(status.c_str(), "r");
  if (file == nullptr) return -1;
  long threads = -1;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::sscanf(line, "Threads: %ld", &threads) == 1) break;
  }
  std::fclose(file);
  return threads;
}

void pause_ms(long ms) {
  timespec wait{ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

void touch_canary() {}

[[noreturn]] void die() { raise(SIGKILL); std::abort(); }
#endif

std::string read_whole(const NativeString& path) {
  std::string bytes;
  FILE* file = open_file(path, NATIVE("rb"));
  if (file == nullptr) return bytes;
  char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
  std::fclose(file);
  return bytes;
}

/// Writes up to one chunk of `byte` to `stream`, taken off `*count`; false
/// when the write fails.
bool write_chunk(FILE* stream, char byte, long* count) {
  char buffer[65536];
  const long size = static_cast<long>(sizeof buffer);
  const long chunk = *count < size ? *count : size;
  std::memset(buffer, byte, static_cast<size_t>(chunk));
  *count -= chunk;
  return std::fwrite(buffer, 1, static_cast<size_t>(chunk), stream) == static_cast<size_t>(chunk) &&
         std::fflush(stream) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string inherited = record_inherited();
#ifdef _WIN32
  // Bytes leave exactly as given, line feeds included.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const NativeString stem = own_stem();
  int status = 0, killed = 0;
  long stderr_flood = 0, stdout_flood = 0, pause = 0;
  if (FILE* conf = open_file(stem + NATIVE(".conf"), NATIVE("rb"))) {
    if (std::fscanf(conf, "%d %ld %ld %d %ld", &status, &stderr_flood, &stdout_flood, &killed,
                    &pause) != 5) {
      status = 99;
    }
    std::fclose(conf);
  }
  // A thread its parent starts just after starting this process has had
  // the time to show up by then.
  if (pause > 0) pause_ms(pause);
  if (FILE* record = open_file(stem + NATIVE(".record"), NATIVE("wb"))) {
    record_start(record, argc, argv);
    std::fputs(inherited.c_str(), record);
    std::fprintf(record, "parent_threads=%ld\n", parent_threads());
    std::fclose(record);
  }
  touch_canary();

  const std::string out = read_whole(stem + NATIVE(".out"));
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  while (stderr_flood > 0 || stdout_flood > 0) {
    if (!write_chunk(stderr, '\0', &stderr_flood) || !write_chunk(stdout, 'x', &stdout_flood)) {
      break;
    }
  }
  const std::string tail = read_whole(stem + NATIVE(".tail"));
  std::fwrite(tail.data(), 1, tail.size(), stdout);
  std::fflush(stdout);
  if (killed != 0) die();
  return status;
}
