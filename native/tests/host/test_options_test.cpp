// The test builds' service origin: only a loopback origin with a port is taken, and it
// reaches the page as text, never as script.
#include "test_options.h"

#include <gtest/gtest.h>

namespace frerin::host::test_options {
namespace {

TEST(TestServiceOrigin, TakesOnlyALoopbackOriginWithAPort) {
  struct Case {
    const char* origin;
    bool taken;
  };
  const Case cases[] = {
      {"http://127.0.0.1:1", true},
      {"http://127.0.0.1:47810", true},
      {"http://127.0.0.1:65535", true},
      {"http://127.0.0.1:65536", false},
      {"http://127.0.0.1:0", false},
      {"http://127.0.0.1:080", false},
      {"http://127.0.0.1:", false},
      {"http://127.0.0.1", false},
      {"http://127.0.0.1:8080/", false},
      {"http://127.0.0.1:8080/path", false},
      {"https://127.0.0.1:8080", false},
      {"http://127.0.0.1.example.com:8080", false},
      {"http://localhost:8080", false},
      {"http://10.0.0.1:8080", false},
      {"http://127.0.0.1:80'+alert(1)+'", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_loopback_origin(c.origin), c.taken) << c.origin;
}

TEST(TestServiceOrigin, PageScriptSetsAReadOnlyTextGlobal) {
  EXPECT_EQ(page_script("http://127.0.0.1:4000"),
            "Object.defineProperty(window, '__FRERIN_TEST_SERVICE_ORIGIN__', { value: \"http://127.0.0.1:4000\", "
            "writable: false, enumerable: false, configurable: false });\n");
}

}  // namespace
}  // namespace frerin::host::test_options
