// Which proxy an address gets from the environment.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "detail.h"

namespace frerin::relay::detail {
namespace {

// Two tables check proxy_for, which picks a proxy address for a URL, and no_proxy_matches, which
// decides whether an exclusion list covers a host and port. This helper builds the
// ProxyEnvironment for the first table from a row's map, so the variables a row sees are the ones
// it lists. The second table passes its list, host and port straight to the matcher.
ProxyEnvironment environment(const std::map<std::string, std::string>& variables) {
    // The lookup holds the map by reference, so the map must outlive every use of it. The caller
    // passes a table row that lives until the test ends.
    return ProxyEnvironment::from([&](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        // Absent and empty have to stay distinct here. An empty REQUEST_METHOD still counts as set
        // and suppresses the proxy, while an empty HTTPS_PROXY gives way to the lowercase name.
        if (found == variables.end()) return std::nullopt;
        return found->second;
    });
}

TEST(ProxyFor, FollowsSchemeVariablesCaseAndRequestMethod) {
    // An empty proxy field means that no proxy may be chosen for the url.
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        std::string url;
        std::string proxy;
    };
    const Case cases[] = {
        {"none", {}, "https://h/x", ""},
        {"https upper", {{"HTTPS_PROXY", "http://p:1"}}, "https://h/x", "http://p:1"},
        {"https lower", {{"https_proxy", "http://p:2"}}, "https://h/x", "http://p:2"},
        {"upper before lower",
         {{"HTTPS_PROXY", "http://up:1"}, {"https_proxy", "http://low:1"}},
         "https://h/",
         "http://up:1"},
        {"empty upper falls to lower",
         {{"HTTPS_PROXY", ""}, {"https_proxy", "http://low:1"}},
         "https://h/",
         "http://low:1"},
        {"http upper", {{"HTTP_PROXY", "http://p:3"}}, "http://h/x", "http://p:3"},
        {"http lower", {{"http_proxy", "http://p:4"}}, "http://h/x", "http://p:4"},
        {"http proxy not for https", {{"HTTP_PROXY", "http://p:3"}}, "https://h/x", ""},
        {"https proxy not for http", {{"HTTPS_PROXY", "http://p:3"}}, "http://h/x", ""},
        {"all upper", {{"ALL_PROXY", "socks5://p:5"}}, "https://h/x", "socks5://p:5"},
        {"all lower", {{"all_proxy", "http://p:6"}}, "http://h/x", "http://p:6"},
        {"scheme variable before all",
         {{"ALL_PROXY", "http://all:1"}, {"HTTPS_PROXY", "http://s:1"}},
         "https://h/",
         "http://s:1"},
        {"request method",
         {{"REQUEST_METHOD", "GET"}, {"HTTPS_PROXY", "http://p:1"}, {"ALL_PROXY", "http://a:1"}},
         "https://h/x",
         ""},
        {"request method empty still set", {{"REQUEST_METHOD", ""}, {"http_proxy", "http://p:1"}}, "http://h/x", ""},
        {"no proxy upper", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "h"}}, "https://h/x", ""},
        {"no proxy lower", {{"HTTPS_PROXY", "http://p:1"}, {"no_proxy", "other,h"}}, "https://h/x", ""},
        {"no proxy other host", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "other"}}, "https://h/x", "http://p:1"},
        {"no proxy default port", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "h:443"}}, "https://h/x", ""},
        {"userinfo and port ignored for host",
         {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "h"}},
         "https://u:pw@h:8443/x",
         ""},
        {"scheme and host in capitals", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "h.test"}}, "HTTPS://H.TEST/x", ""},
        {"ipv6 literal and its port",
         {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "[::1]:8443"}},
         "https://[::1]:8443/x",
         ""},
        {"ipv6 literal on another port",
         {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "[::1]:8443"}},
         "https://[::1]:9443/x",
         "http://p:1"},
        {"at sign in the query is no user",
         {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "h"}},
         "https://other/x?to=a@h",
         "http://p:1"},
        {"no scheme", {{"ALL_PROXY", "http://a:1"}}, "h/x", ""},
        // Not an address libcurl would send at all, so no proxy is chosen for it.
        {"port past 65535", {{"HTTPS_PROXY", "http://p:1"}}, "https://h:4294967297/x", ""},
    };
    // The row name is streamed because the loop goes on after a failed EXPECT, and the values
    // alone would not tell which row broke.
    for (const auto& c : cases) EXPECT_EQ(proxy_for(c.url, environment(c.variables)), c.proxy) << c.name;
}

TEST(NoProxy, MatchesHostsDomainsAddressesAndPorts) {
    // The host may come with or without IPv6 brackets. The port is optional in the type, though
    // every row here gives one.
    struct Case {
        std::string list;
        std::string host;
        std::optional<int> port;
        bool matches;
    };
    const Case cases[] = {
        {"*", "anything.example", 443, true},
        {"example.com", "example.com", 443, true},
        {"example.com", "api.example.com", 443, true},
        {".example.com", "api.example.com", 443, true},
        {"*.example.com", "api.example.com", 443, true},
        {"example.com", "notexample.com", 443, false},
        {"EXAMPLE.com", "example.COM", 443, true},
        {" a.test , b.test ", "b.test", 443, true},
        {"", "a.test", 443, false},
        {",,", "a.test", 443, false},
        {"example.com:8443", "example.com", 8443, true},
        {"example.com:8443", "example.com", 443, false},
        {"127.0.0.1", "127.0.0.1", 80, true},
        {"127.0.0.0/8", "127.0.0.9", 80, true},
        {"10.0.0.0/8", "127.0.0.1", 80, false},
        {"127.0.0.1", "localhost", 80, false},
        {"::1", "[::1]", 80, true},
        {"[::1]:8080", "::1", 8080, true},
        {"fd00::/8", "fd12::1", 80, true},
        {"fd00::/8", "fe80::1", 80, false},
        {"localhost", "127.0.0.1", 80, false},
    };
    for (const auto& c : cases) {
        // Quotes around the list keep an empty list or stray spaces visible in the failure text.
        EXPECT_EQ(no_proxy_matches(c.list, c.host, c.port), c.matches) << "\"" << c.list << "\" vs " << c.host;
    }
}

}  // namespace
}  // namespace frerin::relay::detail
