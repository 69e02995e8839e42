/*
 * Finds a test's service origin on the process's own command line and prepares a script that shows
 * an origin to the page. service_origin looks its flag up through command_line_value and keeps the
 * value only if is_loopback_origin accepts it. page_script does no such check on what it is given.
 */
#include "test_options.h"

#include "shell_contract.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace frerin::host::test_options {

// The kernel ends each argument with a NUL byte, so the loop cuts there; the first argument that
// starts with the flag wins.
std::optional<std::string> command_line_value(std::string_view flag) {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (std::size_t start = 0; start < line.size();) {
    std::size_t end = line.find('\0', start);
    if (end == std::string::npos) end = line.size();
    const std::string_view argument(line.data() + start, end - start);
    if (argument.substr(0, flag.size()) == flag) return std::string(argument.substr(flag.size()));
    start = end + 1;
  }
  return std::nullopt;
}

bool is_loopback_origin(std::string_view origin) {
  constexpr std::string_view kPrefix = "http://127.0.0.1:";
  if (origin.substr(0, kPrefix.size()) != kPrefix) return false;
  const std::string_view port = origin.substr(kPrefix.size());
  // Five digits keep the sum below at 99999 or less; 65536 passes here and fails the final
  // comparison.
  if (port.empty() || port.size() > 5 || port.front() == '0') return false;
  long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 65535;
}

const ServiceOrigin& service_origin() {
  // Worked out once, on the first call; later calls get the same result.
  static const ServiceOrigin given = [] {
    ServiceOrigin result;
    const auto value = command_line_value("--service-origin=");
    if (!value) return result;
    if (is_loopback_origin(*value)) {
      result.origin = *value;
    } else {
      result.error = "--service-origin takes http://127.0.0.1:PORT, not: " + *value;
    }
    return result;
  }();
  return given;
}

std::string page_script(std::string_view origin) {
  // dump() adds the quotes and escapes, so the origin becomes one JavaScript string literal.
  return "Object.defineProperty(window, '" + std::string(shell::contract::kTestServiceOrigin) +
         "', { value: " + nlohmann::json(std::string(origin)).dump() +
         ", writable: false, enumerable: false, configurable: false });\n";
}

}  // namespace frerin::host::test_options
