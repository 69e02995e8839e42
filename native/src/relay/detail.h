// Pieces of the relay that are used across its files and tested on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "relay.h"

namespace frerin::relay::detail {

// The roots built into the program (PEM text).
std::string_view builtin_ca_bundle();

// Parsed trusted roots, read-only once loaded.
struct RootStore {
    std::vector<struct x509_st*> certs;
    RootStore() = default;
    RootStore(const RootStore&) = delete;
    RootStore& operator=(const RootStore&) = delete;
    ~RootStore();
};

// Parses PEM certificates; the error text when none is usable.
std::variant<std::shared_ptr<const RootStore>, std::string> load_roots(std::string_view pem);

// UTF-8 decoding in which every maximal invalid subsequence becomes one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// The header value rule: text when every byte is visible ASCII or a tab.
std::optional<std::string> content_type_text(const std::optional<std::string>& raw);

// What a WHATWG URL parser does to the bytes of an address before they are
// sent: leading and trailing C0 controls and spaces dropped, tabs and newlines
// removed, the path percent-encoded by the path set and the query by the
// special-query set, the fragment left off. Scheme and authority pass as they are.
std::string normalize_address(std::string_view address);

// The proxy variables, read once per call.
struct ProxyEnvironment {
    bool request_method = false;  // REQUEST_METHOD is set: no proxy at all
    std::optional<std::string> http_proxy;
    std::optional<std::string> https_proxy;
    std::optional<std::string> all_proxy;
    std::optional<std::string> no_proxy;

    static ProxyEnvironment from_process();
    static ProxyEnvironment from(const std::function<std::optional<std::string>(const char*)>& lookup);
};

// The proxy for one address; "" means a direct connection.
std::string proxy_for(std::string_view url, const ProxyEnvironment&);

// Whether host (and port) is exempted by a NO_PROXY list.
bool no_proxy_matches(std::string_view no_proxy, std::string_view host, std::optional<int> port);

struct Request {
    std::string url;
    std::string accept;
    std::optional<std::string> extra_header;  // "name: value"
    long timeout_ms = 0;
    std::size_t body_limit = kBodyLimitBytes;
};

// What the header lines of one hop tell, block by block (interim and redirect
// blocks come before the final one).
struct HeaderState {
    std::size_t body_limit = kBodyLimitBytes;
    long status = 0;
    bool final_headers = false;  // the final block has ended; the body follows
    bool redirect = false;       // a redirect block with a Location has ended
    bool too_large = false;      // the final block declared a length past the limit
    std::optional<std::string> content_type;  // first value of the current block
    std::optional<std::string> location;
    std::optional<std::uint64_t> declared_length;
};

// Reads one raw header line as the HTTP layer hands it over (line end included);
// `status_of_block` gives the status code of the block an empty line ends. False
// means the transfer stops here. Throws only std::bad_alloc.
bool read_header_line(HeaderState&, std::string_view line, const std::function<long()>& status_of_block);

// The read failure of a body past the limit, e.g. "the response body is larger than the 32 MiB limit".
std::string body_limit_text(std::size_t limit);

// The client could not be set up (message follows the command's client text).
struct ClientError {
    std::string text;
};
// Nothing usable arrived before the final status and headers.
struct SendError {
    std::string text;
};

using FetchOutcome = std::variant<HttpReply, ClientError, SendError>;

// One GET with redirects, proxies from the environment and one deadline.
FetchOutcome fetch(const Request&, const Settings&, const ProxyEnvironment&);

}  // namespace frerin::relay::detail
