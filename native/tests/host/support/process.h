// Child processes for the window tests, each in its own process group so that
// everything it started (web processes too) ends with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace frerin::test {

class Subprocess {
 public:
  Subprocess() = default;
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;
  Subprocess(Subprocess&& other) noexcept;
  Subprocess& operator=(Subprocess&& other) noexcept;
  ~Subprocess();

  // Starts argv[0] with exactly `env`; stdout and stderr go to the two files.
  // `keep_fd` (when >= 0) stays open in the child.
  static std::optional<Subprocess> start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                         const std::string& stdout_path, const std::string& stderr_path,
                                         int keep_fd = -1);

  // The exit code (or 128 + signal) once the process has ended within `timeout`.
  std::optional<int> wait_for(std::chrono::milliseconds timeout);
  bool running();
  // Waits until no process of the child's group is left.
  bool wait_for_group(std::chrono::milliseconds timeout);
  // SIGTERM to the group, SIGKILL after a grace period; waits for the process.
  void stop();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

std::string read_text(const std::string& path);
bool write_text(const std::string& path, const std::string& text);
// The first executable called `name` on PATH.
std::optional<std::string> find_program(const std::string& name);
// A fresh folder under the system's temporary folder.
std::string make_temp_dir(const std::string& prefix);
void remove_tree(const std::string& path);

}  // namespace frerin::test
