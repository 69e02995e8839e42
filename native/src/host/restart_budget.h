// How often the window brings its page back after the web process ended: a page that
// takes its process down at every start must not keep the window in a reload loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace frerin::shell {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t kRestarts = 3;
  static constexpr std::chrono::seconds kWindow{60};

  // Whether a restart at `now` stays within kRestarts in any kWindow; an allowed one is counted.
  bool allow(Clock::time_point now) {
    while (!recent_.empty() && now - recent_.front() >= kWindow) recent_.pop_front();
    if (recent_.size() >= kRestarts) return false;
    recent_.push_back(now);
    return true;
  }

 private:
  std::deque<Clock::time_point> recent_;
};

}  // namespace frerin::shell
