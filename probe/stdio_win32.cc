#include "probe/stdio.h"

#include <windows.h>

#include <new>

#include "probe/native_text.h"
#include "probe/win32.h"

namespace probe {

namespace {

// Constant-initialised: no start-up code runs for them. The name of a file
// is at most 255 UTF-16 units, each escaped in at most 8 bytes (\u{d800}).
char g_program_name[255 * 8];
size_t g_program_name_length = 0;

/// The running executable's file name without its folder and ".exe".
std::wstring own_file_name() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A full buffer means the path was cut short.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) path.erase(0, slash + 1);
  if (path.size() > 4) {
    std::wstring extension = path.substr(path.size() - 4);
    for (wchar_t& c : extension) {
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    if (extension == L".exe") path.resize(path.size() - 4);
  }
  return path;
}

}  // namespace

void prepare_process() {
  // Nothing to do on Windows: handles are not numbered slots that a pipe or
  // file opened later could take over, and a write to a pipe nobody reads
  // fails with an error code rather than a signal.
}

bool write_std_stream(StdStream stream, std::string_view bytes, std::string* error) {
  prepare_process();
  const HANDLE handle =
      GetStdHandle(stream == StdStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  // Started without the stream at all: the lines are lost, as agreed.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count; the file is binary, so a line feed
    // stays a bare line feed.
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      const DWORD code = GetLastError();
      // A handle value that names nothing is "no stream" as well.
      if (code == ERROR_INVALID_HANDLE) return true;
      *error = error_text(code);
      return false;
    }
    // A stream that takes nothing would have the loop spin.
    if (written == 0) {
      *error = error_text(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

std::string_view program_name() {
  if (g_program_name_length == 0) {
    std::string text;
    try {
      text = display_text(own_file_name());
    } catch (const std::bad_alloc&) {
      // Left empty: the fallback below needs no memory.
    }
    std::string_view chosen = text;
    if (chosen.empty() || chosen.size() > sizeof g_program_name) chosen = "probe";
    g_program_name_length = chosen.copy(g_program_name, sizeof g_program_name);
  }
  return {g_program_name, g_program_name_length};
}

}  // namespace probe
