#include "probe/directive.h"

#include <cstdlib>
#include <string>

#include "probe/stdio.h"

namespace probe {

void emit_directive(std::string_view line) {
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line);
  whole.push_back('\n');
  const std::string error = write_std_stream(StdStream::kOutput, whole);
  if (!error.empty()) fail_build("writing to standard output", error);
}

void fail_build(std::string_view step, std::string_view reason) {
  std::string message;
  message.append(program_name());
  message.append(": error: ");
  message.append(step);
  message.append(": ");
  message.append(reason);
  message.push_back('\n');
  // Nothing more can be done if standard error fails too; the status still
  // tells the build tool.
  (void)write_std_stream(StdStream::kError, message);
  std::_Exit(kFailureStatus);
}

}  // namespace probe
