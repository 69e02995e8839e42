// A reply body as the service sent it: decoded to valid UTF-8, each broken sequence one U+FFFD,
// whichever charset it declares.
#include "detail.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Well-formed UTF-8 (no surrogates, nothing above U+10FFFF, shortest forms only).
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if ((byte & 0xC0) != 0x80) return false;
      code = (code << 6) | (byte & 0x3F);
    }
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = frerin::relay::detail::decode_utf8_lossy(bytes);
  FUZZ_CHECK(valid_utf8(text));
  // Good text passes untouched; a replacement (3 bytes) stands for at least one byte.
  if (valid_utf8(bytes)) FUZZ_CHECK(text == bytes);
  FUZZ_CHECK(text.size() <= 3 * bytes.size());
  // The same bytes by every other charset a body may declare: valid UTF-8 all the same.
  for (const char* type : {"text/plain; charset=latin1", "text/plain; charset=iso-8859-15",
                           "text/plain; charset=utf-16le", "text/plain; charset=utf-16be"}) {
    const std::string decoded = frerin::relay::detail::decode_body(bytes, std::string(type));
    FUZZ_CHECK(valid_utf8(decoded));
    FUZZ_CHECK(decoded.size() <= 3 * bytes.size());
  }
  return 0;
}
