// How often the window brings its page back after the web process ended.
#include "restart_budget.h"

#include <gtest/gtest.h>

namespace frerin::shell {
namespace {

using namespace std::chrono_literals;

TEST(RestartBudget, AllowsAFewRestartsAMinuteAndRecoversAsTheyAge) {
  RestartBudget budget;
  const auto t0 = RestartBudget::Clock::time_point{} + 1h;
  EXPECT_TRUE(budget.allow(t0));
  EXPECT_TRUE(budget.allow(t0 + 10s));
  EXPECT_TRUE(budget.allow(t0 + 20s));
  EXPECT_FALSE(budget.allow(t0 + 30s)) << "a fourth end within a minute";
  EXPECT_FALSE(budget.allow(t0 + 59s));
  // The first restart is a minute old: one more is allowed, then the next two must age too.
  EXPECT_TRUE(budget.allow(t0 + 60s));
  EXPECT_FALSE(budget.allow(t0 + 61s));
  EXPECT_TRUE(budget.allow(t0 + 70s));
}

}  // namespace
}  // namespace frerin::shell
