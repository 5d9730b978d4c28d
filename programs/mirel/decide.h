#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mirel {

/// The directive lines of one run, in order: at most one per row of the
/// decision table.
class Directives {
 public:
  /// Appends `line`. There is room for every row; a line past them would be
  /// dropped, which the table's tests would see, rather than overrun.
  void push_back(std::string_view line) {
    if (size_ < kRows) lines_[size_++] = line;
  }

  /// The lines, for range-for and copying.
  const std::string_view* begin() const { return lines_; }
  /// Past the last line.
  const std::string_view* end() const { return lines_ + size_; }

 private:
  /// The rows of the table: ops_bound or collections_bound, then twelve more.
  static constexpr std::size_t kRows = 13;
  std::string_view lines_[kRows];
  std::size_t size_ = 0;
};

/// The directive lines mirel-probe writes, in order, for a compiler of minor
/// version `minor` building for target triple `target`.
Directives directives(std::uint32_t minor, std::string_view target);

}  // namespace mirel
