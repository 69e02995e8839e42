// Proxy choice from the environment. libcurl's own reading differs (it skips
// upper-case HTTP_PROXY and knows nothing of REQUEST_METHOD), so the relay
// decides and hands libcurl the answer.
#include <arpa/inet.h>
#include <curl/curl.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <memory>

#include "ascii.h"
#include "detail.h"

namespace frerin::relay::detail {
namespace {

// A fixed set, so the locale has no say and a char with a negative value is no hazard, as it would
// be for std::isspace.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Returns a view into the caller's text, so the result must not outlive it; blank text gives an
// empty view.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// A whole decimal number of at most max_digits digits (no sign, no space).
std::optional<int> small_number(std::string_view text, std::size_t max_digits) {
    if (text.empty() || text.size() > max_digits) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so "80a" fails on the end check. It accepts a
    // leading minus, which is why that is refused here.
    if (error != std::errc() || end != text.data() + text.size() || text.front() == '-') return std::nullopt;
    return value;
}

// An IPv4 address fills only the first four bytes; the rest stay zero.
struct Address {
    int family = 0;  // AF_INET or AF_INET6, 0 when not an IP literal
    std::array<unsigned char, 16> bytes{};
};

Address parse_ip(std::string_view text) {
    Address address;
    // inet_pton needs a terminated string, which a view does not promise.
    const std::string copy(text);
    if (inet_pton(AF_INET, copy.c_str(), address.bytes.data()) == 1) {
        address.family = AF_INET;
    } else if (inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1) {
        address.family = AF_INET6;
    }
    return address;
}

// Compares the leading bits in network order. Both addresses must be of one family, with bits at
// most 32 for IPv4 and 128 for IPv6, or the index leaves the array. Zero bits match everything.
bool same_prefix(const Address& a, const Address& b, int bits) {
    for (int i = 0; bits > 0; ++i, bits -= 8) {
        // With a prefix of 20, two bytes are compared whole, then 4 bits remain and the mask is
        // 0xF0.
        const unsigned mask = bits >= 8 ? 0xFFu : (0xFFu << (8 - bits)) & 0xFFu;
        if ((a.bytes[i] & mask) != (b.bytes[i] & mask)) return false;
    }
    return true;
}

std::string_view strip_brackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// Tests one no_proxy entry. The entry must be non-empty, and both texts already lower case, with
// the host out of its brackets.
bool entry_matches(std::string_view entry, std::string_view host, std::optional<int> port) {
    // An optional ":port" ends the entry, except in a bare IPv6 address.
    std::optional<int> entry_port;
    // Two or more colons without a leading bracket mean IPv6, so the last group of "fe80::1" is
    // not taken for a port, while "[::1]:443" does give 443.
    const bool bare_ipv6 = entry.find(':') != entry.rfind(':') && entry.front() != '[';
    if (!bare_ipv6) {
        const auto colon = entry.rfind(':');
        if (colon != std::string_view::npos) {
            entry_port = small_number(entry.substr(colon + 1), 5);
            if (entry_port) entry = entry.substr(0, colon);
        }
    }
    // An entry with a port also fails when the target's port is unknown.
    if (entry_port && port != entry_port) return false;
    entry = strip_brackets(entry);
    if (entry.empty()) return false;

    const Address host_ip = parse_ip(host);
    const auto slash = entry.find('/');
    // Without a slash, npos makes this the whole entry. A host name yields family 0 and goes on to
    // the name rules.
    const Address entry_ip = parse_ip(entry.substr(0, slash));
    if (entry_ip.family != 0) {
        if (host_ip.family != entry_ip.family) return false;
        const int width = entry_ip.family == AF_INET ? 32 : 128;
        int bits = width;
        if (slash != std::string_view::npos) {
            const auto prefix = small_number(entry.substr(slash + 1), 3);
            if (!prefix || *prefix > width) return false;
            bits = *prefix;
        }
        return same_prefix(host_ip, entry_ip, bits);
    }
    // An IP host is matched only by address, so the name suffix rule below never sees it.
    if (host_ip.family != 0) return false;

    // "*.example.com", ".example.com" and "example.com" all reduce to the same name, which matches
    // the domain itself and its subdomains.
    if (entry.substr(0, 2) == "*.") entry.remove_prefix(2);
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (!entry.empty() && entry.back() == '.') entry.remove_suffix(1);
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (entry.empty()) return false;
    if (host == entry) return true;
    // The dot before the suffix keeps "badexample.com" from matching "example.com", while
    // "a.example.com" does.
    return host.size() > entry.size() && host.substr(host.size() - entry.size()) == entry &&
           host[host.size() - entry.size() - 1] == '.';
}

struct Target {
    std::string scheme;
    std::string host;  // an IPv6 address in brackets
    std::optional<int> port;
};

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The parts of the address that the proxy choice reads, by libcurl's own parser, the one
// that the transfer uses: nothing when it would not be sent at all.
std::optional<Target> parse_target(std::string_view url) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    // The flag lets schemes through that this libcurl does not support, so they can still reach
    // the ALL_PROXY choice.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) !=
                       CURLUE_OK) {
        return std::nullopt;
    }
    const auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), which, &text, flags) != CURLUE_OK) return std::nullopt;
        std::string value(text);
        // libcurl allocated the text, so it is copied and then released with curl_free.
        curl_free(text);
        return value;
    };
    Target target;
    auto scheme = part(CURLUPART_SCHEME, 0);
    auto host = part(CURLUPART_HOST, 0);
    if (!scheme || !host) return std::nullopt;
    target.scheme = ascii_lower(*scheme);
    target.host = ascii_lower(*host);
    // The scheme's own port when the address names none; none for a scheme libcurl does not know.
    if (const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT)) target.port = small_number(*port, 5);
    return target;
}

}  // namespace

ProxyEnvironment ProxyEnvironment::from(const std::function<std::optional<std::string>(const char*)>& lookup) {
    // Upper case first, then lower case; an empty value counts as unset.
    const auto pick = [&](const char* upper, const char* lower_name) -> std::optional<std::string> {
        for (const char* name : {upper, lower_name}) {
            auto value = lookup(name);
            if (value && !trim(*value).empty()) return std::string(trim(*value));
        }
        return std::nullopt;
    };
    ProxyEnvironment env;
    // Presence alone counts here: an empty REQUEST_METHOD still sets the flag, unlike the blank
    // proxy values skipped by pick.
    env.request_method = lookup("REQUEST_METHOD").has_value();
    env.http_proxy = pick("HTTP_PROXY", "http_proxy");
    env.https_proxy = pick("HTTPS_PROXY", "https_proxy");
    env.all_proxy = pick("ALL_PROXY", "all_proxy");
    env.no_proxy = pick("NO_PROXY", "no_proxy");
    return env;
}

ProxyEnvironment ProxyEnvironment::from_process() {
    return from([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        // Copied at once, because a later change to the environment can invalidate getenv's
        // pointer.
        return std::string(value);
    });
}

bool no_proxy_matches(std::string_view no_proxy, std::string_view host, std::optional<int> port) {
    const std::string host_text = ascii_lower(strip_brackets(host));
    std::string_view rest = no_proxy;
    while (true) {
        const auto comma = rest.find(',');
        const std::string entry = ascii_lower(trim(rest.substr(0, comma)));
        if (entry == "*") return true;
        if (!entry.empty() && entry_matches(entry, host_text, port)) return true;
        // Checked after the entry is tested, so the last one, which has no comma behind it, still
        // counts. Empty entries, as in "a,,b", are skipped.
        if (comma == std::string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}

std::string proxy_for(std::string_view url, const ProxyEnvironment& env) {
    // REQUEST_METHOD marks a CGI process, where a request's Proxy header arrives as HTTP_PROXY.
    // Every proxy variable is then ignored. For libcurl an empty proxy string means none, and also
    // stops it from reading the environment itself.
    if (env.request_method) return "";
    const auto target = parse_target(url);
    if (!target) return "";
    std::optional<std::string> proxy;
    if (target->scheme == "https") proxy = env.https_proxy;
    if (target->scheme == "http") proxy = env.http_proxy;
    // Serves both as the fallback for http and https and as the sole source for other schemes.
    if (!proxy) proxy = env.all_proxy;
    if (!proxy) return "";
    // The exclusion list is applied last, so it overrides ALL_PROXY as well as the scheme's own
    // proxy.
    if (env.no_proxy && no_proxy_matches(*env.no_proxy, target->host, target->port)) return "";
    return *proxy;
}

}  // namespace frerin::relay::detail
