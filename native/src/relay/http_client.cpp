// One GET over libcurl. Redirects are followed here rather than by libcurl so
// that every hop gets its own proxy choice and the final reply is known for
// certain: only its headers mark the line between a sending and a read failure.
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include "detail.h"

namespace frerin::relay::detail {
namespace {

constexpr int kMaxRedirects = 10;

CURLcode global_init() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] {
        // With CURLOPT_NOSIGNAL (needed when calls run on many threads) libcurl
        // leaves SIGPIPE alone, and a peer that hangs up during a TLS write
        // would end the process. Only the default action is replaced.
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            std::signal(SIGPIPE, SIG_IGN);
        }
        result = curl_global_init(CURL_GLOBAL_DEFAULT);
    });
    return result;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct InfoStackDeleter {
    void operator()(STACK_OF(X509_INFO) * infos) const { sk_X509_INFO_pop_free(infos, X509_INFO_free); }
};

// Gives each connection's TLS context a store of its own over the parsed
// roots. Parsing the public bundle takes some 20 ms, far more than a loopback
// call, so certificates are parsed once; libcurl changes the store's flags
// after this callback, so the store itself is never shared.
CURLcode install_roots(CURL*, void* ssl_ctx, void* user) {
    const auto* roots = static_cast<const RootStore*>(user);
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return CURLE_OUT_OF_MEMORY;
    for (X509* cert : roots->certs) {
        if (X509_STORE_add_cert(store, cert) != 1) {
            X509_STORE_free(store);
            ERR_clear_error();
            return CURLE_SSL_CACERT_BADFILE;
        }
    }
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
    return CURLE_OK;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

std::string_view trim_ows(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one hop of the exchange saw.
struct Hop {
    CURL* handle = nullptr;
    HeaderState headers;
    bool out_of_memory = false;
    bool too_large = false;  // the body ran past the limit
    std::string body;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& hop = *static_cast<Hop*>(user);
    const std::size_t length = size * count;
    try {
        const bool go_on = read_header_line(hop.headers, std::string_view(data, length), [&hop] {
            long status = 0;
            curl_easy_getinfo(hop.handle, CURLINFO_RESPONSE_CODE, &status);
            return status;
        });
        return go_on ? length : 0;
    } catch (const std::bad_alloc&) {
        hop.out_of_memory = true;
        return 0;
    }
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& hop = *static_cast<Hop*>(user);
    const std::size_t length = size * count;
    if (length > hop.headers.body_limit - hop.body.size()) {
        hop.too_large = true;
        return 0;  // libcurl stops the transfer; nothing past the limit is held
    }
    try {
        hop.body.append(data, length);
        return length;
    } catch (const std::bad_alloc&) {
        hop.out_of_memory = true;
        return 0;
    }
}

std::string describe(CURLcode code, const char* error_buffer) {
    std::string text(error_buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text.empty() ? std::string(curl_easy_strerror(code)) : text;
}

// Resolves a Location against the address that answered with it.
std::variant<std::string, std::string> resolve_location(const std::string& current, const std::string& location) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return std::variant<std::string, std::string>(std::in_place_index<1>, "out of memory");
    CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, current.c_str(), 0);
    if (rc == CURLUE_OK) {
        rc = curl_url_set(url.get(), CURLUPART_URL, normalize_address(location).c_str(), CURLU_NON_SUPPORT_SCHEME);
    }
    if (rc != CURLUE_OK) {
        return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                      std::string("Bad redirect address: ") + curl_url_strerror(rc));
    }
    char* scheme = nullptr;
    char* full = nullptr;
    curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
    std::string scheme_text = scheme != nullptr ? scheme : "";
    curl_free(scheme);
    if (scheme_text != "http" && scheme_text != "https") {
        return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                      std::string(curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL)) +
                                                          ": redirect to a scheme other than http or https");
    }
    rc = curl_url_get(url.get(), CURLUPART_URL, &full, 0);
    if (rc != CURLUE_OK) {
        return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                      std::string("Bad redirect address: ") + curl_url_strerror(rc));
    }
    std::string result(full);
    curl_free(full);
    return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(result));
}

}  // namespace

bool read_header_line(HeaderState& state, std::string_view line, const std::function<long()>& status_of_block) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Trailers after a chunked body come through here too; they are not headers of the reply.
    if (state.final_headers) return true;
    if (line.substr(0, 5) == "HTTP/") {
        // A new header block: an interim or redirect block must not leak into the final one.
        state.content_type.reset();
        state.location.reset();
        state.declared_length.reset();
        return true;
    }
    if (line.empty()) {
        const long status = status_of_block();
        if (status >= 100 && status < 200) return true;
        state.status = status;
        if (is_redirect(status) && state.location) {
            state.redirect = true;
            return false;  // stop this hop; the next one starts a new connection
        }
        state.final_headers = true;
        // A declared length past the limit is refused before any of the body is read.
        if (state.declared_length && *state.declared_length > state.body_limit) {
            state.too_large = true;
            return false;
        }
        return true;
    }
    if (line.front() == ' ' || line.front() == '\t') return true;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim_ows(line.substr(colon + 1));
    if (!state.content_type && ascii_iequals(name, "content-type")) state.content_type = std::string(value);
    if (!state.location && ascii_iequals(name, "location")) state.location = std::string(value);
    if (ascii_iequals(name, "content-length")) {
        std::uint64_t declared = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), declared);
        if (error == std::errc() && end == value.data() + value.size() && !value.empty()) state.declared_length = declared;
    }
    return true;
}

std::string body_limit_text(std::size_t limit) {
    constexpr std::size_t kMiB = 1024 * 1024;
    const std::string size = limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MiB" : std::to_string(limit) + " bytes";
    return "the response body is larger than the " + size + " limit";
}

RootStore::~RootStore() {
    for (X509* cert : certs) X509_free(cert);
}

std::variant<std::shared_ptr<const RootStore>, std::string> load_roots(std::string_view pem) {
    using Result = std::variant<std::shared_ptr<const RootStore>, std::string>;
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return Result(std::in_place_index<1>, "out of memory");
    std::unique_ptr<STACK_OF(X509_INFO), InfoStackDeleter> infos(
        PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    auto roots = std::make_shared<RootStore>();
    for (int i = 0; infos && i < sk_X509_INFO_num(infos.get()); ++i) {
        X509* cert = sk_X509_INFO_value(infos.get(), i)->x509;
        if (cert == nullptr) continue;
        X509_up_ref(cert);
        roots->certs.push_back(cert);
    }
    if (roots->certs.empty()) return Result(std::in_place_index<1>, "no usable root certificate in the trusted set");
    return Result(std::in_place_index<0>, std::move(roots));
}

FetchOutcome fetch(const Request& request, const Settings& settings, const ProxyEnvironment& env) {
    if (const CURLcode rc = global_init(); rc != CURLE_OK) return ClientError{curl_easy_strerror(rc)};

    std::shared_ptr<const RootStore> roots;
    {
        static const auto builtin = load_roots(builtin_ca_bundle());
        const auto loaded = settings.ca_pem ? load_roots(*settings.ca_pem) : builtin;
        if (loaded.index() == 1) return ClientError{std::get<1>(loaded)};
        roots = std::get<0>(loaded);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeout_ms);

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    {
        const std::string accept = "Accept: " + request.accept;
        headers.reset(curl_slist_append(nullptr, accept.c_str()));
        if (headers && request.extra_header) {
            curl_slist* grown = curl_slist_append(headers.get(), request.extra_header->c_str());
            if (grown == nullptr) headers.reset();
        }
        if (!headers) return ClientError{curl_easy_strerror(CURLE_OUT_OF_MEMORY)};
    }

    std::string url = normalize_address(request.url);
    for (int redirects = 0;; ++redirects) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) return SendError{curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)};

        std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        if (!easy) return ClientError{"could not create a transfer handle"};
        Hop hop;
        hop.handle = easy.get();
        hop.headers.body_limit = request.body_limit;
        char error_buffer[CURL_ERROR_SIZE] = {};
        const std::string proxy = proxy_for(url, env);

        CURL* h = easy.get();
        CURLcode rc = CURLE_OK;
        const auto set = [&](auto option, auto value) {
            if (rc == CURLE_OK) rc = curl_easy_setopt(h, option, value);
        };
        set(CURLOPT_ERRORBUFFER, error_buffer);
        set(CURLOPT_URL, url.c_str());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        set(CURLOPT_HTTPGET, 1L);
        set(CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_FRESH_CONNECT, 1L);
        set(CURLOPT_FORBID_REUSE, 1L);
        set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
        set(CURLOPT_HTTPHEADER, headers.get());
        set(CURLOPT_PROXY, proxy.c_str());
        set(CURLOPT_NOPROXY, "");  // the choice above already applied NO_PROXY
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        // No file or folder of the system's: the roots come from install_roots alone.
        set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
        set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
        set(CURLOPT_SSL_CTX_FUNCTION, &install_roots);
        set(CURLOPT_SSL_CTX_DATA, const_cast<RootStore*>(roots.get()));
        set(CURLOPT_HEADERFUNCTION, &on_header);
        set(CURLOPT_HEADERDATA, &hop);
        set(CURLOPT_WRITEFUNCTION, &on_body);
        set(CURLOPT_WRITEDATA, &hop);
        if (rc != CURLE_OK) return ClientError{curl_easy_strerror(rc)};

        rc = curl_easy_perform(h);

        if (hop.headers.redirect) {
            if (redirects >= kMaxRedirects) {
                return SendError{std::string(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS)) + ": more than " +
                                 std::to_string(kMaxRedirects) + " redirects"};
            }
            auto next = resolve_location(url, *hop.headers.location);
            if (next.index() == 1) return SendError{std::get<1>(std::move(next))};
            url = std::get<0>(std::move(next));
            continue;
        }

        const bool too_large = hop.too_large || hop.headers.too_large;
        const std::string error = too_large           ? body_limit_text(request.body_limit)
                                  : hop.out_of_memory ? std::string(curl_easy_strerror(CURLE_OUT_OF_MEMORY))
                                                      : describe(rc, error_buffer);
        if (!hop.headers.final_headers) {
            if (rc == CURLE_OK) return SendError{"the server sent no response headers"};
            return SendError{error};
        }
        HttpReply reply;
        reply.status = static_cast<std::uint16_t>(hop.headers.status);
        reply.content_type = std::move(hop.headers.content_type);
        reply.body = std::move(hop.body);
        if (rc != CURLE_OK || hop.out_of_memory || too_large) {
            reply.read_error = error;
            reply.body.clear();
            reply.body.shrink_to_fit();
        }
        return reply;
    }
}

}  // namespace frerin::relay::detail
