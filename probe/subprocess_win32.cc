#include <windows.h>

#include "probe/command_line_win32.h"
#include "probe/error_text_win32.h"
#include "probe/handle_win32.h"
#include "probe/pipe_reader_win32.h"
#include "probe/program_search_win32.h"
#include "probe/subprocess.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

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
      if (reader == out_pipe) sink->consume(TextView(reader->data(), count));
    }
  }
}

/// Finds what `program` names and builds its command line with `argument`.
/// `*application` is the program found for a bare name, and stays empty for
/// a name with a folder or a drive, which CreateProcessW resolves itself.
/// False when no program can have that name.
[[nodiscard]] bool resolve_command(const NativeString& program, const char* argument,
                                   NativeString* application, NativeString* command_line) {
  // The program's name is read by CreateProcessW, and again by the child's
  // C runtime, up to the next double quote with no escapes at all: it goes
  // in quotes as it is. A Windows file name cannot hold a double quote, so
  // such a name names no program.
  if (program.empty() || program.view().find(L'"') != NativeView::npos) return false;
  // A bare name is looked up here: CreateProcessW's own search tries the
  // working directory second, and a probe's working directory is the
  // package being built, downloaded content. A name with a folder or a
  // drive is left to CreateProcessW, which adds ".exe" when it has no
  // extension.
  const bool bare = program.view().find_first_of(L"\\/:") == NativeView::npos;
  if (bare && !find_program(program, this_process_search(), application)) return false;
  command_line->assign(L"\"").append(program).append(L"\" ");
  NativeString wide_argument;
  for (const char* p = argument; *p != '\0'; ++p) {
    wide_argument.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
  }
  append_quoted_argument(command_line, wide_argument);
  return true;
}

/// Starts the child with standard input from the null device and its
/// output and error streams into new pipes read by `out_read` and
/// `err_read`; `*child` then owns the process. Only the three standard
/// handles reach the child, and none is left open here once it runs.
[[nodiscard]] bool start_child(const NativeString& application, NativeString* command_line,
                               PipeReader* out_read, PipeReader* err_read, Handle* child,
                               TextView* error) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, OPEN_EXISTING, 0, nullptr));
  Handle out_write, err_write;
  if (!null_input.valid() || !out_read->open(&out_write) || !err_read->open(&err_write)) {
    return fail_with_last_error(error);
  }
  // Only these three reach the child, whatever else of this process is
  // inheritable (handles it inherited itself, for one).
  HANDLE inherited[] = {null_input.get(), out_write.get(), err_write.get()};
  InheritList inherit_list;
  if (!inherit_list.set(inherited, sizeof inherited / sizeof inherited[0])) {
    return fail_with_last_error(error);
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_input.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = err_write.get();
  startup.lpAttributeList = inherit_list.get();
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), command_line->data(),
                      nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                      &startup.StartupInfo, &process)) {
    return fail_with_last_error(error);
  }
  *child->out() = process.hProcess;
  CloseHandle(process.hThread);
  // Returning closes this side's copies of the child's ends: only the child
  // may hold the write ends, or the pipes never reach their end.
  return true;
}

}  // namespace

bool capture_output(const NativeString& program, const char* argument, OutputSink* sink,
                    TextView* error) {
  NativeString application;
  NativeString command_line;
  if (!resolve_command(program, argument, &application, &command_line)) {
    *error = error_text(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // Static rather than on the stack: the programs run with a small stack,
  // and nothing else in the process reads a child's output.
  static char out_buffer[PipeReader::kReadSize];
  static char err_buffer[PipeReader::kReadSize];
  PipeReader out_read(out_buffer), err_read(err_buffer);
  Handle child;
  if (!start_child(application, &command_line, &out_read, &err_read, &child, error)) return false;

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

PROBE_NAMESPACE_END
}  // namespace probe
