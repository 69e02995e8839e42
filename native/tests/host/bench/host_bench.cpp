// Start-up and memory of frerin-desktop against a minimal GTK + WebKitGTK window
// showing the same page, in one run, on two pages:
//   - the probe page (the window-test build; the bare window reads it from a file);
//   - the real page (the desktop-test build against the fixture services on
//     loopback; the bare window gets the same page from the page server, which proxies
//     to the same services, and the same service origin for the page's own requests).
// For each page:
//   - cold start to first paint: from starting the process until the page's first
//     pixels are in the window (median of several starts, each with a fresh profile);
//   - resident memory after 10 s idle: the program and every process it started
//     (web and network processes), as RSS and PSS.
// On the real page also the cold start to the first card's content: from asking
// WebKitWebDriver for a session (which starts the program) until the hero card shows
// a temperature read from the services.
//
//   frerin_host_bench [--runs N] [--idle SECONDS] [--program PATH --dist FOLDER]
//   (exits 1 when a start fails or a goal is not met: on the real page each figure at
//   most 1.25 times the bare window's)
//
// Nothing leaves the machine. A first paint is the first sample of the window's
// centre that has changed from the blank window: from its first sample, and from
// black, white and the toolkit's grey, which a window shows before its page draws.
// The margin is small, so a dark page (a night sky) counts as painted.
#include "../support/http.h"
#include "../support/process.h"
#include "../support/x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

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
  std::string desktop_config = FRERIN_BENCH_DESKTOP_CONFIG;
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
  std::vector<double> content_ms;  // cold start to the first card's content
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
  // A loaded machine may take tens of seconds to draw the real page.
  while (std::chrono::steady_clock::now() - started < 90s && !first_paint) {
    if (!window) window = screen.window(subject.title);
    if (window) {
      if (auto colour = screen.centre(*window)) {
        // A first sample far from every blank colour is already the page: nothing to change from.
        if (!first_sample) first_sample = near_blank(*colour) ? *colour : Colour{-1000, -1000, -1000};
        if (painted(*colour, *first_sample))
          first_paint = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      }
    }
    // Each sample is a round trip to the X server, which draws the window too: not too often.
    if (!first_paint) std::this_thread::sleep_for(10ms);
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


// A loopback port nothing listens on now.
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// A node server started with `argv`, once its first line of output holds `ready`;
// the rest of that line (its address) is kept.
struct Server {
  std::optional<Subprocess> process;
  std::string origin;
};

std::optional<Server> start_server(const std::vector<std::string>& argv, const std::string& ready,
                                   const std::string& log_prefix) {
  Server server;
  server.process = Subprocess::start(argv, {"PATH=/usr/bin:/bin", "NO_COLOR=1"}, log_prefix + ".out",
                                     log_prefix + ".err");
  if (!server.process) return std::nullopt;
  const std::regex line(ready + " (http://127\\.0\\.0\\.1:[0-9]+)");
  for (int i = 0; i < 600; ++i) {
    std::smatch match;
    const std::string out = frerin::test::read_text(log_prefix + ".out");
    if (std::regex_search(out, match, line)) {
      server.origin = match[1];
      return server;
    }
    if (!server.process->running()) break;
    std::this_thread::sleep_for(50ms);
  }
  std::cerr << "frerin_host_bench: " << argv[1] << " did not start: " << frerin::test::read_text(log_prefix + ".err");
  return std::nullopt;
}

constexpr const char* kDriver = "/usr/bin/WebKitWebDriver";

// Whether the hero card shows a temperature the services answered.
constexpr const char* kFirstCardShown = R"(
  const scene = document.querySelector('#scene');
  const temperature = document.querySelector('#temperature-value')?.textContent ?? '';
  return scene?.getAttribute('data-provider-status') === 'ready' && /[0-9]/.test(temperature);)";

// One start under WebKitWebDriver: from asking for the session until the first card
// shows its content.
std::optional<double> content_once(const Subject& subject, const std::string& display, const std::string& work,
                                   int run) {
  const std::string home = work + "/" + subject.name + "-content-" + std::to_string(run);
  const int port = free_port();
  auto driver = Subprocess::start({kDriver, "--port=" + std::to_string(port)},
                                  environment(home, display), home + "/driver.out", home + "/driver.err");
  if (!driver) return std::nullopt;
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  bool up = false;
  for (int i = 0; i < 600 && !up; ++i) {
    const auto status = frerin::test::http_request("GET", origin + "/status");
    up = status && status->status == 200;
    if (!up) std::this_thread::sleep_for(50ms);
  }
  std::optional<double> shown;
  std::string why = "the driver did not start";
  if (up) {
    nlohmann::json args = nlohmann::json::array();
    for (std::size_t i = 1; i < subject.argv.size(); ++i) args.push_back(subject.argv[i]);
    const nlohmann::json capabilities = {
        {"capabilities",
         {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", subject.argv[0]}, {"args", args}}}}}}}};
    const auto started = std::chrono::steady_clock::now();
    const auto session = frerin::test::http_request("POST", origin + "/session", capabilities.dump());
    const auto answer = session ? nlohmann::json::parse(session->body, nullptr, false) : nlohmann::json();
    const std::string id = answer.is_object() ? answer["value"].value("sessionId", "") : "";
    why = "no session: " + (session ? session->body : std::string("no answer"));
    if (!id.empty()) {
      why = "the first card showed no content within 90 s";
      const std::string body = nlohmann::json{{"script", kFirstCardShown}, {"args", nlohmann::json::array()}}.dump();
      while (std::chrono::steady_clock::now() - started < 90s && !shown) {
        const auto reply = frerin::test::http_request("POST", origin + "/session/" + id + "/execute/sync", body);
        const auto value = reply ? nlohmann::json::parse(reply->body, nullptr, false) : nlohmann::json();
        if (value.is_object() && value["value"] == true)
          shown = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        else
          std::this_thread::sleep_for(10ms);
      }
      frerin::test::http_request("DELETE", origin + "/session/" + id);
    }
  }
  driver->stop();
  if (!shown) std::cerr << subject.name << ": " << why << "\n" << frerin::test::read_text(home + "/driver.err");
  return shown;
}

struct Page {
  std::string label;
  Subject host;
  Subject baseline;
  bool content = false;  // whether the first card's content is measured too
};

// Alternating starts, so both see the same state of the machine; the last start
// of each also measures memory.
bool measure_page(Page& page, const Options& options, const std::string& display, const std::string& work) {
  bool complete = true;
  for (int run = 0; run < options.runs; ++run) {
    for (Subject* subject : {&page.host, &page.baseline}) {
      const bool last = run == options.runs - 1;
      if (auto paint = start_once(*subject, display, work, run, last, options.idle_seconds))
        subject->first_paint_ms.push_back(*paint);
      else
        complete = false;
    }
  }
  for (int run = 0; page.content && run < options.runs; ++run) {
    for (Subject* subject : {&page.host, &page.baseline}) {
      Subject automated = *subject;
      automated.name += "-" + page.label;
      automated.argv.insert(automated.argv.begin() + 1, "--automation");
      if (auto shown = content_once(automated, display, work, run))
        subject->content_ms.push_back(*shown);
      else
        complete = false;
    }
  }
  return complete;
}

// Whether every figure of the page has at least one start to show.
bool measured(const Page& page) {
  return !page.host.first_paint_ms.empty() && !page.baseline.first_paint_ms.empty() &&
         (!page.content || (!page.host.content_ms.empty() && !page.baseline.content_ms.empty()));
}

constexpr double kGoalRatio = 1.25;

double ratio(double value, double baseline) { return baseline > 0 ? value / baseline : 0; }

// The table of one page; with `goals` each ratio's goal line, false when one is not met.
bool print_page(const Page& page, bool goals) {
  const Subject& host = page.host;
  const Subject& baseline = page.baseline;
  char line[256];
  bool met = true;
  std::vector<std::string> goal_lines;
  auto row = [&](const char* label, double a, double b, const char* goal) {
    const double r = ratio(a, b);
    std::snprintf(line, sizeof line, "  %-28s %14.1f %13.1f %9.2f\n", label, a, b, r);
    std::cout << line;
    if (goals && goal != nullptr) {
      const bool ok = r > 0 && r <= kGoalRatio;
      met = met && ok;
      std::snprintf(line, sizeof line, "  goal %s: %.2f x the bare window (at most %.2f) %s\n", goal, r, kGoalRatio,
                    ok ? "met" : "NOT MET");
      goal_lines.push_back(line);
    }
  };
  auto fastest = [](const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); };
  std::cout << page.label << " page:\n";
  std::cout << "                               frerin-desktop      baseline     ratio\n";
  row("first paint (median ms)", median(host.first_paint_ms), median(baseline.first_paint_ms), "first paint");
  row("first paint (fastest ms)", fastest(host.first_paint_ms), fastest(baseline.first_paint_ms), nullptr);
  if (page.content) {
    row("first card shown (median ms)", median(host.content_ms), median(baseline.content_ms), "first card shown");
    row("first card shown (fastest ms)", fastest(host.content_ms), fastest(baseline.content_ms), nullptr);
  }
  row("resident memory RSS (MiB)", host.memory.rss_kib / 1024.0, baseline.memory.rss_kib / 1024.0, nullptr);
  row("resident memory PSS (MiB)", host.memory.pss_kib / 1024.0, baseline.memory.pss_kib / 1024.0, "memory (PSS)");
  std::snprintf(line, sizeof line, "  %-28s %14d %13d\n", "processes", host.memory.processes, baseline.memory.processes);
  std::cout << line;
  for (const auto& goal : goal_lines) std::cout << goal;
  return met;
}

nlohmann::json page_report(const Page& page) {
  const Subject& host = page.host;
  const Subject& baseline = page.baseline;
  nlohmann::json report = {
      {"firstPaintMs", {{"host", host.first_paint_ms}, {"baseline", baseline.first_paint_ms}}},
      {"firstPaintRatio", ratio(median(host.first_paint_ms), median(baseline.first_paint_ms))},
      {"rssKiB", {{"host", host.memory.rss_kib}, {"baseline", baseline.memory.rss_kib}}},
      {"pssKiB", {{"host", host.memory.pss_kib}, {"baseline", baseline.memory.pss_kib}}},
      {"rssRatio", ratio(host.memory.rss_kib, baseline.memory.rss_kib)},
      {"pssRatio", ratio(host.memory.pss_kib, baseline.memory.pss_kib)}};
  if (page.content) {
    report["firstCardShownMs"] = {{"host", host.content_ms}, {"baseline", baseline.content_ms}};
    report["firstCardShownRatio"] = ratio(median(host.content_ms), median(baseline.content_ms));
  }
  return report;
}

double load_average() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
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
  const auto config = nlohmann::json::parse(frerin::test::read_text(options.desktop_config), nullptr, false);
  const auto node = frerin::test::find_program("node");
  const std::string real_program = config.is_object() ? config.value("program", "") : "";
  const std::string real_dist = config.is_object() ? config.value("dist", "") : "";
  for (const auto& file : {options.program, options.baseline, options.dist + "/index.html", options.desktop_config,
                           real_program, real_dist + "/index.html", std::string(FRERIN_BENCH_FIXTURE_SERVER),
                           std::string(FRERIN_BENCH_PAGE_SERVER), std::string(kDriver)}) {
    if (file.empty() || !fs::exists(file)) {
      std::cerr << "frerin_host_bench: missing " << (file.empty() ? options.desktop_config + " (its program)" : file)
                << "\n";
      return 1;
    }
  }
  if (!node) {
    std::cerr << "frerin_host_bench: node is not on PATH\n";
    return 1;
  }
  const std::string work = frerin::test::make_temp_dir("frerin-bench");
  auto display = frerin::test::VirtualDisplay::start(work);
  if (!display) {
    std::cerr << "frerin_host_bench: Xvfb is not installed or did not start\n";
    return 1;
  }
  std::cout << "frerin_host_bench: " << options.runs << " starts each, memory after " << options.idle_seconds
            << " s idle (load average " << load_average() << " on " << std::thread::hardware_concurrency()
            << " cores)\n";

  // The real page's services: the fixtures on a free port, which the desktop-test build
  // is told at start, and the page server in front of them for the bare window.
  auto fixtures = start_server({*node, FRERIN_BENCH_FIXTURE_SERVER, "--port", "0"}, "listening", work + "/fixtures");
  auto page_server = fixtures ? start_server({*node, FRERIN_BENCH_PAGE_SERVER, "--port", "0", "--dist", real_dist,
                                              "--service-base", fixtures->origin},
                                             "serving", work + "/page-server")
                              : std::nullopt;

  Page probe{"probe",
             {"frerin-desktop", "frerin-desktop", {options.program}, {}, {}, {}},
             {"baseline", "baseline", {options.baseline, page_as_file(options.dist, work)}, {}, {}, {}},
             false};
  bool complete = measure_page(probe, options, display->name(), work);
  Page real{"real",
            {"frerin-desktop-real",
             "frerin-desktop",
             {real_program, "--service-origin=" + (fixtures ? fixtures->origin : std::string())},
             {},
             {},
             {}},
            // The same service origin as the program: the page's own requests then go to the
            // fixtures in both windows, not to the test build's no-service port in one.
            {"baseline-real",
             "baseline",
             {options.baseline, "--service-origin=" + (fixtures ? fixtures->origin : std::string()),
              page_server ? page_server->origin + "/" : ""},
             {},
             {},
             {}},
            true};
  const bool real_complete = page_server && measure_page(real, options, display->name(), work);
  if (page_server) page_server->process->stop();
  if (fixtures) fixtures->process->stop();
  display->stop();
  frerin::test::remove_tree(work);

  // What was measured is shown even when a start failed; the run fails all the same.
  bool met = true;
  if (measured(probe)) print_page(probe, false);
  if (measured(real)) met = print_page(real, true);
  if (!complete || !real_complete || !measured(probe) || !measured(real)) {
    std::cerr << "frerin_host_bench: FAILED (a start gave no figure)\n";
    return 1;
  }
  nlohmann::json report = {{"runs", options.runs},
                           {"idleSeconds", options.idle_seconds},
                           {"loadAverage", load_average()},
                           {"probe", page_report(probe)},
                           {"real", page_report(real)}};
  fs::create_directories(fs::path(options.report).parent_path());
  frerin::test::write_text(options.report, report.dump() + "\n");
  std::cout << "report: " << options.report << "\n";
  if (!met) {
    std::cerr << "frerin_host_bench: FAILED (a goal was not met)\n";
    return 1;
  }
  return 0;
}
