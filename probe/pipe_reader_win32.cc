#include "probe/pipe_reader_win32.h"

#include "probe/native_text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

bool PipeReader::open(Handle* child_end) {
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
    NativeString name(L"\\\\.\\pipe\\probe-");
    append_decimal(GetCurrentProcessId(), &name);
    name.push_back(L'-');
    append_decimal(++serial, &name);
    name.push_back(L'-');
    append_decimal(static_cast<unsigned long long>(now.QuadPart), &name);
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

bool PipeReader::start_read() {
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

bool PipeReader::collect(DWORD* count) {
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

void PipeReader::cancel() {
  if (!pending_) return;
  CancelIoEx(pipe_.get(), &overlapped_);
  DWORD ignored;
  (void)GetOverlappedResult(pipe_.get(), &overlapped_, &ignored, TRUE);
  pending_ = false;
}

void PipeReader::close() {
  cancel();
  pipe_.reset();
  ended_ = true;
}

PROBE_NAMESPACE_END
}  // namespace probe
