// Proxy choice from the environment. libcurl's own reading differs (it skips
// upper-case HTTP_PROXY and knows nothing of REQUEST_METHOD), so the relay
// decides and hands libcurl the answer.
#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "detail.h"

namespace frerin::relay::detail {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

struct Address {
    int family = 0;  // AF_INET or AF_INET6, 0 when not an IP literal
    std::array<unsigned char, 16> bytes{};
};

Address parse_ip(std::string_view text) {
    Address address;
    const std::string copy(text);
    if (inet_pton(AF_INET, copy.c_str(), address.bytes.data()) == 1) {
        address.family = AF_INET;
    } else if (inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1) {
        address.family = AF_INET6;
    }
    return address;
}

bool same_prefix(const Address& a, const Address& b, int bits) {
    for (int i = 0; bits > 0; ++i, bits -= 8) {
        const unsigned mask = bits >= 8 ? 0xFFu : (0xFFu << (8 - bits)) & 0xFFu;
        if ((a.bytes[i] & mask) != (b.bytes[i] & mask)) return false;
    }
    return true;
}

std::string_view strip_brackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

bool entry_matches(std::string_view entry, std::string_view host, std::optional<int> port) {
    // An optional ":port" ends the entry, except in a bare IPv6 address.
    std::optional<int> entry_port;
    const bool bare_ipv6 = entry.find(':') != entry.rfind(':') && entry.front() != '[';
    if (!bare_ipv6) {
        const auto colon = entry.rfind(':');
        if (colon != std::string_view::npos && all_digits(entry.substr(colon + 1)) && entry.size() - colon <= 6) {
            entry_port = std::atoi(std::string(entry.substr(colon + 1)).c_str());
            entry = entry.substr(0, colon);
        }
    }
    if (entry_port && port != entry_port) return false;
    entry = strip_brackets(entry);
    if (entry.empty()) return false;

    const Address host_ip = parse_ip(host);
    const auto slash = entry.find('/');
    const Address entry_ip = parse_ip(entry.substr(0, slash));
    if (entry_ip.family != 0) {
        if (host_ip.family != entry_ip.family) return false;
        const int width = entry_ip.family == AF_INET ? 32 : 128;
        int bits = width;
        if (slash != std::string_view::npos) {
            const auto suffix = entry.substr(slash + 1);
            if (!all_digits(suffix) || suffix.size() > 3) return false;
            bits = std::atoi(std::string(suffix).c_str());
            if (bits > width) return false;
        }
        return same_prefix(host_ip, entry_ip, bits);
    }
    if (host_ip.family != 0) return false;

    if (entry.substr(0, 2) == "*.") entry.remove_prefix(2);
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (!entry.empty() && entry.back() == '.') entry.remove_suffix(1);
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (entry.empty()) return false;
    if (host == entry) return true;
    return host.size() > entry.size() && host.substr(host.size() - entry.size()) == entry &&
           host[host.size() - entry.size() - 1] == '.';
}

struct Target {
    std::string scheme;
    std::string host;
    std::optional<int> port;
};

std::optional<Target> parse_target(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    Target target;
    target.scheme = lower(url.substr(0, scheme_end));
    std::string_view authority = url.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        authority.remove_prefix(close + 1);
    } else {
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        authority = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
    }
    if (!authority.empty() && authority.front() == ':' && all_digits(authority.substr(1))) {
        target.port = std::atoi(std::string(authority.substr(1)).c_str());
    }
    if (!target.port) {
        if (target.scheme == "http") target.port = 80;
        if (target.scheme == "https") target.port = 443;
    }
    target.host = lower(host);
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
        return std::string(value);
    });
}

bool no_proxy_matches(std::string_view no_proxy, std::string_view host, std::optional<int> port) {
    const std::string host_text = lower(strip_brackets(host));
    std::string_view rest = no_proxy;
    while (true) {
        const auto comma = rest.find(',');
        const std::string entry = lower(trim(rest.substr(0, comma)));
        if (entry == "*") return true;
        if (!entry.empty() && entry_matches(entry, host_text, port)) return true;
        if (comma == std::string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}

std::string proxy_for(std::string_view url, const ProxyEnvironment& env) {
    if (env.request_method) return "";
    const auto target = parse_target(url);
    if (!target) return "";
    std::optional<std::string> proxy;
    if (target->scheme == "https") proxy = env.https_proxy;
    if (target->scheme == "http") proxy = env.http_proxy;
    if (!proxy) proxy = env.all_proxy;
    if (!proxy) return "";
    if (env.no_proxy && no_proxy_matches(*env.no_proxy, target->host, target->port)) return "";
    return *proxy;
}

}  // namespace frerin::relay::detail
