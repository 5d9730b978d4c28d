#pragma once

#include <stddef.h>
#include <stdint.h>

#include "probe/text.h"

namespace mirel {
PROBE_NAMESPACE_BEGIN

/// The directive lines of one run, in order: at most one per row of the
/// decision table.
class Directives {
 public:
  /// Appends `line`. There is room for every row; a line past them would be
  /// dropped, which the table's tests would see, rather than overrun.
  void push_back(probe::TextView line) {
    if (size_ < kRows) lines_[size_++] = line;
  }

  /// The lines, for range-for and copying.
  const probe::TextView* begin() const { return lines_; }
  /// Past the last line.
  const probe::TextView* end() const { return lines_ + size_; }

 private:
  /// The rows of the table: ops_bound or collections_bound, then twelve more.
  static constexpr size_t kRows = 13;
  probe::TextView lines_[kRows];
  size_t size_ = 0;
};

/// The directive lines mirel-probe writes, in order, for a compiler of minor
/// version `minor` building for target triple `target`.
Directives directives(uint32_t minor, probe::TextView target);

PROBE_NAMESPACE_END
}  // namespace mirel
