// The test runner on Windows: CreateProcessW with an explicit environment
// block and exactly the standard handles a case asks for, none of them
// included (no handle at all) when the case says so.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "probe/handle_win32.h"
#include "probe/utf8.h"
#include "tests/program_runner.h"

namespace probe_test {

namespace fs = std::filesystem;
using probe::Handle;

namespace {

[[noreturn]] void fail(const std::string& what) {
  const DWORD code = GetLastError();
  throw std::runtime_error(what + ": " + os_error("", code));
}

/// UTF-16 from generalised UTF-8: every code point, surrogates included.
/// The library's decoder reads everything but the surrogates, which strict
/// UTF-8 refuses and the tests write on purpose: ED A0..BF 80..BF.
std::wstring widen(std::string_view text) {
  std::wstring wide;
  probe::TextView rest = text;
  while (!rest.empty()) {
    char32_t c;
    if (!probe::take_utf8_code_point(&rest, &c)) {
      const auto byte = [&rest](size_t i) { return static_cast<unsigned char>(rest[i]); };
      if (rest.size() < 3 || byte(0) != 0xED || byte(1) < 0xA0 || byte(1) > 0xBF ||
          (byte(2) & 0xC0u) != 0x80) {
        throw std::invalid_argument("no Windows text is written this way: " + std::string(text));
      }
      c = 0xD000u | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
      rest.remove_prefix(3);
    }
    if (c >= 0x10000) {
      wide.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      wide.push_back(static_cast<wchar_t>(c));
    }
  }
  return wide;
}

/// Generalised UTF-8 from UTF-16: an unpaired surrogate keeps its value.
std::string narrow(std::wstring_view wide) {
  probe::Text text;
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<char16_t>(wide[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      const char32_t low = static_cast<char16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // The library's encoder writes a surrogate like any other code point.
    probe::append_utf8(c, &text);
  }
  return std::string(text.c_str(), text.size());
}

/// Wine's own mapping from a path of the machine it runs on to a Windows
/// path, or null when this is not Wine.
using WineDosFileName = WCHAR*(CDECL*)(const char*);
WineDosFileName wine_dos_file_name() {
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) return nullptr;
  return reinterpret_cast<WineDosFileName>(
      reinterpret_cast<void*>(GetProcAddress(kernel32, "wine_get_dos_file_name")));
}

/// The Windows path of `host_path`, a path of the machine Wine runs on, or
/// nothing when this is not Wine.
std::optional<fs::path> from_host(const char* host_path) {
  const WineDosFileName convert = wine_dos_file_name();
  if (convert == nullptr) return std::nullopt;
  WCHAR* converted = convert(host_path);
  if (converted == nullptr) return std::nullopt;
  fs::path path(converted);
  HeapFree(GetProcessHeap(), 0, converted);
  return path;
}

/// The reader of one pipe on a thread of its own, so that both of a
/// program's output pipes drain together.
class PipeReader {
 public:
  PipeReader(HANDLE pipe, std::string* sink)
      : thread_([pipe, sink] {
          char buffer[65536];
          DWORD count;
          while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr)) sink->append(buffer, count);
        }) {}
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() { thread_.join(); }

 private:
  std::thread thread_;
};

/// Runs `program` once as run_process() describes. Empty when Wine refused
/// to create the process at all (see run_process); nothing of the program
/// ran then.
std::optional<RunResult> run_once(const fs::path& program, const RunOptions& options) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Handle err_read, err_write;
  if (!CreatePipe(err_read.out(), err_write.out(), &inheritable, 0)) fail("CreatePipe");
  SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);

  Handle out_read, out_write;
  HANDLE out_handle = nullptr;
  switch (options.output) {
    case Output::kCaptured:
    case Output::kNoReader:
      if (!CreatePipe(out_read.out(), out_write.out(), &inheritable, 0)) fail("CreatePipe");
      SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
      // Closed before the program starts, so its first write must fail.
      if (options.output == Output::kNoReader) out_read.reset();
      out_handle = out_write.get();
      break;
    case Output::kClosed:
      out_handle = nullptr;
      break;
    case Output::kInvalidHandle:
      out_handle = INVALID_HANDLE_VALUE;
      break;
    case Output::kFull: {
      const std::optional<fs::path> full = from_host("/dev/full");
      if (!full) throw std::logic_error("no full device here; ask full_device_available() first");
      *out_write.out() = CreateFileW(full->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr);
      if (!out_write.valid()) fail("opening the full device");
      out_handle = out_write.get();
      break;
    }
    case Output::kReadOnly:
      *out_write.out() = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr);
      if (!out_write.valid()) fail("opening NUL");
      out_handle = out_write.get();
      break;
  }

  Handle input;
  if (options.input) {
    Handle input_write;
    if (!CreatePipe(input.out(), input_write.out(), &inheritable, 0)) fail("CreatePipe");
    SetHandleInformation(input_write.get(), HANDLE_FLAG_INHERIT, 0);
    // Small enough for the pipe's buffer: nothing reads while it is written.
    DWORD written = 0;
    if (!WriteFile(input_write.get(), options.input->data(),
                   static_cast<DWORD>(options.input->size()), &written, nullptr) ||
        written != options.input->size()) {
      fail("WriteFile");
    }
  } else if (!options.close_stdin) {
    *input.out() = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inheritable, OPEN_EXISTING, 0, nullptr);
    if (!input.valid()) fail("opening NUL");
  }

  std::vector<std::string> env = options.env;
  Handle canary;
  if (options.canary) {
    // Manual reset and set: only a reset by someone holding it clears it.
    *canary.out() = CreateEventW(&inheritable, TRUE, TRUE, nullptr);
    if (!canary.valid()) fail("CreateEventW");
    env.push_back("PROBE_TEST_CANARY=" +
                  std::to_string(reinterpret_cast<std::uintptr_t>(canary.get())));
  }
  std::wstring block;
  for (const std::string& entry : env) {
    block += widen(entry);
    block.push_back(L'\0');
  }
  // An empty block still needs its two terminating nulls.
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');

  // The program inherits its standard handles and the canary, nothing else
  // of the runner.
  std::vector<HANDLE> inherited;
  for (HANDLE handle : {input.get(), out_handle, err_write.get(), canary.get()}) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) inherited.push_back(handle);
  }
  SIZE_T size = 0;
  (void)InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> list_memory(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) fail("InitializeProcThreadAttributeList");
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    DeleteProcThreadAttributeList(list);
    fail("UpdateProcThreadAttribute");
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = out_handle;
  startup.StartupInfo.hStdError = err_write.get();
  startup.lpAttributeList = list;
  std::wstring command_line = L"\"" + program.native() + L"\"";
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(
      program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
      CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, block.data(),
      options.cwd.empty() ? nullptr : options.cwd.c_str(), &startup.StartupInfo, &process);
  DeleteProcThreadAttributeList(list);
  if (!started) {
    if (GetLastError() == ERROR_INTERNAL_ERROR) return std::nullopt;
    fail("starting " + text_of(program));
  }
  Handle child(process.hProcess);
  Handle child_thread(process.hThread);
  input.reset();
  out_write.reset();
  err_write.reset();

  RunResult result;
  {
    PipeReader errors(err_read.get(), &result.err);
    if (out_read.valid()) {
      char buffer[65536];
      DWORD count;
      while (ReadFile(out_read.get(), buffer, sizeof buffer, &count, nullptr)) {
        result.out.append(buffer, count);
      }
    }
  }
  WaitForSingleObject(child.get(), INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.get(), &status);
  result.exit_status = static_cast<int>(status);
  if (canary.valid()) result.canary_reached = WaitForSingleObject(canary.get(), 0) == WAIT_TIMEOUT;
  return result;
}

/// When the file at `path` was last written; nothing when it is not there.
std::optional<fs::file_time_type> written_at(const fs::path& path) {
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return time;
}

/// Under Wine, the record file of the fake compiler that RUSTC names by its
/// path in `options`; nothing otherwise.
std::optional<fs::path> watched_record(const RunOptions& options) {
  if (wine_dos_file_name() == nullptr) return std::nullopt;
  for (const std::string& entry : options.env) {
    if (entry.rfind("RUSTC=", 0) != 0) continue;
    // Some cases name no path at all, or one in text no path is written in.
    try {
      const std::string stem = sidecar_stem(path_of(entry.substr(6)));
      std::error_code error;
      if (!path_of(stem).is_absolute() || !fs::exists(path_of(stem + ".conf"), error)) break;
      return path_of(stem + ".record");
    } catch (const std::exception&) {
      break;
    }
  }
  return std::nullopt;
}

/// True when a run looks like Wine failing to start the program: its loader
/// ends a process whose DLLs it could not load or initialise before main
/// runs, with STATUS_DLL_NOT_FOUND or STATUS_DLL_INIT_FAILED, and with
/// WINEDEBUG=-all says nothing. No program of the suite ends that way.
bool failed_to_start(const RunResult& result, ULONGLONG elapsed_ms) {
  const auto status = static_cast<DWORD>(result.exit_status);
  return (status == 0xC0000135 || status == 0xC0000142) && result.out.empty() &&
         result.err.empty() && !result.canary_reached && elapsed_ms < 3000;
}

}  // namespace

RunResult run_process(const fs::path& program, const RunOptions& options) {
  if (options.block_usr1 || options.file_size_limit >= 0) {
    throw std::logic_error("signal masks and file size limits exist on POSIX only");
  }
  // Wine now and then fails to start a program at all: either the process
  // is never created (ERROR_INTERNAL_ERROR from CreateProcessW, when its
  // loader could not be started), or its loader ends it before main. The
  // same failure can meet the fake compiler the program starts, which then
  // writes no record. Those, and only those, are tried again, and said each
  // time; a program that did not start the compiler for its own reasons
  // runs again to the same result.
  constexpr int kTries = 3;
  const std::optional<fs::path> record = watched_record(options);
  for (int attempt = 1;; ++attempt) {
    const std::optional<fs::file_time_type> recorded = record ? written_at(*record) : std::nullopt;
    const ULONGLONG start = GetTickCount64();
    std::optional<RunResult> result = run_once(program, options);
    const ULONGLONG elapsed_ms = GetTickCount64() - start;
    if (!result) {
      if (attempt == kTries) {
        SetLastError(ERROR_INTERNAL_ERROR);
        fail("starting " + text_of(program));
      }
      std::fprintf(stderr, "program runner: Wine could not create a process for %s (error %lu); "
                   "starting it again\n",
                   text_of(program).c_str(), static_cast<unsigned long>(ERROR_INTERNAL_ERROR));
      continue;
    }
    if (attempt == kTries) return *std::move(result);
    if (failed_to_start(*result, elapsed_ms)) {
      std::fprintf(stderr, "program runner: %s ended with status 0x%lX after %llu ms without "
                   "output: Wine failed to start it; starting it again\n",
                   text_of(program).c_str(), static_cast<unsigned long>(result->exit_status),
                   static_cast<unsigned long long>(elapsed_ms));
      continue;
    }
    if (!record || written_at(*record) != recorded) return *std::move(result);
    std::fprintf(stderr, "program runner: %s did not start the compiler RUSTC names, which Wine "
                 "now and then fails to start; starting it again\n",
                 text_of(program).c_str());
  }
}

bool full_device_available() {
  // Only Wine shows a device of the machine it runs on; Windows has none.
  const std::optional<fs::path> full = from_host("/dev/full");
  if (!full) return false;
  const Handle device(CreateFileW(full->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
  return device.valid();
}

TempDir::TempDir() {
  static unsigned counter = 0;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = base / ("probe-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(GetTickCount64()) + "-" + std::to_string(++counter));
    if (CreateDirectoryW(path_.c_str(), nullptr)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  fail("creating a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path path_of(const std::string& text) { return fs::path(widen(text)); }

std::string text_of(const fs::path& path) { return narrow(path.native()); }

std::string working_directory_text(const fs::path& dir) {
  std::wstring full(32768, L'\0');
  const DWORD length =
      GetFullPathNameW(dir.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) fail("GetFullPathNameW");
  full.resize(length);
  return narrow(full);
}

std::string os_error(const char*, unsigned long windows_code) {
  wchar_t buffer[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                    FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                nullptr, windows_code, 0, buffer, 512, nullptr);
  while (length > 0 && (buffer[length - 1] == L' ' || buffer[length - 1] == L'\r' ||
                        buffer[length - 1] == L'\n' || buffer[length - 1] == L'.')) {
    --length;
  }
  std::string text = narrow(std::wstring_view(buffer, length));
  if (!text.empty()) text.push_back(' ');
  return text + "(error " + std::to_string(windows_code) + ")";
}

std::vector<std::string> base_environment() {
  wchar_t windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  // Parts of the system expect SystemRoot in every process.
  return {"PATH=" + system_search_path(), "SystemRoot=" + narrow(std::wstring_view(windows, length))};
}

std::string system_search_path() {
  wchar_t system[MAX_PATH], windows[MAX_PATH];
  const UINT system_length = GetSystemDirectoryW(system, MAX_PATH);
  const UINT windows_length = GetWindowsDirectoryW(windows, MAX_PATH);
  return narrow(std::wstring_view(system, system_length)) + kPathListSeparator +
         narrow(std::wstring_view(windows, windows_length));
}

fs::path build_path(const char* path) {
  // A cross build writes down paths of the build machine ("/work/...");
  // Wine shows that machine's root on a drive of its own.
  if (path[0] == '/') {
    if (std::optional<fs::path> converted = from_host(path)) return *converted;
  }
  return path_of(path);
}

}  // namespace probe_test
