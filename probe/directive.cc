#include "probe/directive.h"

#include "probe/program.h"
#include "probe/stdio.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

void emit_directive(TextView line) {
  Text whole;
  if (!whole.try_reserve(line.size() + 1)) fail_out_of_memory();
  whole.append(line);
  whole.push_back('\n');
  TextView error;
  if (!write_std_stream(StdStream::kOutput, whole.view(), &error)) {
    fail_build("writing to standard output", error);
  }
}

PROBE_NAMESPACE_END
}  // namespace probe
