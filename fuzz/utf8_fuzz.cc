// The UTF-8 check agrees with ICU's strict conversion on every input.

#include <unicode/ustring.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "probe/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<UChar> buffer(size + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(buffer.data(), static_cast<int32_t>(buffer.size()), &length, bytes.data(),
                static_cast<int32_t>(size), &status);
  if (probe::is_valid_utf8(bytes) != U_SUCCESS(status)) std::abort();
  return 0;
}
