// A stand-in compiler for the black-box tests; the tests copy it into each
// case's folder. Its behaviour comes from files beside its own executable,
// named after its path <self> without ".exe":
//   <self>.conf  four decimal numbers: the exit status; how many zero bytes
//                to write to standard error first; how many 'x' bytes to
//                write to standard output after <self>.out; 1 to end by being
//                killed (SIGKILL, TerminateProcess) instead of exiting
//   <self>.out   bytes printed on standard output
//   <self>.tail  bytes printed on standard output after the 'x' bytes
// Before all that it records in <self>.record how it was started (see
// read_record() in program_runner.h). On Windows, when PROBE_TEST_CANARY
// names a handle it holds, it resets that event for the test runner to see.

#ifdef _WIN32
// windows.h before shellapi.h, which needs its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <signal.h>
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

void record_start(FILE* record, int argc, char** argv) {
  for (int i = 0; i < argc; ++i) std::fprintf(record, "%s=%s\n", i == 0 ? "arg0" : "arg", argv[i]);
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

void write_repeated(FILE* stream, char byte, long count) {
  char buffer[65536];
  std::memset(buffer, byte, sizeof buffer);
  while (count > 0) {
    const size_t chunk = count < static_cast<long>(sizeof buffer) ? static_cast<size_t>(count) : sizeof buffer;
    if (std::fwrite(buffer, 1, chunk, stream) != chunk) return;
    count -= static_cast<long>(chunk);
  }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Bytes leave exactly as given, line feeds included.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const NativeString stem = own_stem();
  if (FILE* record = open_file(stem + NATIVE(".record"), NATIVE("wb"))) {
    record_start(record, argc, argv);
    std::fclose(record);
  }
  touch_canary();

  int status = 0, killed = 0;
  long stderr_flood = 0, stdout_flood = 0;
  if (FILE* conf = open_file(stem + NATIVE(".conf"), NATIVE("rb"))) {
    if (std::fscanf(conf, "%d %ld %ld %d", &status, &stderr_flood, &stdout_flood, &killed) != 4) status = 99;
    std::fclose(conf);
  }
  write_repeated(stderr, '\0', stderr_flood);
  std::fflush(stderr);
  const std::string out = read_whole(stem + NATIVE(".out"));
  std::fwrite(out.data(), 1, out.size(), stdout);
  write_repeated(stdout, 'x', stdout_flood);
  const std::string tail = read_whole(stem + NATIVE(".tail"));
  std::fwrite(tail.data(), 1, tail.size(), stdout);
  std::fflush(stdout);
  if (killed != 0) die();
  return status;
}
