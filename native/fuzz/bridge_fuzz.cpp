// A message the page posts to the bridge: read, checked and answered exactly once with a
// reply the page script can parse, whatever the text. The handler reads the arguments the
// way the relay commands do.
#include "bridge.h"
#include "fuzz_check.h"
#include "relay.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace frerin;

bool handle_invocation(shell::Invocation&& invocation) {
  if (invocation.command != "fetch_imo_xml" && invocation.command != "fetch_imo_weather") return false;
  auto query = relay::read_text_argument(invocation.args, "query", invocation.command);
  if (!query.ok()) {
    invocation.responder(query.error());
  } else if (auto invalid = relay::validate_query(query.value(), "IMO")) {
    invocation.responder(*invalid);
  } else {
    invocation.responder(shell::JsonValue{invocation.args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
  }
  return true;
}

const shell::Bridge& bridge() {
  static const shell::Bridge instance(handle_invocation, [](const std::string& url) { FUZZ_CHECK(shell::is_openable_url(url)); },
                                      "t0k3n");
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  int replies = 0;
  bridge().handle(message, "frerin://localhost/index.html", [&](std::string reply) {
    ++replies;
    const auto parsed = nlohmann::json::parse(reply, nullptr, false);
    FUZZ_CHECK(parsed.is_object() && parsed.contains("ok") && parsed["ok"].is_boolean());
    FUZZ_CHECK(parsed["ok"] ? parsed.contains("value") : parsed["error"].is_string());
  });
  FUZZ_CHECK(replies == 1);
  return 0;
}
