// Proxies taken from the environment, against a local forward proxy.
#include <map>
#include <ostream>
#include <string>

#include "relay_fixture.h"

namespace frerin::relay::testing {
namespace {

using nlohmann::json;

// Sends the ImoXml command with proxy variables set and works out the route taken from three
// traces: the response body, the request lines seen by a local proxy and the requests seen by the
// target. A table covers https and http targets, and two further tests cover a dead proxy and a
// redirect between schemes. Scripts, settings and variables must be in place before the call. The
// token is needed because the table is built without a running proxy whose address it could hold.
const std::string kProxyToken = "<proxy>";

// The name becomes part of the GoogleTest test name, so it must be unique and use only letters,
// digits and underscores.
struct ProxyCase {
    const char* name;
    bool https_target;
    std::map<std::string, std::string> variables;  // kProxyToken stands for the proxy's address
    bool proxied;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// a dump of the object's bytes.
void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest constructs a new fixture for each case, so the line counts taken from proxy_ concern
// one case only.
class ProxyTest : public RelayTest, public ::testing::WithParamInterface<ProxyCase> {
protected:
    ConnectProxy proxy_;
};

TEST_P(ProxyTest, IsUsedExactlyAsTheEnvironmentSays) {
    const ProxyCase& c = GetParam();
    TestServer plain(TestServer::Options{});
    TestServer& target = c.https_target ? *server_ : plain;
    // An http case has to redirect the command to the plain server; an https case keeps the
    // address already in the settings.
    if (!c.https_target) settings_.imo_xml = plain.origin();
    target.script("/", Script{.body = "direct"});
    for (const auto& [name, value] : c.variables) env_.set(name, value == kProxyToken ? proxy_.address() : value);

    const CommandResponse response = response_of(call(Command::ImoXml, json{{"query", "a=1"}}));
    const auto lines = proxy_.request_lines();
    if (!c.proxied) {
        EXPECT_EQ(response.body, "direct");
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(target.requests().size(), 1u);
        return;
    }
    // The assertion ends the test here, since lines[0] below would be out of range if the proxy
    // had seen nothing.
    ASSERT_EQ(lines.size(), 1u);
    const std::string host_port = "127.0.0.1:" + std::to_string(target.port());
    if (c.https_target) {
        // The tunnel carries the TLS exchange to the server itself.
        EXPECT_EQ(lines[0], "CONNECT " + host_port + " HTTP/1.1");
        EXPECT_EQ(response.body, "direct");
        ASSERT_EQ(target.requests().size(), 1u);
        // Inside the tunnel the server gets just the path and query, unlike the absolute URL a
        // proxy receives for plain http.
        EXPECT_EQ(target.requests()[0].target, "/?a=1");
    } else {
        EXPECT_EQ(lines[0], "GET http://" + host_port + "/?a=1 HTTP/1.1");
        EXPECT_EQ(response.body, "via proxy");
        EXPECT_TRUE(target.requests().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Relay, ProxyTest,
    ::testing::Values(
        ProxyCase{"https_upper", true, {{"HTTPS_PROXY", kProxyToken}}, true},
        ProxyCase{"https_lower", true, {{"https_proxy", kProxyToken}}, true},
        ProxyCase{"all_upper", true, {{"ALL_PROXY", kProxyToken}}, true},
        ProxyCase{"all_lower", true, {{"all_proxy", kProxyToken}}, true},
        ProxyCase{"http_variable_not_for_https", true, {{"HTTP_PROXY", kProxyToken}}, false},
        ProxyCase{"https_request_method", true, {{"HTTPS_PROXY", kProxyToken}, {"REQUEST_METHOD", "GET"}}, false},
        ProxyCase{"https_no_proxy_upper", true, {{"HTTPS_PROXY", kProxyToken}, {"NO_PROXY", "127.0.0.1"}}, false},
        ProxyCase{"https_no_proxy_lower", true, {{"https_proxy", kProxyToken}, {"no_proxy", "127.0.0.0/8"}}, false},
        ProxyCase{"http_upper", false, {{"HTTP_PROXY", kProxyToken}}, true},
        ProxyCase{"http_lower", false, {{"http_proxy", kProxyToken}}, true},
        ProxyCase{"http_all", false, {{"ALL_PROXY", kProxyToken}}, true},
        ProxyCase{"http_request_method", false, {{"HTTP_PROXY", kProxyToken}, {"REQUEST_METHOD", "POST"}}, false},
        ProxyCase{"http_no_proxy_star", false, {{"http_proxy", kProxyToken}, {"no_proxy", "*"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RelayTest, UnreachableProxyIsASendingFailure) {
    // The proxy is destroyed when the lambda returns and only its address text survives, leaving
    // an address with no proxy behind it.
    const std::string dead = [] {
        ConnectProxy gone;
        return gone.address();
    }();
    env_.set("HTTPS_PROXY", dead);
    server_->script("/", Script{.body = "direct"});
    const std::string message = failure_of(call(Command::ImoXml, json{{"query", ""}}));
    // rfind with position 0 can match only at the start, so this checks for a prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(message.rfind("IMO request failed: ", 0), 0u) << message;
    // An empty list shows that the request did not fall back to a direct connection.
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(RelayTest, RedirectHopsChooseTheirOwnProxy) {
    // The https hop goes through the tunnel, the http hop it leads to goes direct.
    ConnectProxy proxy;
    // The plain server must exist before the redirect is scripted, because the Location header
    // contains its origin.
    TestServer plain(TestServer::Options{});
    plain.script("/plain", Script{.body = "over http"});
    server_->script("/",
                    Script{.status = 302, .reason = "Found", .headers = {"Location: " + plain.origin() + "/plain"}});
    // Only the https variable is set. A proxy chosen once for the first URL and kept after the 302
    // would also receive the http hop, giving a second request line and leaving the plain server
    // without a request.
    env_.set("HTTPS_PROXY", proxy.address());
    EXPECT_EQ(response_of(call(Command::ImoXml, json{{"query", ""}})).body, "over http");
    EXPECT_EQ(proxy.request_lines().size(), 1u);
    EXPECT_EQ(plain.requests().size(), 1u);
}

}  // namespace
}  // namespace frerin::relay::testing
