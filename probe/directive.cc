#include "probe/directive.h"

#include <cstdlib>
#include <new>
#include <string>

#include "probe/stdio.h"

namespace probe {

namespace {

/// Writes `bytes` to standard error. Nothing more can be done if that fails
/// too, not even for want of memory for the error's text: the status still
/// tells the build tool.
void write_to_error_stream(std::string_view bytes) noexcept {
  try {
    std::string error;
    (void)write_std_stream(StdStream::kError, bytes, &error);
  } catch (const std::bad_alloc&) {
    // See above.
  }
}

}  // namespace

void emit_directive(std::string_view line) {
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line);
  whole.push_back('\n');
  std::string error;
  if (!write_std_stream(StdStream::kOutput, whole, &error)) {
    fail_build("writing to standard output", error);
  }
}

void fail_build(std::string_view step, std::string_view reason) {
  const std::string_view parts[] = {program_name(), ": error: ", step, ": ", reason, "\n"};
  std::string message;
  try {
    for (const std::string_view part : parts) message.append(part);
  } catch (const std::bad_alloc&) {
    message.clear();
  }
  if (!message.empty()) {
    // One write, so the line arrives whole.
    write_to_error_stream(message);
  } else {
    // No memory for the whole line: the same line in parts.
    for (const std::string_view part : parts) write_to_error_stream(part);
  }
  std::_Exit(kFailureStatus);
}

}  // namespace probe
