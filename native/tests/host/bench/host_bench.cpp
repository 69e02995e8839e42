// Start-up and memory of frerin-desktop against a minimal GTK + WebKitGTK window
// showing the same page from a file, in one run:
//   - cold start to first paint: from starting the process until the page's first
//     pixels are in the window (median of several starts, each with a fresh profile);
//   - resident memory after 10 s idle: the program and every process it started
//     (web and network processes), as RSS and PSS.
//
//   frerin_host_bench [--runs N] [--idle SECONDS] [--program PATH --dist FOLDER]
//
// The default program is the window-test build (fixture page, loopback services),
// so nothing leaves the machine. A first paint is the first sample of the window's
// centre that has changed from the blank window: from its first sample, and from
// black, white and the toolkit's grey, which a window shows before its page draws.
// The margin is small, so a dark page (a night sky) counts as painted.
#include "../support/process.h"
#include "../support/x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using frerin::test::Subprocess;

namespace {

struct Options {
  std::string program = FRERIN_BENCH_PROGRAM;
  std::string dist = FRERIN_BENCH_DIST;
  std::string baseline = FRERIN_BENCH_BASELINE;
  std::string report = FRERIN_BENCH_REPORT;
  int runs = 5;
  int idle_seconds = 10;
};

struct Memory {
  long rss_kib = 0;
  long pss_kib = 0;
  int processes = 0;
};

struct Subject {
  std::string name;
  std::string title;
  std::vector<std::string> argv;
  std::vector<double> first_paint_ms;
  Memory memory;
};

long read_status_kib(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return 0;
}

// The process and all its descendants.
std::vector<pid_t> process_tree(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    pid_t parent;
    rest >> state >> parent;
    children[parent].push_back(std::stoi(name));
  }
  std::vector<pid_t> tree = {root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (pid_t child : children[tree[i]]) tree.push_back(child);
  }
  return tree;
}

Memory measure_memory(pid_t root) {
  Memory memory;
  for (pid_t pid : process_tree(root)) {
    const std::string base = "/proc/" + std::to_string(pid);
    memory.rss_kib += read_status_kib(base + "/status", "VmRSS:");
    memory.pss_kib += read_status_kib(base + "/smaps_rollup", "Pss:");
    ++memory.processes;
  }
  return memory;
}

class Screen {
 public:
  explicit Screen(const std::string& name) : display_(frerin::test::open_display(name)) {}
  ~Screen() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  std::optional<Window> window(const std::string& title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::optional<Window> found;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      char* name = nullptr;
      if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
          XFetchName(display_, children[i], &name) && name != nullptr) {
        if (title == name) found = children[i];
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  // Mean colour of a 32 x 32 block at the window's centre.
  std::optional<std::array<double, 3>> centre(Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    const int size = 32;
    XImage* image = XGetImage(display_, window, attributes.width / 2 - size / 2, attributes.height / 2 - size / 2,
                              size, size, AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    std::array<double, 3> sum{};
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        sum[0] += (pixel >> 16) & 0xff;
        sum[1] += (pixel >> 8) & 0xff;
        sum[2] += pixel & 0xff;
      }
    }
    XDestroyImage(image);
    for (double& channel : sum) channel /= size * size;
    return sum;
  }

 private:
  Display* display_;
};

using Colour = std::array<double, 3>;

double colour_distance(const Colour& a, const Colour& b) {
  double distance = 0;
  for (int i = 0; i < 3; ++i) distance = std::max(distance, std::abs(a[i] - b[i]));
  return distance;
}

bool near_blank(const Colour& colour) {
  const std::array<Colour, 3> blank = {{{0, 0, 0}, {255, 255, 255}, {246, 245, 244}}};
  return std::any_of(blank.begin(), blank.end(), [&](const Colour& other) { return colour_distance(colour, other) < 40; });
}

// Whether a sample has changed from every blank colour of the window.
bool painted(const Colour& colour, const Colour& first_sample) {
  const std::array<Colour, 4> blank = {{first_sample, {0, 0, 0}, {255, 255, 255}, {246, 245, 244}}};
  constexpr double margin = 8;
  return std::all_of(blank.begin(), blank.end(), [&](const Colour& other) { return colour_distance(colour, other) >= margin; });
}

std::vector<std::string> environment(const std::string& home, const std::string& display) {
  for (const char* dir : {"home", "data", "config", "cache", "runtime"}) fs::create_directories(home + "/" + dir);
  fs::permissions(home + "/runtime", fs::perms::owner_all);
  return {"PATH=/usr/bin:/bin",
          "HOME=" + home + "/home",
          "XDG_DATA_HOME=" + home + "/data",
          "XDG_CONFIG_HOME=" + home + "/config",
          "XDG_CACHE_HOME=" + home + "/cache",
          "XDG_RUNTIME_DIR=" + home + "/runtime",
          "DISPLAY=" + display,
          "GDK_BACKEND=x11",
          "NO_AT_BRIDGE=1",
          "LANG=C.UTF-8",
          "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-bus"};
}

// One start: the time to first paint, and the memory after the idle time when asked.
std::optional<double> start_once(Subject& subject, const std::string& display, const std::string& work, int run,
                                 bool measure_memory_after_idle, int idle_seconds) {
  const std::string home = work + "/" + subject.name + "-" + std::to_string(run);
  const auto env = environment(home, display);
  Screen screen(display);
  if (!screen.ok()) return std::nullopt;
  const auto started = std::chrono::steady_clock::now();
  auto process = Subprocess::start(subject.argv, env, home + "/out.log", home + "/err.log");
  if (!process) return std::nullopt;
  std::optional<double> first_paint;
  std::optional<Window> window;
  std::optional<Colour> first_sample;
  while (std::chrono::steady_clock::now() - started < 30s && !first_paint) {
    if (!window) window = screen.window(subject.title);
    if (window) {
      if (auto colour = screen.centre(*window)) {
        // A first sample far from every blank colour is already the page: nothing to change from.
        if (!first_sample) first_sample = near_blank(*colour) ? *colour : Colour{-1000, -1000, -1000};
        if (painted(*colour, *first_sample))
          first_paint = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      }
    }
    if (!first_paint) std::this_thread::sleep_for(2ms);
  }
  if (first_paint && measure_memory_after_idle) {
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    subject.memory = measure_memory(process->pid());
  }
  if (window) frerin::test::request_close(display, *window);
  if (!process->wait_for(5s)) process->stop();
  if (!first_paint) std::cerr << subject.name << ": no first paint\n" << frerin::test::read_text(home + "/err.log");
  return first_paint;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The page from a folder: its root-relative references ("/assets/...") made relative,
// so that it loads from a file as it loads from the program's origin.
std::string page_as_file(const std::string& dist, const std::string& work) {
  const fs::path copy = fs::path(work) / "page";
  fs::copy(dist, copy, fs::copy_options::recursive);
  const std::string index = (copy / "index.html").string();
  std::string html = frerin::test::read_text(index);
  html = std::regex_replace(html, std::regex(R"((src|href)="/)"), "$1=\"./");
  frerin::test::write_text(index, html);
  return "file://" + index;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--runs") options.runs = std::max(1, std::stoi(value));
    else if (key == "--idle") options.idle_seconds = std::max(0, std::stoi(value));
    else if (key == "--program") options.program = value;
    else if (key == "--dist") options.dist = value;
    else {
      std::cerr << "usage: frerin_host_bench [--runs N] [--idle SECONDS] [--program PATH --dist FOLDER]\n";
      return 2;
    }
  }
  for (const auto& file : {options.program, options.baseline, options.dist + "/index.html"}) {
    if (!fs::exists(file)) {
      std::cerr << "frerin_host_bench: missing " << file << "\n";
      return 1;
    }
  }
  const std::string work = frerin::test::make_temp_dir("frerin-bench");
  auto display = frerin::test::VirtualDisplay::start(work);
  if (!display) {
    std::cerr << "frerin_host_bench: Xvfb is not installed or did not start\n";
    return 1;
  }

  Subject host{"frerin-desktop", "frerin-desktop", {options.program}, {}, {}};
  Subject baseline{"baseline", "baseline", {options.baseline, page_as_file(options.dist, work)}, {}, {}};

  // Alternating starts, so both see the same state of the machine; the last start
  // of each also measures memory.
  bool complete = true;
  for (int run = 0; run < options.runs; ++run) {
    for (Subject* subject : {&host, &baseline}) {
      const bool last = run == options.runs - 1;
      auto paint = start_once(*subject, display->name(), work, run, last, options.idle_seconds);
      if (!paint) {
        complete = false;
        continue;
      }
      subject->first_paint_ms.push_back(*paint);
    }
  }
  display->stop();
  frerin::test::remove_tree(work);
  if (!complete || host.first_paint_ms.empty() || baseline.first_paint_ms.empty()) return 1;

  const double host_paint = median(host.first_paint_ms), base_paint = median(baseline.first_paint_ms);
  char line[256];
  std::cout << "frerin_host_bench: " << options.runs << " starts each, memory after " << options.idle_seconds
            << " s idle\n";
  std::cout << "                          frerin-desktop      baseline     ratio\n";
  std::snprintf(line, sizeof line, "first paint (median ms)   %14.1f %13.1f %9.2f\n", host_paint, base_paint,
                host_paint / base_paint);
  std::cout << line;
  const double host_fastest = *std::min_element(host.first_paint_ms.begin(), host.first_paint_ms.end());
  const double base_fastest = *std::min_element(baseline.first_paint_ms.begin(), baseline.first_paint_ms.end());
  std::snprintf(line, sizeof line, "first paint (fastest ms)  %14.1f %13.1f %9.2f\n", host_fastest, base_fastest,
                host_fastest / base_fastest);
  std::cout << line;
  std::snprintf(line, sizeof line, "resident memory RSS (MiB) %14.1f %13.1f %9.2f\n", host.memory.rss_kib / 1024.0,
                baseline.memory.rss_kib / 1024.0,
                static_cast<double>(host.memory.rss_kib) / std::max(1L, baseline.memory.rss_kib));
  std::cout << line;
  std::snprintf(line, sizeof line, "resident memory PSS (MiB) %14.1f %13.1f %9.2f\n", host.memory.pss_kib / 1024.0,
                baseline.memory.pss_kib / 1024.0,
                static_cast<double>(host.memory.pss_kib) / std::max(1L, baseline.memory.pss_kib));
  std::cout << line;
  std::cout << "processes                 " << std::string(13 - std::to_string(host.memory.processes).size(), ' ')
            << host.memory.processes << std::string(14 - std::to_string(baseline.memory.processes).size(), ' ')
            << baseline.memory.processes << "\n";

  std::ostringstream json;
  auto list = [](const std::vector<double>& values) {
    std::ostringstream out;
    for (std::size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << values[i];
    return out.str();
  };
  json << "{\"runs\":" << options.runs << ",\"idleSeconds\":" << options.idle_seconds
       << ",\"firstPaintMs\":{\"host\":[" << list(host.first_paint_ms) << "],\"baseline\":["
       << list(baseline.first_paint_ms) << "]},\"firstPaintRatio\":" << host_paint / base_paint
       << ",\"rssKiB\":{\"host\":" << host.memory.rss_kib << ",\"baseline\":" << baseline.memory.rss_kib
       << "},\"pssKiB\":{\"host\":" << host.memory.pss_kib << ",\"baseline\":" << baseline.memory.pss_kib
       << "},\"rssRatio\":" << static_cast<double>(host.memory.rss_kib) / std::max(1L, baseline.memory.rss_kib)
       << ",\"pssRatio\":" << static_cast<double>(host.memory.pss_kib) / std::max(1L, baseline.memory.pss_kib) << "}\n";
  fs::create_directories(fs::path(options.report).parent_path());
  frerin::test::write_text(options.report, json.str());
  std::cout << "report: " << options.report << "\n";
  return 0;
}
