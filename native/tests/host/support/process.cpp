/*
 * Starts programs in process groups of their own, waits for them and ends them, next to a few
 * helpers for files and folders. The child's pid doubles as its group number, so signals sent to
 * the negative pid reach the helpers it started as well. The exit code is collected once and kept,
 * because the kernel gives it out a single time. Stopping signals the group, collects the child,
 * waits for the rest of the group and then forgets the pid.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

namespace frerin::test {

// The source is left with pid -1, so its destructor does not end the process that now belongs
// here.
Subprocess::Subprocess(Subprocess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, std::nullopt)) {}

Subprocess& Subprocess::operator=(Subprocess&& other) noexcept {
  if (this != &other) {
    // The process held so far is ended before its pid is overwritten. Without the self-check,
    // moving an object to itself would end its own process.
    stop();
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

Subprocess::~Subprocess() { stop(); }

std::optional<Subprocess> Subprocess::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                            const std::string& stdout_path, const std::string& stderr_path,
                                            int keep_fd) {
  if (argv.empty()) return std::nullopt;
  // Everything the child needs is prepared before fork: the child only calls exec.
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  // Close-on-exec keeps these descriptors from other programs. The copies made by dup2 do not
  // carry the flag, so the child's 0, 1 and 2 stay open.
  const int out = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || err < 0 || null < 0) {
    for (int fd : {out, err, null}) {
      if (fd >= 0) ::close(fd);
    }
    return std::nullopt;
  }
  const pid_t pid = ::fork();
  // If execve fails the child leaves with 127, so start still returns a process and the failure
  // shows in wait_for.
  if (pid == 0) {
    ::setpgid(0, 0);
    // A test that dies leaves no display server or program behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Clears close-on-exec, so the descriptor stays open under the same number in the new program.
    if (keep_fd >= 0) ::fcntl(keep_fd, F_SETFD, 0);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  ::close(null);
  // Parent and child both set the group, as either may run first; stop relies on the group being
  // there.
  if (pid < 0) return std::nullopt;
  ::setpgid(pid, pid);
  Subprocess process;
  process.pid_ = pid;
  return process;
}

std::optional<int> Subprocess::wait_for(std::chrono::milliseconds timeout) {
  // A child can be collected only once, so later calls answer from the stored code.
  if (status_) return status_;
  if (pid_ < 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A process ended by SIGTERM, signal 15, gives 143, as a shell would report it.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    // The check follows waitpid, so a timeout of zero still looks once.
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Subprocess::running() { return pid_ >= 0 && !wait_for(std::chrono::milliseconds(0)); }

namespace {

// True while a process of the group is alive (zombies waiting for their parent do not count).
bool group_alive(pid_t group) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // In /proc the folders with purely numeric names are the processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = read_text((entry.path() / "stat").string());
    // The program name stands in brackets and may itself hold blanks or brackets, so reading
    // starts after the last one: "42 (a) b) S 1 40" leaves "S 1 40", which is state, parent and
    // group. A process that has just gone gives no text and is skipped.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t parent = 0, process_group = 0;
    rest >> state >> parent >> process_group;
    if (process_group == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

}  // namespace

bool Subprocess::wait_for_group(std::chrono::milliseconds timeout) {
  if (pid_ < 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The group number remains valid for the search after its leader was collected, as long as
  // members live on.
  while (group_alive(pid_)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void Subprocess::stop() {
  if (pid_ < 0) return;
  // A process already collected gets no SIGTERM, but the rest of its group is still waited for
  // below.
  if (!status_) {
    ::kill(-pid_, SIGTERM);
    if (!wait_for(std::chrono::seconds(3))) {
      ::kill(-pid_, SIGKILL);
      wait_for(std::chrono::seconds(3));
    }
  }
  // What the process started may still be finishing its work (the web view's
  // storage is written by a helper process); give it time, then end it.
  if (!wait_for_group(std::chrono::seconds(5))) ::kill(-pid_, SIGKILL);
  // Makes a later stop do nothing. status_ stays, so wait_for can still tell the exit code.
  pid_ = -1;
}

std::string read_text(const std::string& path) {
  // A file that cannot be opened reads as empty text.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::string make_temp_dir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the six X in place, so the pattern itself becomes the folder's name.
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void remove_tree(const std::string& path) {
  std::error_code error;
  // An empty path, as a failed make_temp_dir gives, is left alone; errors while removing are
  // dropped and do not throw.
  if (!path.empty()) std::filesystem::remove_all(path, error);
}

}  // namespace frerin::test
