/*
 * Runs small threaded servers on loopback sockets: one answers HTTP or HTTPS requests from
 * scripts, the other is a forward proxy. In both, an acceptor thread polls the listening sockets
 * and starts one worker thread per connection, which reads a request head, records it, answers and
 * closes. mutex_ guards the recorded requests, the scripts, the open sockets and the worker list,
 * while counters and the stop flag are atomic. Shutdown depends on order: stop the acceptor, wake
 * the workers by shutting down their sockets, join them, then release what they used.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <stdexcept>

namespace frerin::relay::testing {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F can be.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Returns the listening socket, which the caller must close, and its port.
std::pair<int, int> listen_on_loopback() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so tests running side by side do not collide.
    // getsockname below reads back the number it chose.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1024) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return {fd, ntohs(address.sin_port)};
}

// The receive timeout makes a read from a silent peer fail after the given seconds, so its worker
// can end. TCP_NODELAY sends small writes at once, which keeps dribbled chunks from being held
// back and merged.
void set_receive_timeout(int fd, int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Waits for a connection on any of fds; -1 when none came within the poll.
std::pair<int, int> accept_any(const std::vector<int>& fds) {
    std::vector<pollfd> polls;
    for (int fd : fds) polls.push_back({fd, POLLIN, 0});
    // The 50 ms limit lets the accept loops look at their stop flag regularly even when nobody
    // connects.
    if (::poll(polls.data(), polls.size(), 50) <= 0) return {-1, -1};
    for (std::size_t i = 0; i < polls.size(); ++i) {
        // The first ready listener is served. Others that are ready stay so and are found by the
        // next poll.
        if (polls[i].revents & POLLIN) {
            const int client = ::accept4(fds[i], nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) return {client, static_cast<int>(i)};
        }
    }
    return {-1, -1};
}

// Walks the client's ALPN list, where each name follows a one-byte length, and notes the names for
// the test. An offer of h2 and http/1.1 is 12 bytes: length 2 at index 0, length 8 at index 3, end
// at 12. It records "h2,http/1.1" and picks the second. Without http/1.1 in the list, NOACK lets
// the handshake go on with no protocol agreed.
int select_alpn(SSL* ssl, const unsigned char** out, unsigned char* outlen, const unsigned char* in, unsigned int inlen,
                void*) {
    auto* offered = static_cast<std::string*>(SSL_get_app_data(ssl));
    bool has_http11 = false;
    for (unsigned int i = 0; i < inlen;) {
        const unsigned int n = in[i];
        // The min() keeps a length byte that claims too much from reading past the end of the
        // list.
        const std::string name(reinterpret_cast<const char*>(in + i + 1), std::min(n, inlen - i - 1));
        if (offered != nullptr) {
            if (!offered->empty()) offered->push_back(',');
            *offered += name;
        }
        if (name == "http/1.1") {
            *out = in + i + 1;
            *outlen = static_cast<unsigned char>(n);
            has_http11 = true;
        }
        i += n + 1;
    }
    return has_http11 ? SSL_TLSEXT_ERR_OK : SSL_TLSEXT_ERR_NOACK;
}

SSL_CTX* make_server_context(const TestPki& pki) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr) throw std::runtime_error("SSL_CTX_new");
    BIO* cert_bio = BIO_new_mem_buf(pki.server_cert_pem.data(), static_cast<int>(pki.server_cert_pem.size()));
    BIO* key_bio = BIO_new_mem_buf(pki.server_key_pem.data(), static_cast<int>(pki.server_key_pem.size()));
    X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    // The context takes its own references to the certificate and key, so the local ones are freed
    // on success and failure alike.
    const bool ok = cert != nullptr && key != nullptr && SSL_CTX_use_certificate(ctx, cert) == 1 &&
                    SSL_CTX_use_PrivateKey(ctx, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    if (!ok) {
        SSL_CTX_free(ctx);
        throw std::runtime_error("server certificate");
    }
    SSL_CTX_set_alpn_select_cb(ctx, select_alpn, nullptr);
    return ctx;
}

// Reads up to the end of the request head; empty when the peer left first.
std::string read_head(const std::function<int(char*, int)>& read) {
    std::string data;
    char buffer[4096];
    // The search covers all data so far, which finds a blank line split across two reads. Reading
    // stops once 65536 bytes have come in without one. The result can hold bytes that followed the
    // head.
    while (data.find("\r\n\r\n") == std::string::npos && data.size() < 65536) {
        const int n = read(buffer, sizeof buffer);
        if (n <= 0) return {};
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

RecordedRequest parse_head(const std::string& head) {
    RecordedRequest request;
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    // Splitting at the first and last space keeps a target that contains spaces in one piece: "GET
    // /a b HTTP/1.1" gives the target "/a b". With fewer than two spaces all three fields stay
    // empty.
    const auto space1 = first.find(' ');
    const auto space2 = first.rfind(' ');
    if (space1 != std::string::npos && space2 != space1) {
        request.method = first.substr(0, space1);
        request.target = first.substr(space1 + 1, space2 - space1 - 1);
        request.version = first.substr(space2 + 1);
    }
    std::size_t position = line_end + 2;
    while (position < head.size()) {
        line_end = head.find("\r\n", position);
        // An empty line ends the head, so body bytes read along with it are not taken for headers.
        if (line_end == std::string::npos || line_end == position) break;
        const std::string line = head.substr(position, line_end - position);
        const auto colon = line.find(':');
        // Lines without a colon are skipped. Repeated headers are all kept in the order they came,
        // which header_count() relies on.
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            request.headers.emplace_back(line.substr(0, colon), value);
        }
        position = line_end + 2;
    }
    return request;
}

}  // namespace

void ignore_sigpipe() {
    // send() can suppress the signal per call with MSG_NOSIGNAL, but SSL_write has no such flag,
    // so it is ignored for the whole process.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    // The first match wins; use header_count() to find duplicates.
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) return value;
    }
    return std::nullopt;
}

std::size_t RecordedRequest::header_count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(), [&](const auto& header) { return iequals(header.first, name); }));
}

TestServer::TestServer(Options options) {
    ignore_sigpipe();
    if (options.pki != nullptr) ctx_ = make_server_context(*options.pki);
    // All listeners must exist before the acceptor starts, because it reads listen_fds_ without
    // the lock.
    for (int i = 0; i < options.listeners; ++i) {
        const auto [fd, port] = listen_on_loopback();
        listen_fds_.push_back(fd);
        ports_.push_back(port);
    }
    acceptor_ = std::thread([this] { accept_loop(); });
}

TestServer::~TestServer() {
    stopping_ = true;
    // Once the acceptor is joined, no new socket or worker can be added, so the two lists below
    // are complete.
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        // Shutdown wakes workers blocked on their socket but leaves the descriptor open. Closing
        // stays with each worker's finish(), so no number is closed twice.
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    // Workers are joined outside the lock: they take it to finish.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& worker : workers) worker.join();
    for (int fd : listen_fds_) ::close(fd);
    // Freed after the workers are joined, since each of them calls SSL_new on it.
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
}

std::string TestServer::origin(int listener) const {
    return std::string(ctx_ != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(port(listener));
}

void TestServer::script(const std::string& path, Script script) {
    // A later script for the same path replaces the earlier one. Workers take a copy under this
    // lock, so an answer already under way keeps the script it started with.
    std::lock_guard lock(mutex_);
    scripts_[path] = std::move(script);
}

std::vector<RecordedRequest> TestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Sleeps in slices of at most 5 ms, so even a long scripted delay notices the stop flag quickly
// and the destructor need not wait it out.
bool TestServer::pause(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (stopping_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5)));
    }
    return !stopping_;
}

void TestServer::accept_loop() {
    while (!stopping_) {
        const auto [fd, listener] = accept_any(listen_fds_);
        if (fd < 0) continue;
        // Counted before the handshake, so connections that later fail TLS are included.
        ++connections_;
        set_receive_timeout(fd, 10);
        std::lock_guard lock(mutex_);
        open_fds_.push_back(fd);
        // The values are copied into the lambda because this iteration's variables are gone while
        // the worker still runs.
        workers_.emplace_back([this, fd = fd, listener = listener] { serve(fd, listener); });
    }
}

void TestServer::serve(int fd, int listener) {
    SSL* ssl = nullptr;
    std::string alpn_offered;
    // A request counts as in hand from its head's arrival until its answer starts: the
    // client's worker is busy for all of it, so the peak never counts a worker that has
    // its answer already and opened its next connection before this thread closed.
    bool in_hand = false;
    // Called once before the answer and again from finish(). The in_hand flag makes the second
    // call do nothing, so active_ drops once per request.
    const auto answering = [&] {
        if (!in_hand) return;
        in_hand = false;
        --active_;
    };
    // Must run exactly once on each way out. The socket is removed from the list and closed under
    // one lock; otherwise the destructor could shut down a number the system had already given to
    // another socket.
    const auto finish = [&] {
        answering();
        if (ssl != nullptr) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        std::lock_guard lock(mutex_);
        open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
        ::close(fd);
    };

    if (ctx_ != nullptr) {
        ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        // Set before SSL_accept, because select_alpn runs during the handshake and writes through
        // this pointer.
        SSL_set_app_data(ssl, &alpn_offered);
        if (SSL_accept(ssl) != 1) {
            ++failed_handshakes_;
            ERR_clear_error();
            SSL_free(ssl);
            // Cleared so that finish() skips SSL_shutdown, which must not be called after a failed
            // handshake.
            ssl = nullptr;
            finish();
            return;
        }
    }
    // Both branches return the byte count, or 0 or less for a close, a timeout or an error, which
    // is what read_head() tests for.
    const auto read = [&](char* buffer, int size) -> int {
        if (ssl != nullptr) return SSL_read(ssl, buffer, size);
        return static_cast<int>(::recv(fd, buffer, static_cast<std::size_t>(size), 0));
    };
    // A send may take only part of the bytes, so the loop drops what went out and tries again.
    // False means the peer is gone and the caller should stop sending.
    const auto write = [&](std::string_view bytes) -> bool {
        while (!bytes.empty()) {
            const int n = ssl != nullptr ? SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()))
                                         : static_cast<int>(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    };

    const std::string head = read_head(read);
    // A peer that left or timed out before finishing its head is neither recorded nor counted as
    // in hand.
    if (head.empty()) {
        finish();
        return;
    }
    in_hand = true;
    const int active = ++active_;
    // Raises the peak without a lock. A failed exchange reloads peak, so with active at 3 and peak
    // at 2 this stores 3, but if another worker stored 4 first, the reloaded 4 ends the loop.
    for (int peak = peak_.load(); active > peak && !peak_.compare_exchange_weak(peak, active);) {
    }
    RecordedRequest request = parse_head(head);
    request.listener = listener;
    request.alpn_offered = alpn_offered;
    // Scripts are found by path alone: "/a?x=1" looks up "/a". The recorded target keeps its
    // query.
    const std::string path = request.target.substr(0, request.target.find('?'));
    Script script;
    {
        std::lock_guard lock(mutex_);
        // Recorded before any delay or answer, so a test that has its response will also find the
        // request in requests().
        requests_.push_back(request);
        const auto found = scripts_.find(path);
        if (found != scripts_.end()) {
            script = found->second;
        } else {
            script.status = 404;
            script.reason = "Not Found";
            script.headers = {"Content-Type: text/plain"};
            script.body = "no script for " + path;
        }
    }

    // The request stays in hand during the delay, which is how a test can hold several at once. If
    // the server stops meanwhile, the connection closes with no answer.
    if (script.delay_ms > 0 && !pause(script.delay_ms)) {
        finish();
        return;
    }
    answering();
    // A raw answer still waits out delay_ms, but the status, headers and body settings play no
    // part in it.
    if (script.raw) {
        write(*script.raw);
        finish();
        return;
    }
    const std::string body = script.echo_target ? request.target : script.body;
    std::string response = "HTTP/1.1 " + std::to_string(script.status) + " " + script.reason + "\r\n";
    for (const auto& line : script.headers) response += line + "\r\n";
    // The length covers every repetition: a 1024-byte body sent 3 times announces 3072. Without
    // the header, the close in finish() marks the end of the body.
    if (script.content_length) {
        response += "Content-Length: " + std::to_string(body.size() * script.body_repeat) + "\r\n";
    }
    response += "\r\n";
    // Repeated bodies go out one copy at a time and ignore the dribble settings. The loop ends at
    // the first failed write, for instance when the client gives up on a large answer.
    if (script.body_repeat != 1) {
        if (write(response)) {
            for (std::size_t i = 0; i < script.body_repeat && write(body); ++i) {
            }
        }
    } else if (script.dribble_ms <= 0) {
        write(response + body);
    } else if (write(response)) {
        // At least 1, so that the offset moves forward. A 10-byte body with chunk size 4 goes out
        // as 4, 4 and 2 bytes, with a pause before each chunk, the first included.
        const std::size_t chunk = std::max<std::size_t>(1, script.dribble_chunk);
        for (std::size_t offset = 0; offset < body.size(); offset += chunk) {
            if (!pause(script.dribble_ms) || !write(std::string_view(body).substr(offset, chunk))) break;
        }
    }
    finish();
}

ConnectProxy::ConnectProxy() {
    ignore_sigpipe();
    // The socket and port are set before the thread starts, because accept_loop() reads listen_fd_
    // without the lock.
    std::tie(listen_fd_, port_) = listen_on_loopback();
    acceptor_ = std::thread([this] { accept_loop(); });
}

ConnectProxy::~ConnectProxy() {
    stopping_ = true;
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        // The list holds both ends of each tunnel, so a worker waiting on either side wakes up.
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& worker : workers) worker.join();
    ::close(listen_fd_);
}

std::string ConnectProxy::address() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ConnectProxy::request_lines() const {
    std::lock_guard lock(mutex_);
    return request_lines_;
}

void ConnectProxy::accept_loop() {
    while (!stopping_) {
        const auto [fd, listener] = accept_any({listen_fd_});
        (void)listener;
        if (fd < 0) continue;
        set_receive_timeout(fd, 10);
        std::lock_guard lock(mutex_);
        open_fds_.push_back(fd);
        workers_.emplace_back([this, fd = fd] { serve(fd); });
    }
}

void ConnectProxy::serve(int fd) {
    int upstream = -1;
    // Closes the client socket and, if one was opened, the upstream socket; the value -1 marks
    // that none exists yet.
    const auto finish = [&] {
        std::lock_guard lock(mutex_);
        for (int open : {fd, upstream}) {
            if (open < 0) continue;
            open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), open), open_fds_.end());
            ::close(open);
        }
    };
    const auto send_all = [](int to, std::string_view bytes) {
        while (!bytes.empty()) {
            const auto n = ::send(to, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    };

    const std::string head = read_head([&](char* buffer, int size) {
        return static_cast<int>(::recv(fd, buffer, static_cast<std::size_t>(size), 0));
    });
    if (head.empty()) {
        finish();
        return;
    }
    const RecordedRequest request = parse_head(head);
    {
        std::lock_guard lock(mutex_);
        // Recorded before the method is checked, so refused tunnels and plain requests show up in
        // request_lines() too.
        request_lines_.push_back(request.method + " " + request.target + " " + request.version);
    }
    if (request.method != "CONNECT") {
        send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\nvia proxy");
        finish();
        return;
    }
    // Tunnels lead to this machine's loopback only.
    const auto colon = request.target.rfind(':');
    const std::string host = request.target.substr(0, colon);
    const int port = colon == std::string::npos ? 0 : std::atoi(request.target.c_str() + colon + 1);
    if ((host != "127.0.0.1" && host != "localhost") || port <= 0) {
        send_all(fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        finish();
        return;
    }
    upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The host name is not resolved: both accepted names lead to the IPv4 loopback address.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    {
        std::lock_guard lock(mutex_);
        // Registered before connecting, so the destructor can reach this socket as well.
        open_fds_.push_back(upstream);
    }
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        send_all(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        finish();
        return;
    }
    send_all(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
    // Bytes the client sent after the head belong to the tunnel.
    const auto rest = head.substr(head.find("\r\n\r\n") + 4);
    if (!rest.empty()) send_all(upstream, rest);
    pollfd polls[2] = {{fd, POLLIN, 0}, {upstream, POLLIN, 0}};
    char buffer[16384];
    // Copies bytes both ways until one side ends. The 50 ms poll gives the loop regular chances to
    // see stopping_.
    while (!stopping_) {
        if (::poll(polls, 2, 50) < 0) break;
        bool done = false;
        for (int i = 0; i < 2 && !done; ++i) {
            // Hang-ups and errors also go on to recv, which reports them as 0 or less and so ends
            // the tunnel.
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const auto n = ::recv(polls[i].fd, buffer, sizeof buffer, 0);
            // Index 1 - i is the opposite end. The test of n comes first, so a negative count is
            // not cast to a huge size. Either side closing ends the whole tunnel, with no
            // half-open state.
            if (n <= 0 || !send_all(polls[1 - i].fd, std::string_view(buffer, static_cast<std::size_t>(n)))) {
                done = true;
            }
        }
        if (done) break;
    }
    finish();
}

}  // namespace frerin::relay::testing
