#include <windows.h>

#include <string>
#include <string_view>

#include "probe/env.h"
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
  [[nodiscard]] bool set(HANDLE* handles, size_t count) {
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

/// Bytes asked for by each read of one of the child's streams.
constexpr DWORD kReadSize = 65536;

/// The probe's end of one pipe from the child, read with overlapped calls
/// so that both pipes drain on this one thread. A read in flight is
/// cancelled, and waited for, before the reader goes away.
class PipeReader {
 public:
  /// `buffer` holds kReadSize bytes and outlives the reader.
  explicit PipeReader(char* buffer) : buffer_(buffer) {}
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() { cancel(); }

  /// Creates the pipe under a fresh name: this end for overlapped reads,
  /// `*child_end` an ordinary blocking, inheritable write handle for the
  /// child. False when the system refuses.
  [[nodiscard]] bool open(Handle* child_end) {
    // A manual-reset event: each ReadFile resets it and its completion sets it.
    *event_.out() = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event_.valid()) return false;
    // Named pipes are the only pipes Windows reads overlapped. The name is
    // made of this process's id, a serial and the time, and the first
    // instance flag turns away a name someone else already holds; a bounded
    // number of tries keeps a squatter from looping us forever.
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
      LARGE_INTEGER now{};
      QueryPerformanceCounter(&now);
      const std::wstring name = L"\\\\.\\pipe\\probe-" + std::to_wstring(GetCurrentProcessId()) +
                                L"-" + std::to_wstring(++serial) + L"-" +
                                std::to_wstring(now.QuadPart);
      *pipe_.out() = CreateNamedPipeW(
          name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
          kReadSize, 0, nullptr);
      if (!pipe_.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) continue;
        return false;
      }
      SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
      // With one instance only, nobody else can connect once this has.
      *child_end->out() = CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0,
                                      &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      return child_end->valid();
    }
    return false;
  }

  /// True once the stream has ended or this end was closed.
  bool ended() const { return ended_; }
  /// True while a read is started and not yet collected.
  bool pending() const { return pending_; }
  /// The event that is set when the read in flight finishes.
  HANDLE event() const { return event_.get(); }

  /// Starts the next read. False on a read error; the end of the stream
  /// is not one.
  [[nodiscard]] bool start_read() {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    // A read that completes at once still sets the event and is collected
    // like any other, so both streams take turns.
    const DWORD error =
        ReadFile(pipe_.get(), buffer_, kReadSize, nullptr, &overlapped_) ? 0 : GetLastError();
    if (error == 0 || error == ERROR_IO_PENDING) {
      pending_ = true;
      return true;
    }
    if (error != ERROR_BROKEN_PIPE) return false;
    ended_ = true;
    return true;
  }

  /// Collects the read in flight, if it is finished: `*count` bytes at
  /// data(), zero when it is still running or the stream ended (ended()
  /// tells). False on a read error.
  [[nodiscard]] bool collect(DWORD* count) {
    *count = 0;
    if (GetOverlappedResult(pipe_.get(), &overlapped_, count, FALSE)) {
      // A count of zero is an empty write of the child, not the end.
      pending_ = false;
      return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return true;
    pending_ = false;
    // The last write end closed: the child and whatever inherited it are done.
    if (error != ERROR_BROKEN_PIPE) return false;
    ended_ = true;
    return true;
  }

  /// The bytes of the last read collected.
  const char* data() const { return buffer_; }

  /// Cancels the read in flight, if any, and waits until the system is done
  /// with the buffer and the OVERLAPPED.
  void cancel() {
    if (!pending_) return;
    CancelIoEx(pipe_.get(), &overlapped_);
    DWORD ignored;
    (void)GetOverlappedResult(pipe_.get(), &overlapped_, &ignored, TRUE);
    pending_ = false;
  }

  /// Cancels any read and closes this end, so that a child still writing
  /// fails instead of blocking.
  void close() {
    cancel();
    pipe_.reset();
    ended_ = true;
  }

 private:
  Handle pipe_;
  Handle event_;
  OVERLAPPED overlapped_{};
  char* buffer_;
  bool pending_ = false;
  bool ended_ = false;
};

/// Reads both pipes until each has ended: standard output goes to `sink`,
/// the error stream is thrown away. False on a read or wait error, with the
/// system's error code still in GetLastError().
[[nodiscard]] bool drain(PipeReader* out_pipe, PipeReader* err_pipe, OutputSink* sink) {
  PipeReader* const readers[] = {out_pipe, err_pipe};
  for (;;) {
    HANDLE events[2];
    DWORD waiting = 0;
    for (PipeReader* reader : readers) {
      if (!reader->ended() && !reader->pending() && !reader->start_read()) return false;
      if (reader->pending()) events[waiting++] = reader->event();
    }
    if (waiting == 0) return true;
    const DWORD woken = WaitForMultipleObjects(waiting, events, FALSE, INFINITE);
    if (woken >= WAIT_OBJECT_0 + waiting) return false;
    // Every finished read is collected, not only the one that woke us, so
    // a busy stream cannot starve the other.
    for (PipeReader* reader : readers) {
      if (!reader->pending()) continue;
      DWORD count;
      if (!reader->collect(&count)) return false;
      if (reader == out_pipe) sink->consume(std::string_view(reader->data(), count));
    }
  }
}

/// The folder a system call of the GetSystemDirectoryW kind answers, or an
/// empty string when it fails.
NativeString system_folder(UINT(WINAPI* get)(LPWSTR, UINT)) {
  NativeString folder(MAX_PATH, L'\0');
  for (;;) {
    const UINT length = get(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0) return NativeString();
    if (length < folder.size()) {
      folder.resize(length);
      return folder;
    }
    // Too small: `length` is the size needed, terminating null included.
    folder.resize(length);
  }
}

/// The folder this program's executable is in, or an empty string.
NativeString own_folder() {
  NativeString path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return NativeString();
    // A full buffer means the path was cut short.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(2 * path.size());
  }
  const size_t separator = path.find_last_of(L"\\/");
  return separator == NativeString::npos ? NativeString() : path.substr(0, separator);
}

/// True when `folder`\`name` is a file (not a folder); its path goes into `*path`.
[[nodiscard]] bool file_in(const NativeString& folder, const NativeString& name,
                           NativeString* path) {
  if (folder.empty()) return false;
  *path = folder;
  if (path->back() != L'\\' && path->back() != L'/') path->push_back(L'\\');
  *path += name;
  const DWORD attributes = GetFileAttributesW(path->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

/// Puts the path of the program a bare `name` (no folder, no drive) names
/// into `*path`: the first file of that name, with ".exe" added when it has
/// no extension, in this program's own folder, the system folders, then each
/// folder of PATH. Never the working directory, unless PATH names it. False
/// when there is none.
[[nodiscard]] bool find_program(const NativeString& name, NativeString* path) {
  const NativeString file = name.find(L'.') == NativeString::npos ? name + L".exe" : name;
  const NativeString windows = system_folder(GetWindowsDirectoryW);
  for (const NativeString& folder : {own_folder(), system_folder(GetSystemDirectoryW),
                                     windows.empty() ? windows : windows + L"\\System", windows}) {
    if (file_in(folder, file, path)) return true;
  }
  NativeString search_path;
  std::string not_set;
  if (!read_env_native("PATH", &search_path, &not_set)) return false;
  size_t start = 0;
  while (start <= search_path.size()) {
    size_t end = search_path.find(L';', start);
    if (end == NativeString::npos) end = search_path.size();
    // An empty entry names nothing: the working directory is never implied.
    if (file_in(search_path.substr(start, end - start), file, path)) return true;
    start = end + 1;
  }
  return false;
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
  // A bare name is looked up here: CreateProcessW's own search tries the
  // working directory second, and a probe's working directory is the
  // package being built, downloaded content. A name with a folder or a
  // drive is left to CreateProcessW, which adds ".exe" when it has no
  // extension.
  NativeString found;
  const bool bare = program.find_first_of(L"\\/:") == NativeString::npos;
  if (bare && !find_program(program, &found)) {
    *error = error_text(ERROR_FILE_NOT_FOUND);
    return false;
  }
  const wchar_t* application = bare ? found.c_str() : nullptr;
  std::wstring command_line = L"\"" + program + L"\" ";
  std::wstring wide_argument;
  for (const char* p = argument; *p != '\0'; ++p) {
    wide_argument.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
  }
  append_quoted_argument(&command_line, wide_argument);

  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, OPEN_EXISTING, 0, nullptr));
  // Static rather than on the stack: the programs run with a small stack,
  // and nothing else in the process reads a child's output.
  static char out_buffer[kReadSize];
  static char err_buffer[kReadSize];
  PipeReader out_read(out_buffer), err_read(err_buffer);
  Handle out_write, err_write;
  if (!null_input.valid() || !out_read.open(&out_write) || !err_read.open(&err_write)) {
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
  if (!CreateProcessW(application, command_line.data(), nullptr, nullptr, TRUE,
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

  // Both streams drain on this thread. Normally each read ends with a
  // broken pipe once the child (killed or not) and whatever inherited its
  // ends have closed them. On a read error the reads in flight are
  // cancelled and both ends closed, so that a child still writing fails
  // instead of blocking and the wait below cannot hang.
  // Nothing below allocates until the child has been waited for.
  const bool drained = drain(&out_read, &err_read, sink);
  const DWORD drain_error = drained ? ERROR_SUCCESS : GetLastError();
  out_read.close();
  err_read.close();
  WaitForSingleObject(child.get(), INFINITE);
  if (!drained) {
    *error = error_text(drain_error);
    return false;
  }
  return true;
}

}  // namespace probe
