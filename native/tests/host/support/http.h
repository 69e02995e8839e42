// Loopback HTTP for the window tests: a small server (the page's collector) and a
// client for the fixture services' control paths.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace frerin::test {

struct HttpRequest {
  std::string method;
  std::string path;
  std::string body;
};

struct HttpAnswer {
  long status = 200;
  std::string content_type = "application/json";
  std::string body;
};

// Serves a free loopback port on a thread of its own, one connection at a time; every
// answer allows any origin, so the page can read it.
class HttpServer {
 public:
  using Handler = std::function<HttpAnswer(const HttpRequest&)>;
  explicit HttpServer(Handler handler) : handler_(std::move(handler)) {}
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();

  // The port it took, or nullopt when it could not listen.
  std::optional<std::uint16_t> listen();
  void stop();

 private:
  void serve();
  void handle(int connection);

  Handler handler_;
  int socket_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

struct HttpReply {
  long status = 0;
  std::optional<std::string> content_type;
  std::string body;
};

// One request to a loopback address; nullopt when it could not be made.
std::optional<HttpReply> http_request(const std::string& method, const std::string& url, const std::string& body = {});

}  // namespace frerin::test
