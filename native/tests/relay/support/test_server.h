// Scripted HTTP and HTTPS servers on 127.0.0.1 that record what they receive.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "test_pki.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace frerin::relay::testing {

// The answer for one path.
struct Script {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::string> headers;  // raw header lines, without the line end
    std::string body;
    int delay_ms = 0;    // wait before anything is sent
    int dribble_ms = 0;  // above 0: the body goes out in chunks with this pause
    std::size_t dribble_chunk = 1;
    bool echo_target = false;        // the body is the request target
    bool content_length = true;      // without it the body ends when the connection closes
    std::size_t body_repeat = 1;     // the body is sent this many times over (never held whole)
    std::optional<std::string> raw;  // bytes sent as they are, in place of everything above
};

struct RecordedRequest {
    int listener = 0;
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string alpn_offered;  // the client's ALPN list joined by ","; TLS only

    std::optional<std::string> header(std::string_view name) const;
    std::size_t header_count(std::string_view name) const;
};

class TestServer {
public:
    struct Options {
        const TestPki* pki = nullptr;  // null: plain HTTP
        int listeners = 1;             // each on its own port
    };

    explicit TestServer(Options options);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port(int listener = 0) const { return ports_.at(static_cast<std::size_t>(listener)); }
    std::string origin(int listener = 0) const;
    void script(const std::string& path, Script script);

    std::vector<RecordedRequest> requests() const;
    int connections() const { return connections_.load(); }
    int failed_handshakes() const { return failed_handshakes_.load(); }
    // The most requests in hand at one time: received and not yet being answered.
    int peak_in_hand() const { return peak_.load(); }
    int in_hand() const { return active_.load(); }

private:
    void accept_loop();
    void serve(int fd, int listener);
    bool pause(int ms) const;  // false when the server is stopping

    SSL_CTX* ctx_ = nullptr;
    std::vector<int> listen_fds_;
    std::vector<int> ports_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> failed_handshakes_{0};
    std::atomic<int> active_{0};
    std::atomic<int> peak_{0};
    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_;
    std::vector<RecordedRequest> requests_;
    std::vector<int> open_fds_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// A forward proxy: CONNECT tunnels to 127.0.0.1 only; any other request is
// answered by the proxy itself with "via proxy".
class ConnectProxy {
public:
    ConnectProxy();
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    int port() const { return port_; }
    std::string address() const;  // "http://127.0.0.1:port"
    std::vector<std::string> request_lines() const;

private:
    void accept_loop();
    void serve(int fd);

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> request_lines_;
    std::vector<int> open_fds_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// Ignores SIGPIPE once, so a client that hangs up cannot end the test process.
void ignore_sigpipe();

}  // namespace frerin::relay::testing
