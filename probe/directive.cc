/*
 * Joins a directive and its line feed in one buffer before writing, and ends the build if the
 * write fails.
 */
#include "probe/directive.h"

#include <string>

#include "probe/program.h"
#include "probe/stdio.h"

namespace probe {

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

}  // namespace probe
