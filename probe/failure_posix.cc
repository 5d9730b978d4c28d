#include <limits.h>

#include "probe/failure.h"
#include "probe/native_text.h"

namespace probe {

std::string started_as_name(const char* const* argv) {
  // argv[0] as the caller gave it; null when the caller gave no arguments.
  std::string_view name = argv[0] == nullptr ? std::string_view() : std::string_view(argv[0]);
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // Empty (no argv[0], or one that ends in a slash), "." and ".." (the
  // folder itself or its parent) and anything longer than NAME_MAX name no
  // file the caller could have started.
  if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX) return {};
  return display_text(NativeString(name));
}

}  // namespace probe
