// The streaming version reader never crashes and agrees, however the text is
// cut into chunks, with the tests' whole-text reference, which agrees with a
// plain, slow reading of the same rules: decode code points one by one, split
// at every full stop, compare the first piece, read the second with arbitrary
// precision. The input's last four bytes seed the cuts, the rest is the
// compiler's output.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "probe/compiler_version.h"
#include "tests/compiler_version_reference.h"

namespace {

/// Decodes one code point at a time and rejects anything not in the
/// well-formed UTF-8 table.
bool plain_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    size_t length;
    std::uint32_t cp;
    if (b0 < 0x80) { length = 1; cp = b0; }
    else if ((b0 & 0xE0) == 0xC0) { length = 2; cp = b0 & 0x1Fu; }
    else if ((b0 & 0xF0) == 0xE0) { length = 3; cp = b0 & 0x0Fu; }
    else if ((b0 & 0xF8) == 0xF0) { length = 4; cp = b0 & 0x07u; }
    else return false;
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

probe::MaybeCompilerVersion plain_reading(std::string_view text) {
  if (!plain_utf8(text)) return {};
  std::vector<std::string> pieces(1);
  for (const char c : text) {
    if (c == '.') pieces.emplace_back();
    else pieces.back() += c;
  }
  if (pieces[0] != "rustc 1" || pieces.size() < 2) return {};
  std::string number = pieces[1];
  if (!number.empty() && number[0] == '+') number.erase(0, 1);
  if (number.empty()) return {};
  for (const char c : number) {
    if (c < '0' || c > '9') return {};
  }
  // Compare as decimal text against the largest value, after leading zeros.
  const size_t first = number.find_first_not_of('0');
  const std::string digits = first == std::string::npos ? "0" : number.substr(first);
  const std::string largest = "4294967295";
  if (digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest)) {
    return {};
  }
  return probe::CompilerVersion{static_cast<std::uint32_t>(std::stoull(digits)),
                                text.find("nightly") != std::string_view::npos};
}

/// The streaming reader's answer for `text` cut into chunks of 0 to 16
/// bytes, their sizes drawn from `seed`.
probe::MaybeCompilerVersion chunked_reading(std::string_view text, std::uint32_t seed) {
  std::minstd_rand sizes(seed);
  probe::CompilerVersionReader reader;
  while (!text.empty()) {
    const size_t size = std::min<size_t>(sizes() % 17, text.size());
    reader.feed(text.substr(0, size));
    text.remove_prefix(size);
  }
  return reader.answer();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto seed = provider.ConsumeIntegral<std::uint32_t>();
  const std::string text = provider.ConsumeRemainingBytesAsString();
  const probe::MaybeCompilerVersion whole = probe_test::parse_compiler_version(text);
  if (whole != plain_reading(text)) std::abort();
  if (chunked_reading(text, seed) != whole) std::abort();
  return 0;
}
