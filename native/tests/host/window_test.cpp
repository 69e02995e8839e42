// Window tests: the real frerin-desktop program (its test build, with the probe page as
// its front end and its services on the origin given at start) under Xvfb. The probe
// page asks the collector below for a plan, drives the shell from inside the web
// view and posts what it saw.
#include "relay.h"
#include "support/http.h"
#include "support/process.h"
#include "support/x11.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace frerin::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

const std::string kProgram = FRERIN_TEST_DESKTOP_PROGRAM;
const std::string kFixtureServer = FRERIN_TEST_FIXTURE_SERVER;
const std::string kFixtureDist = FRERIN_TEST_FIXTURE_DIST;
const std::string kArtifacts = FRERIN_TEST_ARTIFACTS_DIR;
// The path on the program's service origin where the probe page asks for its collector.
const std::string kCollectorLookup = "/probe/collector";

// Receives the probe page's plan requests and reports, on a free port. Given to the
// program as its service origin, it also tells the page where it is (the tests whose
// program makes no relay call need no fixture services).
class Collector {
 public:
  explicit Collector(json plan)
      : plan_(std::move(plan)), server_([this](const HttpRequest& request) { return answer(request); }) {}

  bool listen() {
    const auto port = server_.listen();
    if (port) origin_ = "http://127.0.0.1:" + std::to_string(*port);
    return port.has_value();
  }

  const std::string& origin() const { return origin_; }

  std::optional<json> wait_for(const std::string& path, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return posts_.count(path) > 0; })) return std::nullopt;
    return posts_[path];
  }

  // The page's last step waits until the test has done its clicks.
  void allow_leaving() { leave_ = true; }

  // Each load of the probe page asks for its plan once.
  bool wait_for_plan_requests(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return plan_requests_ >= count; });
  }

 private:
  HttpAnswer answer(const HttpRequest& request) {
    if (request.method == "GET" && request.path == kCollectorLookup) return {200, "text/plain", origin_};
    if (request.method == "GET" && request.path == "/plan") {
      std::lock_guard lock(mutex_);
      ++plan_requests_;
      changed_.notify_all();
      return {200, "application/json", plan_.dump()};
    }
    if (request.method == "GET" && request.path == "/leave") return {200, "application/json", leave_ ? "true" : "false"};
    std::lock_guard lock(mutex_);
    posts_[request.path] = json::parse(request.body, nullptr, false);
    changed_.notify_all();
    return {200, "application/json", "{}"};
  }

  json plan_;
  std::string origin_;
  std::atomic<bool> leave_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, json> posts_;
  int plan_requests_ = 0;
  HttpServer server_;
};

// A home of its own for each start of the program: data, configuration, cache,
// and a stand-in for the desktop's default handler of web and mail addresses.
struct Home {
  std::string root;

  static Home create() {
    Home home{make_temp_dir("frerin-window")};
    for (const char* dir : {"home", "data/applications", "config", "cache", "runtime"}) {
      std::filesystem::create_directories(home.root + "/" + dir);
    }
    ::chmod((home.root + "/runtime").c_str(), 0700);
    const std::string opener = home.root + "/opener.sh";
    write_text(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + home.root + "/opened.txt'\n");
    ::chmod(opener.c_str(), 0755);
    write_text(home.root + "/data/applications/frerin-probe-opener.desktop",
               "[Desktop Entry]\nType=Application\nName=Probe opener\nExec=" + opener +
                   " %u\nNoDisplay=true\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
                   "x-scheme-handler/mailto;x-scheme-handler/tel;\n");
    write_text(home.root + "/config/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/http=frerin-probe-opener.desktop\n"
               "x-scheme-handler/https=frerin-probe-opener.desktop\n"
               "x-scheme-handler/mailto=frerin-probe-opener.desktop\n"
               "x-scheme-handler/tel=frerin-probe-opener.desktop\n");
    return home;
  }

  std::vector<std::string> environment(const std::optional<std::string>& display) const {
    std::vector<std::string> env = {
        "PATH=/usr/bin:/bin",
        "HOME=" + root + "/home",
        "XDG_DATA_HOME=" + root + "/data",
        "XDG_CONFIG_HOME=" + root + "/config",
        "XDG_CACHE_HOME=" + root + "/cache",
        "XDG_RUNTIME_DIR=" + root + "/runtime",
        "LANG=C.UTF-8",
        "NO_AT_BRIDGE=1",
        // No session bus: nothing may outlive the test.
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + root + "/no-bus",
    };
    if (display) {
      env.push_back("DISPLAY=" + *display);
      env.push_back("GDK_BACKEND=x11");
      // Xvfb has no GPU: accelerated compositing would run on Mesa's software rasterizer,
      // which now and then segfaults in the web process's compositor thread.
      env.push_back("WEBKIT_DISABLE_COMPOSITING_MODE=1");
    }
    return env;
  }

  std::vector<std::string> opened() const {
    std::vector<std::string> lines;
    std::istringstream text(read_text(root + "/opened.txt"));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
};

// The program with every service on `service_origin` (none given: the build's own).
std::vector<std::string> program_command(const std::string& service_origin) {
  if (service_origin.empty()) return {kProgram};
  return {kProgram, "--service-origin=" + service_origin};
}

std::optional<Subprocess> start_program(const Home& home, const std::optional<std::string>& display,
                                        const std::string& log_name, const std::string& service_origin) {
  return Subprocess::start(program_command(service_origin), home.environment(display),
                           home.root + "/" + log_name + ".out", home.root + "/" + log_name + ".err");
}

std::string program_log(const Home& home, const std::string& log_name) {
  return read_text(home.root + "/" + log_name + ".err");
}

// What the fixture services answer for the scripted relay calls.
struct ScriptedCall {
  std::string command;
  json args;
  std::string path;
  long status;
  std::optional<std::string> content_type;
  std::string body;
};

const std::vector<ScriptedCall>& scripted_calls() {
  static const std::vector<ScriptedCall> calls = {
      {"fetch_imo_hazard", {{"resource", "earthquakes"}, {"query", ""}}, "/quakes/events", 200,
       "application/geo+json", R"({"type":"FeatureCollection","features":[],"note":"Skjálfti við Grindavík ✓"})"},
      {"fetch_aurora_json", {{"resource", "kp"}, {"query", ""}}, "/products/noaa-planetary-k-index.json", 503,
       "text/html", "<html><body>busy</body></html>"},
      {"fetch_vegagerdin_json", {{"resource", "road-status"}, {"query", "f=json&where=1%3D1"}},
       "/arcgis/rest/services/data/faerd/FeatureServer/15/query", 200, "application/json",
       R"({"features":[{"attributes":{"LEID":"Reykjavík"}}]})"},
      {"fetch_imo_weather", {{"resource", "10min"}, {"query", "stations=1477"}}, "/weather/observations/aws/10min", 200,
       std::nullopt, R"([{"station":1477,"t":-3.2}])"},
  };
  return calls;
}

const std::string kSlowPath = "/weather/observations/aws/hour";
constexpr int kSlowMs = 1000;

// Milliseconds since the epoch of a UTC time as the fixture services record it ("…T16:14:20.123Z").
std::int64_t iso_milliseconds(const std::string& text) {
  std::tm time{};
  int ms = 0;
  std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &time.tm_year, &time.tm_mon, &time.tm_mday, &time.tm_hour,
              &time.tm_min, &time.tm_sec, &ms);
  time.tm_year -= 1900;
  time.tm_mon -= 1;
  return static_cast<std::int64_t>(::timegm(&time)) * 1000 + ms;
}

const json kImoXmlArgs = {{"query", "op_w=xml&type=forec&lang=is&view=xml&ids=1"}};

// The endpoint that never answers in the session, and how many calls wait there.
const std::string kHungPath = "/products/noaa-planetary-k-index-forecast.json";
constexpr int kHungCalls = 200;
constexpr double kAuroraTimeoutMs = 12000;

std::string expected_rejection(const json& args, const std::string& key, const std::string& command) {
  auto result = relay::read_text_argument(args, key, command);
  return result.ok() ? "" : result.error().message;
}

// ---------------------------------------------------------------------------
// One start of the program, shared by the tests of this suite in their order.
class WindowSession : public ::testing::Test {
 protected:
  struct Session {
    std::string skip;
    std::string setup_error;
    std::optional<VirtualDisplay> display;
    Home home;
    std::optional<Subprocess> fixtures;
    std::string fixture_origin;
    std::unique_ptr<Collector> collector;
    std::optional<Subprocess> program;
    std::optional<WindowInfo> window;
    std::optional<json> report;
    std::optional<json> after_navigation;
    std::optional<json> returned;
    std::string screenshot;
  };
  static inline Session* session = nullptr;

  static void SetUpTestSuite() {
    session = new Session();
    auto& s = *session;
    s.home = Home::create();
    s.display = VirtualDisplay::start(s.home.root);
    if (!s.display) {
      s.skip = "Xvfb is not installed or did not start";
      return;
    }
    const auto node = find_program("node");
    if (!node || !std::filesystem::exists(kFixtureServer)) {
      s.skip = "node or the fixture services are missing";
      return;
    }
    // On a port of their own choosing; they print their origin once they listen.
    s.fixtures = Subprocess::start({*node, kFixtureServer, "--port", "0"},
                                   {"PATH=/usr/bin:/bin", "HOME=" + s.home.root + "/home"},
                                   s.home.root + "/fixtures.out", s.home.root + "/fixtures.err");
    const std::string announced = "listening ";
    for (int i = 0; i < 200 && s.fixture_origin.empty(); ++i) {
      const std::string out = read_text(s.home.root + "/fixtures.out");
      const auto at = out.find(announced);
      const auto end = at == std::string::npos ? std::string::npos : out.find('\n', at);
      if (end != std::string::npos) {
        s.fixture_origin = out.substr(at + announced.size(), end - at - announced.size());
      } else {
        std::this_thread::sleep_for(50ms);
      }
    }
    if (s.fixture_origin.empty()) {
      s.setup_error = "the fixture services did not start: " + read_text(s.home.root + "/fixtures.err");
      return;
    }
    const std::string& fixtures = s.fixture_origin;
    // The canned forecast starts at the request's whole hour: a still clock keeps the
    // relayed answer and the test's own request alike when a run crosses an hour.
    const auto still = http_request("POST", fixtures + "/__fixture/clock", json{{"now", "2026-03-14T12:00:00Z"}}.dump());
    if (!still || still->status != 200) {
      s.setup_error = "the fixture services did not take a still clock";
      return;
    }
    for (const auto& call : scripted_calls()) {
      json script = {{"path", call.path}, {"status", call.status}, {"body", call.body}, {"headers", json::object()}};
      if (call.content_type) script["headers"]["content-type"] = *call.content_type;
      http_request("POST", fixtures + "/__fixture/script", script.dump());
    }

    json calls = json::array({{{"name", "fetch_imo_xml"}, {"args", kImoXmlArgs}}});
    for (const auto& call : scripted_calls()) calls.push_back({{"name", call.command}, {"args", call.args}});
    for (const char* name : {"fetch_imo_xmk", "fetch_imo_weatheR", "fetch_aurora", ""}) {
      calls.push_back({{"name", name}, {"args", {{"resource", "10min"}, {"query", ""}}}});
    }
    calls.push_back({{"name", "fetch_imo_hazard"}, {"args", {{"query", ""}}}});
    calls.push_back({{"name", "fetch_imo_xml"}, {"args", {{"query", 7}}}});
    // Two slow calls of one command at once.
    http_request("POST", fixtures + "/__fixture/script",
                 json{{"path", kSlowPath}, {"delayMs", kSlowMs}, {"body", "slow"}}.dump());
    for (int i = 0; i < 2; ++i) {
      calls.push_back({{"name", "fetch_imo_weather"}, {"args", {{"resource", "hour"}, {"query", "n=" + std::to_string(i)}}}});
    }
    // Many calls hang at one endpoint the whole time, beside every other call.
    http_request("POST", fixtures + "/__fixture/script", json{{"path", kHungPath}, {"fail", "hang"}}.dump());
    for (int i = 0; i < kHungCalls; ++i) {
      calls.push_back({{"name", "fetch_aurora_json"}, {"args", {{"resource", "kp-forecast"}, {"query", ""}}}});
    }
    s.collector = std::make_unique<Collector>(json{{"name", "session"},
                                                   {"calls", calls},
                                                   {"fetches", {"/api/anything", "/assets/probe-5c1d0e.js"}},
                                                   {"subframe", true},
                                                   {"toJson", true},
                                                   {"opener", true},
                                                   {"realLinks", true},
                                                   {"navigateAway", {"https://nav.invalid/", "about:blank"}},
                                                   {"leaveFor", "about:srcdoc"}});
    if (!s.collector->listen()) {
      s.setup_error = "the collector cannot listen on a loopback port";
      return;
    }
    http_request("POST", fixtures + "/__fixture/script",
                 json{{"method", "GET"}, {"path", kCollectorLookup}, {"body", s.collector->origin()},
                      {"headers", {{"content-type", "text/plain"}}}}.dump());
    s.program = start_program(s.home, s.display->name(), "program", fixtures);
    s.window = find_window(s.display->name(), "frerin-desktop", 20000);
    s.report = s.collector->wait_for("/report", 30s);
    s.after_navigation = s.collector->wait_for("/after-navigation", 10s);
    // Real clicks: a plain link (the web view's own navigation, which the shell
    // hands on) and a target "_blank" link (the page script's click rule).
    if (s.window && s.report && s.report->contains("realLinks")) {
      for (const char* name : {"plain", "blank"}) {
        const json& box = (*s.report)["realLinks"][name];
        click(s.display->name(), s.window->id, static_cast<int>(box["x"].get<double>() + box["width"].get<double>() / 2),
              static_cast<int>(box["y"].get<double>() + box["height"].get<double>() / 2));
        std::this_thread::sleep_for(300ms);
      }
    }
    s.collector->allow_leaving();
    s.returned = s.collector->wait_for("/returned", 15s);
    if (s.window) {
      std::filesystem::create_directories(kArtifacts);
      s.screenshot = kArtifacts + "/host-window.png";
      if (!save_window_png(s.display->name(), s.window->id, s.screenshot)) s.screenshot.clear();
    }
  }

  static void TearDownTestSuite() {
    if (session == nullptr) return;
    session->program.reset();
    session->fixtures.reset();
    session->collector.reset();
    if (session->display) session->display->stop();
    remove_tree(session->home.root);
    delete session;
    session = nullptr;
  }

  void SetUp() override {
    if (!session->skip.empty()) GTEST_SKIP() << session->skip;
    if (!session->setup_error.empty()) FAIL() << session->setup_error;
  }

  static const json& report() { return *session->report; }

  static const json* call(const std::string& name, std::size_t nth = 0) {
    for (const auto& entry : report()["calls"]) {
      if (entry["name"] == name && nth-- == 0) return &entry;
    }
    return nullptr;
  }

  static std::string log() { return program_log(session->home, "program"); }
  static const std::string& fixture_origin() { return session->fixture_origin; }
};

TEST_F(WindowSession, OpensTheMainWindowAt800By600) {
  ASSERT_TRUE(session->window) << log();
  EXPECT_EQ(session->window->title, "frerin-desktop");
  EXPECT_EQ(session->window->width, 800);
  EXPECT_EQ(session->window->height, 600);
  auto icons = session->window->icon_sizes;
  std::sort(icons.begin(), icons.end());
  EXPECT_EQ(icons, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
  EXPECT_FALSE(session->screenshot.empty());
}

TEST_F(WindowSession, PageRunsOnTheEmbeddedStartPage) {
  ASSERT_TRUE(session->report) << "no report from the probe page\n" << log();
  ASSERT_FALSE(report().contains("error")) << report().dump(2);
  EXPECT_EQ(report()["href"], "frerin://localhost/index.html");
}

TEST_F(WindowSession, ShellNamesAreThereBeforeAnyPageScriptAndTheFlagIsReadOnly) {
  ASSERT_TRUE(session->report);
  const json& flag = report()["flag"];
  EXPECT_EQ(flag["early"]["bridge"], "object");
  EXPECT_EQ(flag["early"]["invoke"], "function");
  EXPECT_EQ(flag["early"]["flag"], true);
  EXPECT_EQ(flag["value"], true);
  EXPECT_EQ(flag["writable"], false);
  EXPECT_EQ(flag["configurable"], false);
}

TEST_F(WindowSession, EachRelayCommandAnswersWithStatusContentTypeAndBodyInThatOrder) {
  ASSERT_TRUE(session->report);
  const json ordered_keys = {"status", "content_type", "body"};

  // The canned station forecast, as the fixture service gives it to anyone.
  const json* xml = call("fetch_imo_xml");
  ASSERT_NE(xml, nullptr);
  const auto direct = http_request("GET", fixture_origin() + "/?" + kImoXmlArgs["query"].get<std::string>());
  ASSERT_TRUE(direct);
  EXPECT_EQ((*xml)["outcome"], "resolved") << xml->dump();
  EXPECT_EQ((*xml)["keys"], ordered_keys);
  EXPECT_EQ((*xml)["value"]["status"], direct->status);
  EXPECT_EQ((*xml)["value"]["body"], direct->body);
  if (direct->content_type) {
    EXPECT_EQ((*xml)["value"]["content_type"], *direct->content_type);
  }

  for (const auto& expected : scripted_calls()) {
    SCOPED_TRACE(expected.command);
    const json* entry = call(expected.command);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ((*entry)["outcome"], "resolved") << entry->dump();
    EXPECT_EQ((*entry)["keys"], ordered_keys);
    EXPECT_EQ((*entry)["value"]["status"], expected.status);
    EXPECT_EQ((*entry)["value"]["body"], expected.body);
    if (expected.content_type) {
      EXPECT_EQ((*entry)["value"]["content_type"], *expected.content_type);
    } else {
      EXPECT_TRUE((*entry)["value"]["content_type"].is_null());
    }
  }

  // Every call reached its service's path with its query unchanged.
  const auto requests = http_request("GET", fixture_origin() + "/__fixture/requests");
  ASSERT_TRUE(requests);
  const json seen = json::parse(requests->body);
  auto reached = [&](const std::string& path, const std::string& query) {
    for (const auto& request : seen) {
      if (request["path"] == path && request["query"] == query) return true;
    }
    return false;
  };
  EXPECT_TRUE(reached("/", kImoXmlArgs["query"]));
  for (const auto& expected : scripted_calls()) {
    EXPECT_TRUE(reached(expected.path, expected.args["query"])) << expected.path;
  }
}

TEST_F(WindowSession, CallsOfOneCommandRunAtTheSameTime) {
  ASSERT_TRUE(session->report);
  std::vector<double> elapsed;
  for (std::size_t nth : {1, 2}) {
    const json* entry = call("fetch_imo_weather", nth);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ((*entry)["outcome"], "resolved") << entry->dump();
    EXPECT_EQ((*entry)["value"]["body"], "slow");
    elapsed.push_back((*entry)["elapsedMs"]);
  }
  for (double ms : elapsed) EXPECT_GE(ms, kSlowMs - 50);
  // One after the other, the second would reach the service only after the first was
  // answered: here it arrives while the first still waits (however loaded the machine).
  const auto requests = http_request("GET", fixture_origin() + "/__fixture/requests");
  ASSERT_TRUE(requests);
  std::vector<std::int64_t> arrivals;
  for (const auto& request : json::parse(requests->body)) {
    if (request["path"] == kSlowPath) arrivals.push_back(iso_milliseconds(request["at"].get<std::string>()));
  }
  ASSERT_EQ(arrivals.size(), 2u);
  EXPECT_LT(std::abs(arrivals[1] - arrivals[0]), kSlowMs);
}

TEST_F(WindowSession, CallsAnswerWithinTheirTimeOutWhileManyHangAtOneEndpoint) {
  ASSERT_TRUE(session->report);
  // The good calls (one of them to the hung endpoint's host) did not wait for the hung ones.
  for (const auto& expected : scripted_calls()) {
    const json* entry = call(expected.command);
    ASSERT_NE(entry, nullptr);
    EXPECT_LT((*entry)["elapsedMs"].get<double>(), kAuroraTimeoutMs / 2) << expected.command;
  }
  // Each hung call ended at its own time-out, counted from when it was made, waiting included.
  int hung = 0;
  for (const auto& entry : report()["calls"]) {
    if (entry["name"] != "fetch_aurora_json" || entry["outcome"] != "rejected") continue;
    ++hung;
    const std::string message = entry["value"].get<std::string>();
    EXPECT_EQ(message.rfind("Aurora request failed: ", 0), 0u) << message;
    EXPECT_LT(entry["elapsedMs"].get<double>(), 1.5 * kAuroraTimeoutMs) << message;
  }
  EXPECT_EQ(hung, kHungCalls);
}

TEST_F(WindowSession, CallsNotTakenRejectWithThePlainMessage) {
  ASSERT_TRUE(session->report);
  for (const char* name : {"fetch_imo_xmk", "fetch_imo_weatheR", "fetch_aurora", ""}) {
    SCOPED_TRACE(name);
    const json* entry = call(name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ((*entry)["outcome"], "rejected");
    EXPECT_EQ((*entry)["type"], "string");
    EXPECT_EQ((*entry)["value"], std::string("Command ") + name + " not found");
  }
  const json* missing = call("fetch_imo_hazard", 1);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ((*missing)["outcome"], "rejected");
  EXPECT_EQ((*missing)["type"], "string");
  EXPECT_EQ((*missing)["value"], expected_rejection({{"query", ""}}, "resource", "fetch_imo_hazard"));
  const json* not_text = call("fetch_imo_xml", 1);
  ASSERT_NE(not_text, nullptr);
  EXPECT_EQ((*not_text)["outcome"], "rejected");
  EXPECT_EQ((*not_text)["value"], expected_rejection({{"query", 7}}, "query", "fetch_imo_xml"));
}

TEST_F(WindowSession, SameOriginFetchesGetTheFilesAndUnknownPathsTheStartPage) {
  ASSERT_TRUE(session->report);
  const json& api = report()["fetches"]["/api/anything"];
  EXPECT_EQ(api["status"], 200);
  EXPECT_EQ(api["contentType"], "text/html");
  EXPECT_EQ(api["text"], read_text(kFixtureDist + "/index.html"));
  const json& script = report()["fetches"]["/assets/probe-5c1d0e.js"];
  EXPECT_EQ(script["contentType"], "text/javascript");
  EXPECT_EQ(script["text"], read_text(kFixtureDist + "/assets/probe-5c1d0e.js"));
}

TEST_F(WindowSession, FramesGetNoBridgeAndForgedMessagesAreRefused) {
  ASSERT_TRUE(session->report);
  const json& frame = report()["subframe"];
  EXPECT_EQ(frame["bridge"], "undefined");
  EXPECT_EQ(frame["flag"], "undefined");
  ASSERT_TRUE(frame["forged"].is_object()) << frame.dump();
  const json reply = json::parse(frame["forged"]["value"].get<std::string>(), nullptr, false);
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"], "The command bridge answers only the application's own page");
}

TEST_F(WindowSession, PageScriptsNeverSeeTheToken) {
  ASSERT_TRUE(session->report);
  const json& hooked = report()["toJson"];
  EXPECT_EQ(hooked["outcome"], "resolved") << hooked.dump();
  // The page's own arguments pass through its hook; nothing holding the token ever does.
  EXPECT_EQ(hooked["seen"], json::array({json::array({"query"})}));
}

TEST_F(WindowSession, TakenLinkClicksGoToTheDefaultHandlerAndNothingElseDoes) {
  ASSERT_TRUE(session->report);
  // Only the two real clicks: the page's scripted clicks and dispatched events open nothing.
  const std::vector<std::string> expected = {"https://opener.invalid/plain", "https://opener.invalid/real-blank"};
  for (int i = 0; i < 100 && session->home.opened().size() < expected.size(); ++i) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(500ms);  // time for a wrongly opened address to show up
  auto opened = session->home.opened();
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, expected);
}

TEST_F(WindowSession, MainFrameStaysOnTheApplicationOrigin) {
  // Neither another site nor a blank document: the report after the tries comes from this page.
  ASSERT_TRUE(session->after_navigation) << log();
  EXPECT_EQ((*session->after_navigation)["hrefs"], json::array({"frerin://localhost/index.html", "frerin://localhost/index.html"}));
  ASSERT_TRUE(session->returned) << log();
  EXPECT_EQ((*session->returned)["href"], "frerin://localhost/index.html");
  // Nor did the clicked plain link take the window away.
  ASSERT_TRUE(session->window);
  EXPECT_TRUE(find_window(session->display->name(), "frerin-desktop", 1000));
}

TEST_F(WindowSession, ClosingTheWindowEndsTheProcessWithZero) {
  ASSERT_TRUE(session->window);
  ASSERT_TRUE(session->program && session->program->running()) << log();
  ASSERT_TRUE(request_close(session->display->name(), session->window->id));
  const auto code = session->program->wait_for(10s);
  ASSERT_TRUE(code) << "still running after the window was closed";
  EXPECT_EQ(*code, 0) << log();
}

// ---------------------------------------------------------------------------
class WindowRestart : public ::testing::Test {};

TEST_F(WindowRestart, StoredValueSurvivesClosingAndStartingAgain) {
  Home home = Home::create();
  auto display = VirtualDisplay::start(home.root);
  if (!display) GTEST_SKIP() << "Xvfb is not installed or did not start";
  const std::string value = "kept-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  const json storage_key = "frerin.probe.value";

  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first start" : "second start");
    json plan = {{"name", first ? "write" : "read"}, {"storage", {{"key", storage_key}}}};
    if (first) plan["storage"]["write"] = value;
    Collector collector(plan);
    ASSERT_TRUE(collector.listen()) << "the collector cannot listen on a loopback port";
    const std::string log_name = first ? "first" : "second";
    auto program = start_program(home, display->name(), log_name, collector.origin());
    ASSERT_TRUE(program);
    const auto report = collector.wait_for("/report", 30s);
    ASSERT_TRUE(report) << program_log(home, log_name);
    if (first) {
      EXPECT_TRUE((*report)["storage"]["before"].is_null());
    } else {
      EXPECT_EQ((*report)["storage"]["before"], value);
    }
    const auto window = find_window(display->name(), "frerin-desktop", 5000);
    ASSERT_TRUE(window);
    ASSERT_TRUE(request_close(display->name(), window->id));
    const auto code = program->wait_for(10s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << program_log(home, log_name);
  }
  EXPECT_TRUE(std::filesystem::is_directory(home.root + "/data/is.telva.frerin.desktop"));
  display->stop();
  remove_tree(home.root);
}

// ---------------------------------------------------------------------------
// The web content processes the program started (WebKit names them "WebKitWebProcess").
std::vector<pid_t> web_processes_of(pid_t program) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_text(entry.path().string() + "/stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == program && stat.substr(open + 1, close - open - 1).rfind("WebKitWebProces", 0) == 0 && state != "Z") {
      found.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return found;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class WindowCrash : public ::testing::Test {};

// A web process that ends (killed here by its id) leaves no dead window: the start page
// loads again, a few times a minute; past that the window shows a plain message.
TEST_F(WindowCrash, EndedWebProcessBringsThePageBackThenAMessage) {
  Home home = Home::create();
  auto display = VirtualDisplay::start(home.root);
  if (!display) GTEST_SKIP() << "Xvfb is not installed or did not start";
  Collector collector(json{{"name", "crash"}});
  ASSERT_TRUE(collector.listen()) << "the collector cannot listen on a loopback port";
  auto program = start_program(home, display->name(), "crash", collector.origin());
  ASSERT_TRUE(program);
  ASSERT_TRUE(collector.wait_for_plan_requests(1, 30s)) << program_log(home, "crash");

  const auto end_web_processes = [&] {
    const auto pids = web_processes_of(program->pid());
    for (const pid_t pid : pids) ::kill(pid, SIGKILL);
    return pids.size();
  };
  const std::string restarted = "loading the start page again";
  for (int restart = 1; restart <= 3; ++restart) {
    SCOPED_TRACE("restart " + std::to_string(restart));
    ASSERT_GT(end_web_processes(), 0u);
    ASSERT_TRUE(collector.wait_for_plan_requests(1 + restart, 30s)) << program_log(home, "crash");
    EXPECT_EQ(count_of(program_log(home, "crash"), restarted), static_cast<std::size_t>(restart));
  }

  // A fourth end within the minute: the message stays, the page is not loaded again.
  ASSERT_GT(end_web_processes(), 0u);
  const std::string gave_up = "not loading the page again";
  for (int i = 0; i < 200 && count_of(program_log(home, "crash"), gave_up) == 0; ++i) std::this_thread::sleep_for(50ms);
  const std::string log = program_log(home, "crash");
  EXPECT_EQ(count_of(log, gave_up), 1u) << log;
  EXPECT_EQ(count_of(log, restarted), 3u) << log;
  EXPECT_TRUE(program->running()) << "the window closed instead";
  // The message page's dark background (#0b1b30) fills the window once it is shown.
  const auto window = find_window(display->name(), "frerin-desktop", 5000);
  ASSERT_TRUE(window);
  const std::array<int, 3> message_background{0x0b, 0x1b, 0x30};
  bool shown = false;
  for (int i = 0; i < 200 && !shown; ++i) {
    shown = window_pixel(display->name(), window->id, 4, 4) == message_background;
    if (!shown) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(shown) << "the window does not show the message";
  save_window_png(display->name(), window->id, kArtifacts + "/host-window-stopped.png");
  program->stop();
  display->stop();
  remove_tree(home.root);
}

// The cache folder on a full disk (a tiny tmpfs filled to the last block, mounted in a user
// namespace of the test's own, so no root is needed): the page still shows and stays.
TEST_F(WindowCrash, FullCacheFolderStillShowsThePage) {
  Home home = Home::create();
  auto display = VirtualDisplay::start(home.root);
  if (!display) GTEST_SKIP() << "Xvfb is not installed or did not start";
  const auto unshare = find_program("unshare");
  if (!unshare) GTEST_SKIP() << "unshare is not installed";
  Collector collector(json{{"name", "full-cache"}});
  ASSERT_TRUE(collector.listen()) << "the collector cannot listen on a loopback port";

  auto env = home.environment(display->name());
  // Compositing on, as on a desktop: that is where Mesa and its cache come in.
  std::erase(env, "WEBKIT_DISABLE_COMPOSITING_MODE=1");
  const std::string mount_full_cache =
      "mount -t tmpfs -o size=256k frerin-full-cache \"$1\" || exit 97; cat /dev/zero > \"$1/fill\" 2>/dev/null; "
      "shift; exec \"$@\"";
  std::vector<std::string> command = {*unshare, "--user", "--map-root-user", "--mount", "/bin/sh", "-c", mount_full_cache,
                                      "sh", home.root + "/cache"};
  for (auto& part : program_command(collector.origin())) command.push_back(std::move(part));
  auto program = Subprocess::start(command, env, home.root + "/full-cache.out", home.root + "/full-cache.err");
  ASSERT_TRUE(program);
  const auto report = collector.wait_for("/report", 30s);
  if (!report) {
    if (const auto code = program->wait_for(0ms)) {
      GTEST_SKIP() << "no user namespace with a tmpfs of its own here (exit " << *code << "): "
                   << program_log(home, "full-cache");
    }
  }
  ASSERT_TRUE(report) << program_log(home, "full-cache");
  // The page's own background (its gradient starts at #15294f), not the message page's.
  const auto window = find_window(display->name(), "frerin-desktop", 5000);
  ASSERT_TRUE(window);
  const auto near_page_background = [&] {
    const auto pixel = window_pixel(display->name(), window->id, 4, 4);
    if (!pixel) return false;
    const std::array<int, 3> page{0x15, 0x29, 0x4f};
    for (int i = 0; i < 3; ++i) {
      if (std::abs((*pixel)[static_cast<std::size_t>(i)] - page[static_cast<std::size_t>(i)]) > 6) return false;
    }
    return true;
  };
  bool shown = false;
  for (int i = 0; i < 200 && !shown; ++i) {
    shown = near_page_background();
    if (!shown) std::this_thread::sleep_for(50ms);
  }
  const std::string log = program_log(home, "full-cache");
  EXPECT_TRUE(shown) << "the window does not show the page\n" << log;
  EXPECT_EQ(count_of(log, "not loading the page again"), 0u) << log;
  EXPECT_EQ(count_of(log, "shader cache is off"), 1u) << log;
  save_window_png(display->name(), window->id, kArtifacts + "/host-window-full-cache.png");
  program->stop();
  display->stop();
  remove_tree(home.root);
}

// ---------------------------------------------------------------------------
TEST(WindowWithoutDisplay, ExitsWith101AndTheSetupMessage) {
  Home home = Home::create();
  auto program = start_program(home, std::nullopt, "headless", "");
  ASSERT_TRUE(program);
  const auto code = program->wait_for(20s);
  ASSERT_TRUE(code) << "still running without a display";
  EXPECT_EQ(*code, 101);
  const std::string err = program_log(home, "headless");
  EXPECT_EQ(err.rfind("Failed to setup app: ", 0), 0u) << err;
  remove_tree(home.root);
}

}  // namespace
}  // namespace frerin::test
