// Pieces of the relay that are used across its files and tested on their own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// Parses PEM certificates; an error when none is usable.
Result<std::shared_ptr<const RootStore>> load_roots(std::string_view pem);

// UTF-8 decoding in which every maximal invalid subsequence becomes one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// The character encodings a reply body is decoded from.
enum class Charset { Utf8, Windows1252, Iso8859_15, Utf16Le, Utf16Be };

// The encoding a Content-Type value's charset parameter names (labels as the web's
// encoding rules know them, case-insensitive); nullopt when there is none or it is unknown.
std::optional<Charset> declared_charset(std::string_view content_type);

// A reply body as text: a byte order mark decides first, then the declared charset, else
// UTF-8; the mark is not part of the text, and what cannot be decoded becomes U+FFFD.
std::string decode_body(std::string_view bytes, const std::optional<std::string>& content_type);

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
    // When the call was queued: its whole time-out counts from here, waiting included.
    std::chrono::steady_clock::time_point queued = std::chrono::steady_clock::now();
    std::size_t body_limit = kBodyLimitBytes;
    // The endpoint the call goes to (base address and path): the calls to one share its
    // connections and its queue.
    std::string service;
};

// Connections open at once to one endpoint; further calls to it wait in its own queue,
// so an endpoint that never answers holds up no call to another. The fixed route asks
// the road status of its 51 sections at once, so one endpoint takes them all in one
// wave; fourteen endpoints at this many stay inside the usual limit of 1024 descriptors.
inline constexpr std::size_t kServiceConnections = 64;
// Calls that may wait for one endpoint; one more is refused at once.
inline constexpr std::size_t kServiceWaiting = 256;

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
    bool conflicting_length = false;  // two Content-Length values that disagree
};

// Reads one raw header line as the HTTP layer hands it over (line end included);
// `status_of_block` gives the status code of the block an empty line ends. False
// means the transfer stops here. Throws only std::bad_alloc.
bool read_header_line(HeaderState&, std::string_view line, const std::function<long()>& status_of_block);

// The read failure of a body past the limit, e.g. "the response body is larger than the 32 MiB limit".
std::string body_limit_text(std::size_t limit);

// Where a call failed before it had a reply, which decides the command's words before the
// message: the client could not be set up, or nothing usable arrived before the final
// status and headers.
enum class FetchStage { Client, Send };
struct FetchError {
    FetchStage stage;
    std::string message;
};

using FetchOutcome = Result<HttpReply, FetchError>;

using FetchDone = std::function<void(FetchOutcome)>;

// One GET with redirects, proxies from the environment and one deadline, run on the
// relay's one transfer thread (libcurl's multi interface): a call that waits on a silent
// server holds a socket, never a thread. `done` is called exactly once, from the relay's
// answer thread; an error when the call cannot be started at all (no thread to be had).
std::optional<Error> fetch_async(Request, const Settings&, ProxyEnvironment, FetchDone done);

// The same, waited for on the calling thread.
FetchOutcome fetch(const Request&, const Settings&, const ProxyEnvironment&);

// Runs a task on the relay's answer thread; an error when that thread cannot be had.
std::optional<Error> answer_later(std::function<void()> task);

}  // namespace frerin::relay::detail
