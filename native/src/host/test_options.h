// Run-time options of the program's test builds (FRERIN_HOST_TEST_BUILD): the tests start
// it with the addresses of servers on ports they chose. The shipped program has none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace frerin::host::test_options {

// The value of "<flag>value" on this process's command line, read from /proc: WebKitWebDriver
// starts the program with flags of its own around the test's.
std::optional<std::string> command_line_value(std::string_view flag);

// Whether `origin` is "http://127.0.0.1:" followed by a port (1 to 65535, no leading zero).
bool is_loopback_origin(std::string_view origin);

// The origin given with "--service-origin=": every relay base address and every service the
// page calls itself go there. Absent: nullopt. Given but not a loopback origin: an error.
struct ServiceOrigin {
  std::optional<std::string> origin;
  std::string error;
};
const ServiceOrigin& service_origin();

// The document-start script that puts `origin` on the page as a read-only global.
std::string page_script(std::string_view origin);

}  // namespace frerin::host::test_options
