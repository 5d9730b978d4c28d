#include <windows.h>

#include <cstdlib>
#include <memory>

#include "probe/handle_win32.h"
#include "probe/stdio.h"
#include "probe/subprocess.h"
#include "probe/win32.h"

namespace probe {

namespace {

/// The attribute list that names the only handles a child may inherit.
class InheritList {
 public:
  InheritList() = default;
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  ~InheritList() {
    if (initialised_) DeleteProcThreadAttributeList(list_);
    if (list_ != nullptr) HeapFree(GetProcessHeap(), 0, list_);
  }

  /// Sets the list to `count` handles at `handles`, which must stay valid
  /// until the child has been created. False when the system refuses.
  bool set(HANDLE* handles, size_t count) {
    SIZE_T size = 0;
    // This first call only reports the size needed, by failing.
    (void)InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    list_ = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
    if (list_ == nullptr || !InitializeProcThreadAttributeList(list_, 1, 0, &size)) return false;
    initialised_ = true;
    return UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                     count * sizeof(HANDLE), nullptr, nullptr) != 0;
  }

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool initialised_ = false;
};

/// A pipe whose write end only is inheritable, for a child's output.
bool make_output_pipe(Handle* read_end, Handle* write_end) {
  if (!CreatePipe(read_end->out(), write_end->out(), nullptr, 0)) return false;
  return SetHandleInformation(write_end->get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) != 0;
}

/// The read size of both drains, each buffer allocated once per query.
constexpr DWORD kDrainBufferSize = 64 * 1024;

/// The error pipe and the buffer its drain reads into.
struct Discard {
  HANDLE pipe;
  char* buffer;
};

/// Reads the pipe of the Discard at `discard` to its end and throws the
/// bytes away. Runs on a thread of its own and calls nothing of the C runtime.
DWORD WINAPI discard_all(void* discard) {
  const auto* job = static_cast<const Discard*>(discard);
  DWORD count;
  while (ReadFile(job->pipe, job->buffer, kDrainBufferSize, &count, nullptr)) {
  }
  return 0;
}

/// Hands everything read from `pipe` through `buffer` (kDrainBufferSize
/// bytes) to `sink` until its writers are gone. Answers 0, or the error code
/// of a failed read.
DWORD read_all(HANDLE pipe, char* buffer, OutputSink* sink) {
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(pipe, buffer, kDrainBufferSize, &count, nullptr)) {
      const DWORD code = GetLastError();
      return code == ERROR_BROKEN_PIPE ? 0 : code;
    }
    // A count of zero is an empty write of the child, not the end.
    sink->consume(std::string_view(buffer, count));
  }
}

}  // namespace

void append_quoted_argument(std::wstring* command_line, std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    command_line->append(argument);
    return;
  }
  command_line->push_back(L'"');
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal except in a run that ends at a double quote.
    command_line->append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    command_line->push_back(c);
    backslashes = 0;
  }
  command_line->append(2 * backslashes, L'\\');
  command_line->push_back(L'"');
}

bool capture_output(const NativeString& program, const char* argument, OutputSink* sink,
                    std::string* error) {
  prepare_process();
  // The program's name is read by CreateProcessW, and again by the child's
  // C runtime, up to the next double quote with no escapes at all: it goes
  // in quotes as it is. A Windows file name cannot hold a double quote, so
  // such a name names no program.
  if (program.empty() || program.find(L'"') != NativeString::npos) {
    *error = error_text(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::wstring command_line = L"\"" + program + L"\" ";
  std::wstring wide_argument;
  for (const char* p = argument; *p != '\0'; ++p) {
    wide_argument.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
  }
  append_quoted_argument(&command_line, wide_argument);

  // On the heap rather than the stack, both drains' buffers in one block;
  // malloc, which cannot throw.
  const std::unique_ptr<char, decltype(&std::free)> buffers(
      static_cast<char*>(std::malloc(2 * kDrainBufferSize)), &std::free);
  if (buffers == nullptr) {
    *error = error_text(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }

  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, OPEN_EXISTING, 0, nullptr));
  Handle out_read, out_write, err_read, err_write;
  if (!null_input.valid() || !make_output_pipe(&out_read, &out_write) ||
      !make_output_pipe(&err_read, &err_write)) {
    *error = error_text(GetLastError());
    return false;
  }
  // Only these three reach the child, whatever else of this process is
  // inheritable (handles it inherited itself, for one).
  HANDLE inherited[] = {null_input.get(), out_write.get(), err_write.get()};
  InheritList inherit_list;
  if (!inherit_list.set(inherited, sizeof inherited / sizeof inherited[0])) {
    *error = error_text(GetLastError());
    return false;
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_input.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = err_write.get();
  startup.lpAttributeList = inherit_list.get();
  PROCESS_INFORMATION process{};
  // No application name: CreateProcessW looks the first token up the
  // platform's usual way (the probe's folder, the working directory, the
  // system folders, PATH) and adds ".exe" to a name without an extension.
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                      EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                      &process)) {
    *error = error_text(GetLastError());
    return false;
  }
  Handle child(process.hProcess);
  Handle child_thread(process.hThread);

  // Only the child may hold the write ends, or the pipes never reach their end.
  null_input.reset();
  out_write.reset();
  err_write.reset();

  // The error stream drains on a second thread while this one reads the
  // output, so a child flooding either one cannot stall. Without that
  // thread, closing the error pipe makes the child's writes there fail
  // instead of block.
  Discard discard{err_read.get(), buffers.get() + kDrainBufferSize};
  Handle drainer(CreateThread(nullptr, 64 * 1024, discard_all, &discard,
                              STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!drainer.valid()) err_read.reset();

  // Nothing below allocates until the child has been waited for.
  const DWORD drain_error = read_all(out_read.get(), buffers.get(), sink);
  // Closing the read end lets a child that is still writing fail and exit,
  // so the waits below cannot hang on a read error.
  out_read.reset();
  if (drainer.valid()) WaitForSingleObject(drainer.get(), INFINITE);
  err_read.reset();
  WaitForSingleObject(child.get(), INFINITE);
  if (drain_error != 0) {
    *error = error_text(drain_error);
    return false;
  }
  return true;
}

}  // namespace probe
