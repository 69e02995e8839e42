// The page's query text: the check every command makes, then the address the relay sends.
// The first byte picks the case: a query behind a fixed endpoint, or any address at all
// (a redirect's Location goes through the same normalising).
#include "detail.h"
#include "fuzz_check.h"
#include "relay.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool sendable(unsigned char byte) { return byte >= 0x21 && byte <= 0x7E; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  using namespace frerin::relay;

  if (data[0] & 1) {
    // Any address: only memory and undefined-behaviour faults count here.
    const std::string sent = detail::normalize_address(text);
    FUZZ_CHECK(sent.size() <= 3 * text.size());
    return 0;
  }

  const auto invalid = validate_query(text, "IMO");
  const bool refused = text.size() > 2048 || text.find_first_of("#\r\n") != std::string_view::npos;
  FUZZ_CHECK(invalid.has_value() == refused);
  if (invalid) {
    FUZZ_CHECK(invalid->message == "Invalid IMO query.");
    return 0;
  }
  static const std::string endpoint = default_settings().imo_xml + "/?";
  const std::string sent = detail::normalize_address(endpoint + std::string(text));
  // The endpoint stays as it is, and every byte of the query goes out visible and unambiguous.
  FUZZ_CHECK(sent.compare(0, endpoint.size(), endpoint) == 0);
  for (const char c : sent) FUZZ_CHECK(sendable(static_cast<unsigned char>(c)));
  FUZZ_CHECK(sent.find('#') == std::string::npos);
  return 0;
}
