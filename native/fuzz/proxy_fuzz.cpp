// The proxy variables come from the environment the program was started in. Input: the
// variables and an address, separated by newlines (HTTP_PROXY, HTTPS_PROXY, ALL_PROXY,
// NO_PROXY, the address); a missing line is an unset variable.
#include "detail.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace frerin::relay::detail;
  std::vector<std::string> lines;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (;;) {
    const auto end = rest.find('\n');
    lines.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  const auto line = [&](std::size_t index) -> std::optional<std::string> {
    return index < lines.size() - 1 ? std::optional<std::string>(lines[index]) : std::nullopt;
  };
  const char* names[] = {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"};
  const ProxyEnvironment environment = ProxyEnvironment::from([&](const char* name) -> std::optional<std::string> {
    for (std::size_t i = 0; i < 4; ++i) {
      if (std::string_view(name) == names[i]) return line(i);
    }
    return std::nullopt;
  });
  const std::string& address = lines.back();
  const std::string proxy = proxy_for(address, environment);
  if (environment.no_proxy && *environment.no_proxy == "*") FUZZ_CHECK(proxy.empty());
  if (environment.no_proxy) no_proxy_matches(*environment.no_proxy, address, std::nullopt);
  return 0;
}
