/*
 * Runs a small HTTP server on a thread of its own and makes single requests through libcurl. After
 * listen has bound the socket, the thread polls it, accepts a connection, reads one request,
 * passes it to the handler and writes the answer before it takes the next. Stopping sets a flag,
 * joins the thread and only then closes the socket, because the thread uses the socket number
 * without a lock. The client half shares nothing with the server.
 */
#include "http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>

#include <cstring>
#include <sstream>

namespace frerin::test {

HttpServer::~HttpServer() { stop(); }

std::optional<std::uint16_t> HttpServer::listen() {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return std::nullopt;
  const int yes = 1;
  ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the kernel choose a free port; getsockname below reads the choice back into the
  // same structure.
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 16) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(socket_);
    socket_ = -1;
    return std::nullopt;
  }
  // Started last, when socket_ is final. Clients that connect before the thread runs wait in the
  // listen queue.
  thread_ = std::thread([this] { serve(); });
  return ntohs(address.sin_port);
}

void HttpServer::stop() {
  // An idle thread sees the flag within about 100 ms, while a request in progress is finished
  // first. A second call, such as the destructor's, finds nothing to join and no socket to close.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
}

void HttpServer::serve() {
  while (!stopping_) {
    pollfd entry{socket_, POLLIN, 0};
    if (::poll(&entry, 1, 100) <= 0) continue;
    const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Limits each recv to five seconds. A silent client would otherwise hold the only thread, and
    // stop would wait for it in join.
    timeval timeout{5, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    handle(connection);
    ::close(connection);
  }
}

void HttpServer::handle(int connection) {
  std::string data;
  char buffer[8192];
  std::size_t header_end = std::string::npos;
  // The headers may arrive in pieces, and the blank line may be split between two reads, so all
  // the data is searched each time.
  while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  HttpRequest request;
  std::istringstream head(data.substr(0, header_end));
  // From "POST /report HTTP/1.1" this takes "POST" and "/report"; the version is left for the
  // first getline.
  head >> request.method >> request.path;
  std::size_t length = 0;
  std::string line;
  while (std::getline(head, line)) {
    // 15 is the length of "content-length:", and header names ignore case. stoul skips the blank
    // before the number and stops at the trailing carriage return.
    if (line.size() > 15 && ::strncasecmp(line.c_str(), "content-length:", 15) == 0) {
      length = std::stoul(line.substr(15));
    }
  }
  // The last read may have fetched part of the body already; only the remainder is read below.
  request.body = data.substr(header_end + 4);
  while (request.body.size() < length) {
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.body.append(buffer, static_cast<std::size_t>(n));
  }

  HttpAnswer answer;
  // A browser asks with OPTIONS before some cross-origin requests. Answering here keeps those
  // questions away from the handler.
  if (request.method == "OPTIONS") {
    answer = {204, "text/plain", ""};
  } else {
    answer = handler_(request);
  }
  std::ostringstream out;
  out << "HTTP/1.1 " << answer.status << " Answer\r\n"
      << "Content-Type: " << answer.content_type << "\r\n"
      << "Content-Length: " << answer.body.size() << "\r\n"
      << "Access-Control-Allow-Origin: *\r\n"
      << "Access-Control-Allow-Headers: *\r\n"
      << "Connection: close\r\n\r\n"
      << answer.body;
  const std::string text = out.str();
  std::size_t sent = 0;
  while (sent < text.size()) {
    // send may take only part of the text. MSG_NOSIGNAL turns a closed connection into an error
    // return, where SIGPIPE would end the test process.
    const ssize_t n = ::send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

namespace {

// The data has no terminating zero, so its length comes from size * count. Returning any other
// number would make libcurl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

}  // namespace

std::optional<HttpReply> http_request(const std::string& method, const std::string& url, const std::string& body) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::nullopt;
  HttpReply reply;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  // Bypasses every proxy, including one named in the environment.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_slist* headers = nullptr;
  if (!body.empty()) {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps this pointer without copying, as it does the header list, so both must last
    // until the transfer is over.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    // The string belongs to the curl handle and is copied before the cleanup frees it.
    if (type != nullptr) reply.content_type = type;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Only a failed transfer gives nullopt; a 404 is a completed one and is returned with its
  // status.
  if (code != CURLE_OK) return std::nullopt;
  return reply;
}

}  // namespace frerin::test
