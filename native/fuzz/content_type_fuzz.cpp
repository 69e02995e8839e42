// A received reply as the relay hands it to the page: the Content-Type value read as text
// or null, the body as UTF-8, the whole answer as one JSON object the page can parse.
// Input: two bytes of status, then the header value, a NUL, then the body.
#include "detail.h"
#include "fuzz_check.h"
#include "relay.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  using namespace frerin::relay;
  HttpReply reply;
  reply.status = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const auto split = rest.find('\0');
  if (split != std::string_view::npos) {
    reply.content_type = std::string(rest.substr(0, split));
    reply.body = std::string(rest.substr(split + 1));
  } else {
    reply.body = std::string(rest);
  }

  const auto type = detail::content_type_text(reply.content_type);
  if (type) {
    FUZZ_CHECK(type == reply.content_type);
    for (const char c : *type) FUZZ_CHECK(c == '\t' || (c >= 0x20 && c <= 0x7E));
  }

  const CommandResult result = read_response(reply, "IMO");
  FUZZ_CHECK(result.ok());
  const CommandResponse* response = &result.value();
  const auto parsed = nlohmann::json::parse(to_json(*response), nullptr, false);
  FUZZ_CHECK(parsed.is_object() && parsed.size() == 3);
  FUZZ_CHECK(parsed["status"] == reply.status);
  FUZZ_CHECK(type ? parsed["content_type"] == *type : parsed["content_type"].is_null());
  FUZZ_CHECK(parsed["body"] == response->body);
  return 0;
}
