// The UTF-8 check agrees with ICU's strict conversion on every input, and
// the validator fed byte by byte agrees with it fed the whole.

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
  const bool valid = probe::is_valid_utf8(bytes);
  if (valid != U_SUCCESS(status)) std::abort();
  probe::Utf8Validator validator;
  for (const char byte : bytes) validator.feed(std::string_view(&byte, 1));
  if (validator.valid() != valid) std::abort();
  return 0;
}
