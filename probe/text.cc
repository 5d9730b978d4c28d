#include "probe/text.h"

#include <stdlib.h>

namespace probe {
PROBE_NAMESPACE_BEGIN

bool resize_block(void** block, size_t bytes) noexcept {
  if (bytes == 0) {
    free(*block);
    *block = nullptr;
    return true;
  }
  void* const resized = realloc(*block, bytes);
  if (resized == nullptr) return false;
  *block = resized;
  return true;
}

void* OwnAllocation::operator new(size_t size) noexcept {
  void* block = nullptr;
  if (!resize_block(&block, size)) fail_out_of_memory();
  return block;
}

void OwnAllocation::operator delete(void* block) noexcept { (void)resize_block(&block, 0); }

PROBE_NAMESPACE_END
}  // namespace probe
