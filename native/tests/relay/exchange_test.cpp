// Whole calls against the scripted HTTPS server: what goes on the wire and
// what comes back.
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <condition_variable>
#include <mutex>

#include "detail.h"
#include "relay_fixture.h"

namespace frerin::relay::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down. The steady clock does not jump when the system time is
// changed, so the limits checked with it hold.
long elapsed_ms(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Case matters here. It is used where part of a message comes from the HTTP or TLS layer and just
// a fragment can be relied on.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------- requests

struct AddressCase {
    const char* name;
    Command command;
    json args;
    // Index of the listener that must receive the request. The test server has one for each
    // service address, so this shows which service the command chose.
    int base;
    // Path and query exactly as they stand in the request line. The part before "?" is also the
    // path the reply is scripted under.
    std::string target;
    std::string accept;
    std::string extra_name;  // empty: neither extra header is sent
    std::string extra_value;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class AddressTest : public RelayTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressTest, SendsOneGetWithTheCommandsHeaders) {
    const AddressCase& c = GetParam();
    // "/quakes/events?start=1&end=2" gives "/quakes/events". Without a "?", find returns npos and
    // substr then takes the whole target.
    const std::string path = c.target.substr(0, c.target.find('?'));
    server_->script(path, Script{.headers = {"Content-Type: application/json"}, .body = "{}"});

    const CommandResponse response = response_of(call(c.command, c.args));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "{}");

    const auto requests = server_->requests();
    // An ASSERT, because the next line reads the first element and would be out of range on an
    // empty list.
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& request = requests[0];
    // The path alone would not tell the services apart, so the listener is checked as well.
    EXPECT_EQ(request.listener, c.base);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.version, "HTTP/1.1");
    // With HTTP/1.1 as the sole protocol offered in the TLS handshake, the server cannot pick
    // HTTP/2.
    EXPECT_EQ(request.alpn_offered, "http/1.1");
    // The count matters as much as the value: a default Accept header sent beside the command's
    // own would make two.
    EXPECT_EQ(request.header_count("Accept"), 1u);
    EXPECT_EQ(request.header("Accept"), c.accept);
    EXPECT_EQ(request.header_count("User-Agent"), 0u);
    // No compression is asked for. That fits the encoding_not_undone reply below, where a body
    // marked gzip is handed back as it came.
    EXPECT_EQ(request.header_count("Accept-Encoding"), 0u);
    EXPECT_EQ(request.header_count("Content-Length"), 0u);
    EXPECT_EQ(request.header_count("Transfer-Encoding"), 0u);
    // Both names are checked for each row, so a header leaking into another command's request is
    // caught. The earthquakes row expects x-vi-api-version once and x-apollo-operation-name not at
    // all; a row with an empty extra_name matches neither and expects zero of both.
    for (const char* extra : {"x-vi-api-version", "x-apollo-operation-name"}) {
        if (c.extra_name == extra) {
            EXPECT_EQ(request.header_count(extra), 1u) << extra;
            EXPECT_EQ(request.header(extra), c.extra_value) << extra;
        } else {
            EXPECT_EQ(request.header_count(extra), 0u) << extra;
        }
    }
}

const std::string kJson = "application/json";

// An empty query leaves no "?" behind, as in "/v1/forecast". The xml_query row also passes a
// number under "resource", a key that command does not read, and the call still succeeds.
// Earthquakes and volcano go to the same service, yet just the first carries the version header,
// so the header depends on the resource and not on the host.
INSTANTIATE_TEST_SUITE_P(
    Relay, AddressTest,
    ::testing::Values(
        AddressCase{"xml_empty_query", Command::ImoXml, json{{"query", ""}}, kImoXml, "/", "application/xml,text/xml"},
        AddressCase{"xml_query", Command::ImoXml, json{{"query", "op_w=xml&type=forec&ids=1"}, {"resource", 7}},
                    kImoXml, "/?op_w=xml&type=forec&ids=1", "application/xml,text/xml"},
        AddressCase{"earthquakes", Command::ImoHazard, json{{"resource", "earthquakes"}, {"query", "start=1&end=2"}},
                    kImoApi, "/quakes/events?start=1&end=2", "application/geo+json, application/json",
                    "x-vi-api-version", "2026-07-01"},
        AddressCase{"volcano", Command::ImoHazard, json{{"resource", "volcano"}, {"query", ""}}, kImoApi,
                    "/epos/volcano/general-information/volcanoes-status", "application/geo+json, application/json"},
        AddressCase{"kp", Command::AuroraJson, json{{"resource", "kp"}, {"query", ""}}, kNoaa,
                    "/products/noaa-planetary-k-index.json", kJson},
        AddressCase{"kp_forecast", Command::AuroraJson, json{{"resource", "kp-forecast"}, {"query", ""}}, kNoaa,
                    "/products/noaa-planetary-k-index-forecast.json", kJson},
        AddressCase{"aurora_weather", Command::AuroraJson,
                    json{{"resource", "weather"}, {"query", "latitude=64.1&hourly=cloud_cover"}}, kOpenMeteo,
                    "/v1/forecast?latitude=64.1&hourly=cloud_cover", kJson},
        AddressCase{"aurora_weather_empty", Command::AuroraJson, json{{"resource", "weather"}, {"query", ""}},
                    kOpenMeteo, "/v1/forecast", kJson},
        AddressCase{"road_status", Command::VegagerdinJson, json{{"resource", "road-status"}, {"query", "f=json"}},
                    kRoadMaps, "/arcgis/rest/services/data/faerd/FeatureServer/15/query?f=json", kJson},
        AddressCase{"road_geometry", Command::VegagerdinJson,
                    json{{"resource", "road-geometry"}, {"query", "geometry=1,2,3,4"}}, kRoadMaps,
                    "/arcgis/rest/services/data/vegakerfi/MapServer/6/query?geometry=1,2,3,4", kJson},
        AddressCase{"station_catalog", Command::VegagerdinJson, json{{"resource", "station-catalog"}, {"query", ""}},
                    kRoadMaps, "/arcgis/rest/services/data/elit_maelistodvar/MapServer/15/query", kJson},
        AddressCase{"weather_live", Command::VegagerdinJson,
                    json{{"resource", "weather-live"}, {"query", "query=%7Ba%7D"}}, kRoadTraffic,
                    "/graphql?query=%7Ba%7D", kJson, "x-apollo-operation-name", "WeatherStations"},
        AddressCase{"aws_10min", Command::ImoWeather, json{{"resource", "10min"}, {"query", "station=1"}}, kImoApi,
                    "/weather/observations/aws/10min?station=1", kJson},
        AddressCase{"aws_hour", Command::ImoWeather, json{{"resource", "hour"}, {"query", ""}}, kImoApi,
                    "/weather/observations/aws/hour", kJson}),
    [](const auto& info) { return std::string(info.param.name); });

struct QueryCase {
    const char* name;
    std::string query;
    std::string sent;  // what follows "?"; nullopt-like empty means no "?"
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class QueryOnTheWireTest : public RelayTest, public ::testing::WithParamInterface<QueryCase> {};

// The expected target has a "?" in front of c.sent for each row, so a query that ends up empty
// cannot be tested here. The aurora_weather_empty row above covers that.
TEST_P(QueryOnTheWireTest, IsPassedOnAsTheUrlParserLeavesIt) {
    const QueryCase& c = GetParam();
    server_->script("/v1/forecast", Script{.body = "ok"});
    EXPECT_EQ(response_of(call(Command::AuroraJson, json{{"resource", "weather"}, {"query", c.query}})).body, "ok");
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/v1/forecast?" + c.sent);
}

// Two bytes for "a=" and 2046 for the rest, which is exactly the 2048 allowed.
const std::string kAscii2048 = "a=" + std::string(2046, 'x');
const std::string kWide1024 = [] {
    std::string text;
    for (int i = 0; i < 1024; ++i) text += "\xC3\xA9";
    return text;
}();
// Each two-byte letter goes out as six characters, so 2048 accepted bytes become 6144 on the wire.
// The limit therefore applies to the query before it is escaped.
const std::string kWide1024Sent = [] {
    std::string text;
    for (int i = 0; i < 1024; ++i) text += "%C3%A9";
    return text;
}();

// Existing escapes are not escaped again: "%C3" stays as it is and does not become "%25C3", and
// even the malformed "%zz" is left alone. A space inside the query becomes "%20", while spaces at
// the end and tabs anywhere are dropped. The hex escapes in these literals end where they should
// because the next letter, such as the z after \x01, is no hex digit.
INSTANTIATE_TEST_SUITE_P(
    Relay, QueryOnTheWireTest,
    ::testing::Values(QueryCase{"already_encoded", "name=Reykjav%C3%ADk&a=%2B", "name=Reykjav%C3%ADk&a=%2B"},
                      QueryCase{"space", "a=1 2", "a=1%202"},
                      QueryCase{"quotes_and_angles", "q=\"<x>'", "q=%22%3Cx%3E%27"},
                      QueryCase{"non_ascii", "place=\xC3\x9Eingvellir", "place=%C3%9Eingvellir"},
                      QueryCase{"left_alone", "x={}|^`[]\\&y=%zz&z=a?b/c:d@e", "x={}|^`[]\\&y=%zz&z=a?b/c:d@e"},
                      QueryCase{"control_byte", "a=\x01z", "a=%01z"}, QueryCase{"tab_removed", "a=1\t2", "a=12"},
                      QueryCase{"trailing_space_dropped", "a=1  ", "a=1"},
                      QueryCase{"exactly_2048_bytes", kAscii2048, kAscii2048},
                      QueryCase{"2048_bytes_of_letters", kWide1024, kWide1024Sent}),
    [](const auto& info) { return std::string(info.param.name); });

// Connections are not kept for reuse: three calls in a row must show as three connections,
// although they go to the same address.
TEST_F(RelayTest, EveryCallMakesItsOwnConnection) {
    server_->script("/", Script{.body = "<x/>"});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(response_of(call(Command::ImoXml, json{{"query", ""}})).body, "<x/>");
    EXPECT_EQ(server_->connections(), 3);
}

// ---------------------------------------------------------------- replies

struct ReplyCase {
    const char* name;
    Script script;
    std::uint16_t status;
    // Two kinds of absence are kept apart: nullopt where the header is missing or its value cannot
    // be read as text, and an empty string where the header is there without a value.
    std::optional<std::string> content_type;
    std::string body;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyTest : public RelayTest, public ::testing::WithParamInterface<ReplyCase> {};

// An error status is still a reply. The 404, 500 and 503 rows go through response_of like the 200
// rows, so a caller has to look at the status itself.
TEST_P(ReplyTest, IsHandedBackUnjudged) {
    const ReplyCase& c = GetParam();
    server_->script("/weather/observations/aws/hour", c.script);
    const CommandResponse response = response_of(call(Command::ImoWeather, json{{"resource", "hour"}, {"query", ""}}));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.content_type, c.content_type);
    EXPECT_EQ(response.body, c.body);
}

const std::string kHtml = "<!doctype html><title>Down</title><p>Service unavailable</p>";

// In invalid_utf8_body, 0xFF gives one replacement character, 0xC3 before "(" gives a second and
// leaves the "(" in place, and the cut-off pair 0xE2 0x82 gives one for both bytes. With a
// declared iso-8859-1, the byte 0xDE is converted to UTF-8 instead. The chunked row joins "abc"
// and "de" and ignores the Content-Type in its trailer, just as the header of an interim 103 is
// ignored. Of two Content-Type headers the first counts, with the spaces around it removed.
INSTANTIATE_TEST_SUITE_P(
    Relay, ReplyTest,
    ::testing::Values(
        ReplyCase{"ok_json", Script{.headers = {"Content-Type: application/json"}, .body = "[1,2]"}, 200,
                  "application/json", "[1,2]"},
        ReplyCase{"not_found_html",
                  Script{.status = 404, .reason = "Not Found", .headers = {"Content-Type: text/html"}, .body = kHtml},
                  404, "text/html", kHtml},
        ReplyCase{"unavailable_html",
                  Script{.status = 503,
                         .reason = "Service Unavailable",
                         .headers = {"Content-Type: text/html; charset=iso-8859-1"},
                         .body = kHtml},
                  503, "text/html; charset=iso-8859-1", kHtml},
        ReplyCase{"server_error_empty", Script{.status = 500, .reason = "Oops"}, 500, std::nullopt, ""},
        ReplyCase{"no_content", Script{.status = 204, .reason = "No Content", .content_length = false}, 204,
                  std::nullopt, ""},
        ReplyCase{"no_content_type", Script{.body = "x"}, 200, std::nullopt, "x"},
        ReplyCase{"empty_content_type", Script{.headers = {"Content-Type:"}, .body = "x"}, 200, "", "x"},
        ReplyCase{"non_ascii_content_type", Script{.headers = {"Content-Type: text/plain; n=\xC3\xA9"}, .body = "x"},
                  200, std::nullopt, "x"},
        ReplyCase{"tab_in_content_type", Script{.headers = {"Content-Type: text/plain;\tq=1"}, .body = "x"}, 200,
                  "text/plain;\tq=1", "x"},
        ReplyCase{"first_content_type", Script{.headers = {"content-type:  text/csv ", "Content-Type: text/xml"}}, 200,
                  "text/csv", ""},
        ReplyCase{"invalid_utf8_body", Script{.headers = {"Content-Type: text/plain"}, .body = "ok\xFF\xC3(\xE2\x82"},
                  200, "text/plain", "ok\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD"},
        ReplyCase{"declared_charset",
                  Script{.headers = {"Content-Type: text/plain; charset=iso-8859-1"}, .body = "\xDEoka"}, 200,
                  "text/plain; charset=iso-8859-1", "\xC3\x9Eoka"},
        ReplyCase{"encoding_not_undone", Script{.headers = {"Content-Encoding: gzip"}, .body = "not gzip at all"}, 200,
                  std::nullopt, "not gzip at all"},
        ReplyCase{"body_until_close", Script{.body = "read to the end", .content_length = false}, 200, std::nullopt,
                  "read to the end"},
        ReplyCase{"chunked",
                  Script{.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
                                "chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\nContent-Type: text/trailer\r\n\r\n"},
                  200, std::nullopt, "abcde"},
        ReplyCase{"interim_reply_skipped",
                  Script{.raw = "HTTP/1.1 103 Early Hints\r\nContent-Type: text/wrong\r\n\r\n"
                                "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
                  200, std::nullopt, "ok"},
        ReplyCase{"slow_body_within_time", Script{.body = "slow but in time", .dribble_ms = 10, .dribble_chunk = 4},
                  200, std::nullopt, "slow but in time"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RelayTest, LargeBodyIsReadWhole) {
    std::string big;
    // The running number makes the rows differ, so a block that was lost, doubled or moved would
    // break the comparison. The loop ends on the size reached, at 3 MiB or slightly more.
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i) big += "{\"row\":" + std::to_string(i) + "},";
    server_->script("/weather/observations/aws/hour", Script{.body = big});
    EXPECT_EQ(response_of(call(Command::ImoWeather, json{{"resource", "hour"}, {"query", ""}})).body, big);
}

// ---------------------------------------------------------------- body limit

const json kHourArgs = {{"resource", "hour"}, {"query", ""}};
const std::string kHourPath = "/weather/observations/aws/hour";
// "IMO weather" is the command's own label and the rest is common text, as the XML check further
// down shows with "IMO".
const std::string kTooLarge = "Could not read IMO weather response: the response body is larger than the 32 MiB limit";

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The check that it exists needs an #if of its
// own, because a preprocessor without it cannot parse the call even behind an &&.
#define FRERIN_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with this macro. If both branches apply, the second definition is
// identical to the first, which the preprocessor allows.
#define FRERIN_TEST_UNDER_ASAN 1
#endif

// Growth that still shows the body was not held whole (512 MiB is offered). AddressSanitizer
// keeps freed blocks in quarantine (256 MiB by default), so its bound is wider.
#ifdef FRERIN_TEST_UNDER_ASAN
constexpr long kHeldBoundMib = 384;
#else
// Four times the 32 MiB limit, which leaves room for buffers and copies, yet a quarter of the 512
// MiB on offer.
constexpr long kHeldBoundMib = 128;
#endif

// A high-water mark that does not go down again. The difference between two readings is how far
// the peak rose in between, not how much memory is in use. Linux gives the value in KiB.
long peak_rss_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(RelayTest, BodyOfTheLimitIsReadAndOneBytePastItIsAReadFailure) {
    settings_.timeout_override_ms = 60000;  // 32 MiB through TLS on a loaded machine
    const std::string block(1024 * 1024, 'a');
    // The 1 MiB block is repeated 32 times, which makes a body of exactly the limit, and that must
    // still be accepted.
    server_->script(kHourPath, Script{.body = block, .body_repeat = kBodyLimitBytes / block.size()});
    EXPECT_EQ(response_of(call(Command::ImoWeather, kHourArgs)).body.size(), kBodyLimitBytes);

    // The same excess byte is offered twice. With a Content-Length the size is known in advance;
    // without one it can be found just by counting what arrives. Both have to end in the same
    // message.
    const std::string past(kBodyLimitBytes + 1, 'a');
    server_->script(kHourPath, Script{.body = past});  // declared with Content-Length
    EXPECT_EQ(failure_of(call(Command::ImoWeather, kHourArgs)), kTooLarge);
    server_->script(kHourPath, Script{.body = past, .content_length = false});  // read until the peer closes
    EXPECT_EQ(failure_of(call(Command::ImoWeather, kHourArgs)), kTooLarge);
}

TEST_F(RelayTest, EndlessBodyStopsAtTheLimitWithBoundedMemory) {
    // 512 MiB offered without a length; the relay must stop reading at 32 MiB.
    settings_.timeout_override_ms = 60000;
    // The script itself carries one block of 1 MiB and a repeat count, so the test does not have
    // to build the 512 MiB it offers.
    server_->script(kHourPath, Script{.body = std::string(1024 * 1024, 'x'), .content_length = false, .body_repeat = 512});
    const long before = peak_rss_kib();
    EXPECT_EQ(failure_of(call(Command::ImoWeather, kHourArgs)), kTooLarge);
    // Measured before the next script builds a string of more than 32 MiB, which would otherwise
    // count as growth.
    const long grown_mib = (peak_rss_kib() - before) / 1024;
    EXPECT_LT(grown_mib, kHeldBoundMib) << "the relay held more than the limit";
    // Every command answers with its own label.
    server_->script("/", Script{.body = std::string(kBodyLimitBytes + 1, '<')});
    EXPECT_EQ(failure_of(call(Command::ImoXml, json{{"query", ""}})),
              "Could not read IMO response: the response body is larger than the 32 MiB limit");
}

// ---------------------------------------------------------------- malformed framing

struct FramingCase {
    const char* name;
    // The reply word for word, status line and headers included, so a case can send lengths that
    // do not match its body.
    std::string raw;
    std::optional<std::string> body;  // nullopt: the call fails with `message`
    // Read just when `body` is nullopt; the rows that succeed leave it empty.
    std::string message;
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class FramingTest : public RelayTest, public ::testing::WithParamInterface<FramingCase> {};

// One test for both outcomes: differing lengths must fail, while repeated equal ones must not.
TEST_P(FramingTest, LengthsThatDisagreeAreRefused) {
    const FramingCase& c = GetParam();
    server_->script(kHourPath, Script{.raw = c.raw});
    const CommandResult result = call(Command::ImoWeather, kHourArgs);
    if (c.body) {
        EXPECT_EQ(response_of(result).body, *c.body);
    } else {
        EXPECT_EQ(failure_of(result), c.message);
    }
}

const std::string kDisagree = "Could not read IMO weather response: the response has Content-Length headers that disagree";

// The refused rows send "ok123", so both lengths they name, 2 and 5, could be met by the bytes
// that arrive and neither can be ruled out from the body. In interim_block_apart the 9 belongs to
// the 100 reply and must not be held against the 2 of the final one.
INSTANTIATE_TEST_SUITE_P(
    Relay, FramingTest,
    ::testing::Values(
        FramingCase{"two_headers", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\nok123", std::nullopt,
                    kDisagree},
        FramingCase{"one_list", "HTTP/1.1 200 OK\r\nContent-Length: 5, 2\r\n\r\nok123", std::nullopt, kDisagree},
        FramingCase{"two_that_agree", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok", "ok", ""},
        FramingCase{"interim_block_apart",
                    "HTTP/1.1 100 Continue\r\nContent-Length: 9\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok",
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RelayTest, AHeaderTooLongToReadIsNamedAsSuch) {
    // Not "Out of memory", which is what the HTTP layer says of it.
    server_->script(kHourPath, Script{.headers = {"Content-Type: text/plain; x=" + std::string(100 * 1024, 'a')},
                                      .body = "ok"});
    // The prefix is that of a failed request and not of a failed read: the reading stage starts
    // after the headers are in.
    EXPECT_EQ(failure_of(call(Command::ImoWeather, kHourArgs)),
              "IMO weather request failed: a response header line is longer than the 100 KB that can be read");
}

// ---------------------------------------------------------------- failures

struct WordingCase {
    Command command;
    json args;
    std::string path;
    // The three prefixes stand for three stages: setting up the client before any connection,
    // sending up to the arrival of the headers, and reading the body. The stage a call fails in
    // decides which prefix is used.
    std::string client_prefix;
    std::string send_prefix;
    std::string read_prefix;
};

// One row for each command. The texts cannot be put together from a single label, because capitals
// differ: "Aurora request failed" but "Could not read aurora response". The resources chosen here
// all accept an empty query, so the calls get past the argument checks.
const WordingCase kWordings[] = {
    {Command::ImoXml, json{{"query", ""}}, "/",
     "Could not initialize IMO HTTP client: ", "IMO request failed: ", "Could not read IMO response: "},
    {Command::ImoHazard, json{{"resource", "volcano"}, {"query", ""}},
     "/epos/volcano/general-information/volcanoes-status", "Could not initialize IMO hazard HTTP client: ",
     "IMO hazard request failed: ", "Could not read IMO hazard response: "},
    {Command::AuroraJson, json{{"resource", "kp"}, {"query", ""}}, "/products/noaa-planetary-k-index.json",
     "Could not initialize aurora HTTP client: ", "Aurora request failed: ", "Could not read aurora response: "},
    {Command::VegagerdinJson, json{{"resource", "weather-live"}, {"query", ""}}, "/graphql",
     "Could not initialize Vegagerdin HTTP client: ", "Vegagerdin request failed: ",
     "Could not read Vegagerdin response: "},
    {Command::ImoWeather, json{{"resource", "10min"}, {"query", ""}}, "/weather/observations/aws/10min",
     "Could not initialize IMO weather HTTP client: ", "IMO weather request failed: ",
     "Could not read IMO weather response: "},
};

TEST_F(RelayTest, UnusableRootsGiveEachCommandsClientMessage) {
    // The PEM markers are right but the content between them is not, so the roots are found and
    // cannot be loaded.
    settings_.ca_pem = "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
    for (const auto& c : kWordings) {
        const std::string message = failure_of(call(c.command, c.args));
        // rfind with position 0 can match at the very start alone, so a result of 0 means that the
        // message begins with the prefix. The size check after it makes sure that a cause follows.
        EXPECT_EQ(message.rfind(c.client_prefix, 0), 0u) << message;
        EXPECT_GT(message.size(), c.client_prefix.size());
    }
    // The roots have to be loaded before connecting; otherwise the server would have counted
    // connections here.
    EXPECT_EQ(server_->connections(), 0);
}

TEST_F(RelayTest, ConnectionRefusedGivesEachCommandsSendingMessage) {
    // A port that was just free: nothing listens there.
    const std::string dead = [] {
        // The server lives just inside this lambda. Its address is copied out as text before it is
        // destroyed, and by then its port is closed.
        TestServer gone(TestServer::Options{});
        return gone.origin();
    }();
    // These four addresses cover the rows of kWordings: the hazard and weather commands share
    // imo_api, aurora uses "kp" at noaa_swpc, and Vegagerdin uses "weather-live" at road_traffic.
    // A row with another resource may need its address replaced here too.
    settings_.imo_xml = settings_.imo_api = settings_.noaa_swpc = settings_.road_traffic = dead;
    for (const auto& c : kWordings) {
        const std::string message = failure_of(call(c.command, c.args));
        EXPECT_EQ(message.rfind(c.send_prefix, 0), 0u) << message;
        EXPECT_GT(message.size(), c.send_prefix.size()) << "the client's own description follows";
    }
}

TEST_F(RelayTest, BodyCutShortGivesEachCommandsReadMessage) {
    for (const auto& c : kWordings) {
        // 100 bytes are announced and 9 are sent. The headers arrive whole, so the failure belongs
        // to the reading stage.
        server_->script(c.path, Script{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part"});
        const std::string message = failure_of(call(c.command, c.args));
        EXPECT_EQ(message.rfind(c.read_prefix, 0), 0u) << message;
        EXPECT_GT(message.size(), c.read_prefix.size());
    }
}

TEST_F(RelayTest, NoAnswerWithinTheTimeOutIsASendingFailure) {
    // The server holds its answer for 3000 ms against a time-out of 300 ms. No header has arrived
    // by then, which makes this a sending failure.
    settings_.timeout_override_ms = 300;
    server_->script("/", Script{.body = "late", .delay_ms = 3000});
    const auto start = Clock::now();
    const std::string message = failure_of(call(Command::ImoXml, json{{"query", ""}}));
    // Well under the 3000 ms delay, so the call cannot have ended because the server answered.
    EXPECT_LT(elapsed_ms(start), 2000);
    EXPECT_EQ(message.rfind("IMO request failed: ", 0), 0u) << message;
    EXPECT_TRUE(contains(message, "timed out")) << message;
}

TEST_F(RelayTest, BodyDribbledPastTheTimeOutIsAReadFailure) {
    settings_.timeout_override_ms = 400;
    // Headers come at once and the body follows at one byte each 50 ms, about 5 s for 100 bytes.
    // The 400 ms run out in the middle of the body, hence the read prefix where the test above has
    // the sending one.
    server_->script(
        "/products/noaa-planetary-k-index.json",
        Script{.headers = {"Content-Type: application/json"}, .body = std::string(100, 'x'), .dribble_ms = 50});
    const auto start = Clock::now();
    const std::string message = failure_of(call(Command::AuroraJson, json{{"resource", "kp"}, {"query", ""}}));
    EXPECT_LT(elapsed_ms(start), 2000);
    EXPECT_EQ(message.rfind("Could not read aurora response: ", 0), 0u) << message;
    EXPECT_TRUE(contains(message, "timed out")) << message;
}

TEST_F(RelayTest, UnknownAuthorityIsRejectedBeforeAnythingIsSent) {
    // A second authority, unrelated to the one that signed the server's certificate. The chain
    // cannot be verified with it, nor with the public roots.
    const TestPki stranger = TestPki::generate("Some Other Authority");
    for (const std::optional<std::string>& roots :
         {std::optional<std::string>(stranger.ca_pem), std::optional<std::string>()}) {
        settings_.ca_pem = roots;  // another authority, then the built-in public roots
        const std::string message = failure_of(call(Command::ImoHazard, json{{"resource", "volcano"}, {"query", ""}}));
        EXPECT_EQ(message.rfind("IMO hazard request failed: ", 0), 0u) << message;
        EXPECT_TRUE(contains(message, "certificate")) << message;
    }
    // The server notes the refused handshake a moment after the client gave up.
    for (int i = 0; i < 100 && server_->failed_handshakes() < 2; ++i) {
        // Polls for at most 100 times 10 ms, about a second. The loop stops as soon as both
        // refusals are counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One failed handshake for each of the two sets of roots. The empty request list shows that
    // the GET was not sent after the failure.
    EXPECT_EQ(server_->failed_handshakes(), 2);
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(RelayTest, CertificateForAnotherNameIsRejected) {
    // Valid for elsewhere.test alone. The server below gets a pointer to this object, so the
    // object is declared first and is destroyed after it.
    const TestPki other_name = TestPki::generate("Frerin Name Authority", "DNS:elsewhere.test");
    TestServer misnamed(TestServer::Options{&other_name, 1});
    misnamed.script("/", Script{.body = "should not be read"});
    settings_.imo_xml = misnamed.origin();
    // The signing authority is accepted on purpose. That leaves the name as the one thing wrong
    // with the certificate.
    settings_.ca_pem = other_name.ca_pem;
    const std::string message = failure_of(call(Command::ImoXml, json{{"query", ""}}));
    EXPECT_EQ(message.rfind("IMO request failed: ", 0), 0u) << message;
    EXPECT_TRUE(misnamed.requests().empty());
}

// ---------------------------------------------------------------- redirects

const std::string kKpPath = "/products/noaa-planetary-k-index.json";
const json kKpArgs{{"resource", "kp"}, {"query", ""}};

// Gives the redirect a small body of its own, so a test that gets "moved" back knows the redirect
// was not followed.
Script redirect_to(const std::string& location, int status = 302) {
    return Script{.status = status, .reason = "Moved", .headers = {"Location: " + location}, .body = "moved"};
}

TEST_F(RelayTest, RedirectsAreFollowedWithTheSameHeaders) {
    // Scripting a path again replaces its reply, so each round runs the same two paths with
    // another status.
    for (const int status : {301, 302, 303, 307, 308}) {
        server_->script(kKpPath, redirect_to("/moved/here?x=1", status));
        server_->script("/moved/here", Script{.headers = {"Content-Type: application/json"}, .body = "[]"});
        const CommandResponse response = response_of(call(Command::AuroraJson, kKpArgs));
        EXPECT_EQ(response.status, 200) << status;
        EXPECT_EQ(response.content_type, "application/json") << status;
        EXPECT_EQ(response.body, "[]") << status;
    }
    const auto requests = server_->requests();
    // Five statuses with two requests each. Index 0 is the first call to the K-index path and
    // index 1 is the request that its redirect led to.
    ASSERT_EQ(requests.size(), 10u);
    EXPECT_EQ(requests[1].target, "/moved/here?x=1");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].header("Accept"), "application/json");
}

TEST_F(RelayTest, RedirectsMayCrossOriginsAndSchemes) {
    TestServer plain(TestServer::Options{});
    plain.script("/plain", Script{.body = "over http"});
    server_->script("/hop", redirect_to(plain.origin() + "/plain"));
    // The chain is the K-index address, then another HTTPS listener of the same server, then a
    // plain HTTP server. The first two requests are recorded by server_ and the last by plain,
    // which is why the counts are 2 and 1.
    server_->script(kKpPath, redirect_to(server_->origin(kRoadMaps) + "/hop"));
    EXPECT_EQ(response_of(call(Command::AuroraJson, kKpArgs)).body, "over http");
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].listener, kRoadMaps);
    ASSERT_EQ(plain.requests().size(), 1u);
}

TEST_F(RelayTest, TenRedirectsAreFollowedAndAnEleventhFails) {
    for (const int hops : {10, 11}) {
        // This first redirect counts too: one here and hops - 1 from the loop make exactly `hops`.
        // For 10 the chain ends at /hop10. In the second round /hop10 is scripted again as a
        // redirect, and the body moves on to /hop11.
        server_->script(kKpPath, redirect_to("/hop1"));
        for (int i = 1; i < hops; ++i)
            server_->script("/hop" + std::to_string(i), redirect_to("/hop" + std::to_string(i + 1)));
        server_->script("/hop" + std::to_string(hops), Script{.body = "arrived"});
        const CommandResult result = call(Command::AuroraJson, kKpArgs);
        if (hops == 10) {
            EXPECT_EQ(response_of(result).body, "arrived");
        } else {
            // Too many redirects count as a sending failure, since no final reply was ever
            // received.
            const std::string message = failure_of(result);
            EXPECT_EQ(message.rfind("Aurora request failed: ", 0), 0u) << message;
            EXPECT_TRUE(contains(message, "redirect")) << message;
        }
    }
}

TEST_F(RelayTest, RedirectOutsideHttpFails) {
    // The one request on record is the K-index call itself. The redirect to a file address ends
    // the call with an error and no file content is returned.
    server_->script(kKpPath, redirect_to("file:///etc/passwd"));
    const std::string message = failure_of(call(Command::AuroraJson, kKpArgs));
    EXPECT_EQ(message.rfind("Aurora request failed: ", 0), 0u) << message;
    EXPECT_EQ(server_->requests().size(), 1u);
}

// With no address to go to, the 302 is handed back like any other reply, with its status and body.
TEST_F(RelayTest, RedirectWithoutLocationIsTheAnswer) {
    server_->script(kKpPath, Script{.status = 302, .reason = "Found", .body = "nowhere"});
    const CommandResponse response = response_of(call(Command::AuroraJson, kKpArgs));
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.body, "nowhere");
}

TEST_F(RelayTest, RedirectBodyIsNotWaitedFor) {
    // The redirect's body takes 100 s to arrive and the time-out ends any wait for it at
    // 20 s, so an answer at all shows the relay went on at the redirect's headers.
    settings_.timeout_override_ms = 20'000;
    Script slow = redirect_to("/next");
    slow.body = std::string(1000, 'x');
    slow.dribble_ms = 100;
    server_->script(kKpPath, slow);
    server_->script("/next", Script{.body = "done"});
    EXPECT_EQ(response_of(call(Command::AuroraJson, kKpArgs)).body, "done");
}

TEST_F(RelayTest, OneTimeOutCoversEveryRedirectHop) {
    // Each of the three hops takes 200 ms, which is below 500, but together they take 600. A
    // time-out that started again at every hop would let this call succeed.
    settings_.timeout_override_ms = 500;
    server_->script(kKpPath, [] {
        Script s = redirect_to("/hop1");
        s.delay_ms = 200;
        return s;
    }());
    server_->script("/hop1", [] {
        Script s = redirect_to("/hop2");
        s.delay_ms = 200;
        return s;
    }());
    server_->script("/hop2", Script{.body = "late", .delay_ms = 200});
    const std::string message = failure_of(call(Command::AuroraJson, kKpArgs));
    EXPECT_EQ(message.rfind("Aurora request failed: ", 0), 0u) << message;
    // Without its first letter the fragment matches both "Timed out" and "timed out".
    EXPECT_TRUE(contains(message, "imed out") || contains(message, "Timeout")) << message;
}

// ---------------------------------------------------------------- concurrency

TEST_F(RelayTest, TwoCallsOfOneCommandAtOnceAreAnsweredIndependently) {
    // Each answer is held back long after both requests can have arrived: two calls that ran
    // one after the other would show the second request only once the first was answered.
    server_->script("/quakes/events", Script{.delay_ms = 3000, .echo_target = true});
    // Limits only a hang reaches, whatever the load and the sanitizers cost.
    constexpr auto kHangLimit = std::chrono::seconds(120);
    settings_.timeout_override_ms = 120'000;
    std::promise<CommandResult> first;
    std::promise<CommandResult> second;
    // The callbacks hold references to the promises on this stack frame, so both calls have to be
    // answered before the test returns.
    spawn(
        Command::ImoHazard, json{{"resource", "earthquakes"}, {"query", "call=1"}},
        [&](CommandResult result) { first.set_value(std::move(result)); }, settings_);
    spawn(
        Command::ImoHazard, json{{"resource", "earthquakes"}, {"query", "call=2"}},
        [&](CommandResult result) { second.set_value(std::move(result)); }, settings_);
    auto a = first.get_future();
    auto b = second.get_future();
    const auto deadline = Clock::now() + kHangLimit;
    while (server_->requests().size() < 2 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Both requests are on record while the server is still holding its answers back, so the calls
    // overlap.
    ASSERT_EQ(server_->requests().size(), 2u);
    // A wait of zero seconds just asks for the state. Neither answer may be there yet.
    EXPECT_NE(a.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the calls waited for each other";
    EXPECT_NE(b.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the calls waited for each other";
    ASSERT_EQ(a.wait_for(kHangLimit), std::future_status::ready);
    ASSERT_EQ(b.wait_for(kHangLimit), std::future_status::ready);
    // The server echoes the request target as the body, which ties each answer to the call that
    // asked for it and would show a mix-up.
    EXPECT_EQ(response_of(a.get()).body, "/quakes/events?call=1");
    EXPECT_EQ(response_of(b.get()).body, "/quakes/events?call=2");
    EXPECT_EQ(server_->connections(), 2);
}

TEST_F(RelayTest, ABurstOfCallsWaitsForAFreeConnectionInsteadOfFailing) {
    // Far more calls than one service gets connections; each holds its connection for a while.
    // Over plain HTTP: the handshakes all run on the one transfer thread, and under the
    // sanitizers they are slow enough to hide whether the calls overlap at all.
    TestServer plain(TestServer::Options{});
    settings_.imo_api = plain.origin();
    plain.script("/quakes/events", Script{.delay_ms = 30, .echo_target = true});
    // A call's time starts when it is queued; a loaded machine still needs room for the handshakes.
    settings_.timeout_override_ms = 20000;
    // Five times the 32 connections a service gets. The other 128 calls fit in the queue, whose
    // bound is 256, so none should be refused.
    constexpr int kCalls = 160;
    struct Answers {
        std::mutex mutex;
        std::condition_variable changed;
        // Sized in advance, so each callback fills the slot of its own index in whatever order the
        // answers come. A slot that is still empty means that no answer has arrived.
        std::vector<std::optional<CommandResult>> results = std::vector<std::optional<CommandResult>>(kCalls);
        int count = 0;
    };
    // Shared with the callbacks by value. If the wait below fails and the test returns early,
    // answers that come later still have a live object to write to.
    auto answers = std::make_shared<Answers>();
    for (int i = 0; i < kCalls; ++i) {
        spawn(
            Command::ImoHazard, json{{"resource", "earthquakes"}, {"query", "call=" + std::to_string(i)}},
            [answers, i](CommandResult result) {
                std::lock_guard lock(answers->mutex);
                answers->results[static_cast<std::size_t>(i)] = std::move(result);
                ++answers->count;
                answers->changed.notify_all();
            },
            settings_);
    }
    std::unique_lock lock(answers->mutex);
    // The condition is tested before the first wait, so answers that came in before this point are
    // not missed. The lock stays held afterwards, which covers the reading of the results.
    ASSERT_TRUE(answers->changed.wait_for(lock, std::chrono::seconds(60), [&] { return answers->count == kCalls; }))
        << answers->count << " of " << kCalls << " answered";
    for (int i = 0; i < kCalls; ++i) {
        EXPECT_EQ(response_of(*answers->results[static_cast<std::size_t>(i)]).body,
                  "/quakes/events?call=" + std::to_string(i));
    }
    // The upper bound shows that the queue keeps to its limit. The lower one shows that the calls
    // overlap at all, since calls run one by one would also pass the first check.
    EXPECT_LE(plain.peak_in_hand(), static_cast<int>(detail::kServiceConnections))
        << "more calls in flight than one service is allowed";
    EXPECT_GT(plain.peak_in_hand(), 8) << "the calls did not run side by side";
}


// Answers of calls spawned at once, collected as they come.
struct Collected : std::enable_shared_from_this<Collected> {
    // The time is kept beside the result so that a test can tell when each call ended, not just
    // how.
    struct Answer {
        CommandResult result;
        long after_ms;  // from its spawn
    };
    std::mutex mutex;
    std::condition_variable changed;
    // Keyed by the index given to responder(), not by order of arrival. Guarded by `mutex`.
    std::map<int, Answer> answers;

    // Needs the object to be owned by a shared_ptr, hence the make_shared in the tests;
    // shared_from_this throws otherwise. The clock starts when the responder is made, which in
    // these tests is while the arguments of its spawn are evaluated.
    Responder responder(int index) {
        // Holds the collection: hung calls are answered after their test has ended.
        return [self = shared_from_this(), index, start = Clock::now()](CommandResult result) {
            std::lock_guard lock(self->mutex);
            self->answers.emplace(index, Answer{std::move(result), elapsed_ms(start)});
            self->changed.notify_all();
        };
    }
    // The condition runs with the mutex already held, so it must read `answers` directly. Calling
    // count() from it would lock the same mutex a second time. Returns false if the limit passes
    // first.
    bool wait_for(const std::function<bool()>& state, std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, state);
    }
    // Takes the lock itself, so it must not be called while the caller holds `mutex`.
    std::size_t count() {
        std::lock_guard lock(mutex);
        return answers.size();
    }
};

// Waits until the server holds `count` requests without answering them.
bool server_holds(const TestServer& server, int count) {
    // Looks every 5 ms for up to 60 s. The state is read once more at the end, so running out of
    // time gives false and the caller's ASSERT stops the test.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (server.in_hand() < count && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return server.in_hand() >= count;
}

// Ten minutes, longer than any time-out set in these tests. A call to such a path therefore ends
// by its time-out or when the server goes away, not with a reply.
const Script kHung{.body = "never", .delay_ms = 600'000};

TEST_F(RelayTest, CallsHungAtOneServiceHoldUpNoCallToAnother) {
    // More hung calls than one endpoint gets connections: the rest of them wait in its queue.
    server_->script(kKpPath, kHung);
    server_->script("/", Script{.body = "<forecast/>"});
    settings_.timeout_override_ms = 120'000;
    auto hung = std::make_shared<Collected>();  // answered only after the test, when the server goes
    // 32 of these get a connection and 168 wait, which is within the queue bound of 256, so none
    // is refused early and counted as an answer.
    constexpr int kHungCalls = 200;
    for (int i = 0; i < kHungCalls; ++i) spawn(Command::AuroraJson, kKpArgs, hung->responder(i), settings_);
    // The calls that must get through are spawned once all connections of the hung endpoint are
    // taken. Before that they might succeed merely by being early.
    ASSERT_TRUE(server_holds(*server_, static_cast<int>(detail::kServiceConnections)));

    // Another host, and another endpoint of the same host.
    server_->script("/products/noaa-planetary-k-index-forecast.json", Script{.body = "[]"});
    auto good = std::make_shared<Collected>();
    spawn(Command::ImoXml, json{{"query", ""}}, good->responder(0), settings_);
    // The same host as the hung calls but another path. It gets through because connections are
    // counted for each endpoint and not for the host.
    spawn(Command::AuroraJson, json{{"resource", "kp-forecast"}, {"query", ""}}, good->responder(1), settings_);
    // The wait gives up after 60 s and the hung calls run for 120 s, so a good call released just
    // by their time-out would come too late.
    ASSERT_TRUE(good->wait_for([&] { return good->answers.size() == 2; }));
    EXPECT_EQ(response_of(good->answers.at(0).result).body, "<forecast/>");
    EXPECT_EQ(response_of(good->answers.at(1).result).body, "[]");
    EXPECT_EQ(hung->count(), 0u) << "a hung call ended before the good one";
}

TEST_F(RelayTest, TimeInTheQueueCountsAgainstTheCallsOwnTimeOut) {
    // 32 calls take the endpoint's connections, 48 more wait for one; every call ends at its
    // own time-out from its spawn, where a queued call used to start its time-out only once
    // it got a connection (twice the time-out here).
    server_->script(kKpPath, kHung);
    // Short enough for each call to reach it, and long enough for the gap between one time-out and
    // two to show clearly.
    constexpr long kTimeoutMs = 2000;
    settings_.timeout_override_ms = kTimeoutMs;
    auto answers = std::make_shared<Collected>();
    constexpr int kCalls = 80;
    for (int i = 0; i < kCalls; ++i) spawn(Command::AuroraJson, kKpArgs, answers->responder(i), settings_);
    ASSERT_TRUE(answers->wait_for([&] { return answers->answers.size() == kCalls; }));
    // Held while the map is walked, since the callbacks write to it under the same mutex.
    std::lock_guard lock(answers->mutex);
    for (const auto& [index, answer] : answers->answers) {
        const std::string message = failure_of(answer.result);
        EXPECT_EQ(message.rfind("Aurora request failed: ", 0), 0u) << index << ": " << message;
        // A queued call that gets a connection in its last moments ends in curl's own time-out text.
        EXPECT_TRUE(contains(message, "timed out") || contains(message, "timeout")) << index << ": " << message;
        // The bound is 2000 * 7 / 4 = 3500 ms. A call that started its time-out on getting a
        // connection would end at about 4000 ms and fail here, while 1500 ms are left for a slow
        // machine.
        EXPECT_LT(answer.after_ms, kTimeoutMs * 7 / 4) << index << ": " << message;
    }
}

TEST_F(RelayTest, AQueuedCallEndsAtItsOwnTimeOutWhileTheCallsAheadOfItHang) {
    server_->script(kKpPath, kHung);
    settings_.timeout_override_ms = 120'000;
    auto ahead = std::make_shared<Collected>();
    // Takes exactly the connections the endpoint has, so the next call has to queue.
    for (int i = 0; i < static_cast<int>(detail::kServiceConnections); ++i) {
        spawn(Command::AuroraJson, kKpArgs, ahead->responder(i), settings_);
    }
    // A copy, so the 300 ms apply to the queued call alone and the calls ahead keep their 120 s.
    Settings short_wait = settings_;
    short_wait.timeout_override_ms = 300;
    auto queued = std::make_shared<Collected>();
    spawn(Command::AuroraJson, kKpArgs, queued->responder(0), short_wait);
    ASSERT_TRUE(queued->wait_for([&] { return !queued->answers.empty(); }));
    // The whole text is compared because the queue words this itself: it names the time-out of the
    // call and says that it was still waiting, which tells it from a time-out during a transfer.
    EXPECT_EQ(failure_of(queued->answers.at(0).result),
              "Aurora request failed: Operation timed out after 300 milliseconds while waiting behind other calls to "
              "the same service");
    // The calls ahead are still hanging, so the queued one ended by its own clock and not because
    // a connection became free.
    EXPECT_EQ(ahead->count(), 0u);
}

TEST_F(RelayTest, ACallPastTheQueueBoundIsRefusedAtOnce) {
    server_->script(kKpPath, kHung);
    settings_.timeout_override_ms = 120'000;
    auto answers = std::make_shared<Collected>();
    // 32 connected, 256 waiting and one more, which makes 289. That last call is the first for
    // which there is no room.
    const int calls = static_cast<int>(detail::kServiceConnections + detail::kServiceWaiting) + 1;
    for (int i = 0; i < calls; ++i) spawn(Command::AuroraJson, kKpArgs, answers->responder(i), settings_);
    ASSERT_TRUE(answers->wait_for([&] { return !answers->answers.empty(); }));
    std::lock_guard lock(answers->mutex);
    // Just one answer may be there: the other 288 are connected or queued, with 120 s to run.
    ASSERT_EQ(answers->answers.size(), 1u);
    EXPECT_EQ(failure_of(answers->answers.begin()->second.result),
              "Aurora request failed: refused: 256 calls to the same service are already waiting");
    // The newcomer is refused, index 288 here, and no call already waiting is pushed out to make
    // room.
    EXPECT_EQ(answers->answers.begin()->first, calls - 1);
}

TEST_F(RelayTest, AQueuedCallKeepsNoneOfTheArgumentsItIgnores) {
    // 160 calls, each with 4 MiB under a key no command reads, wait at a hung service:
    // held, that would be 640 MiB.
    server_->script(kKpPath, kHung);
    settings_.timeout_override_ms = 120'000;
    auto answers = std::make_shared<Collected>();
    const long before = peak_rss_kib();
    // With 32 connected and 128 waiting, none is refused. A refused call would free its arguments
    // and make the measurement meaningless.
    for (int i = 0; i < 160; ++i) {
        json args = kKpArgs;
        args["ignored"] = std::string(4 * 1024 * 1024, 'k');
        // Moved, so the test keeps no copy of the 4 MiB. What remains in memory is what the relay
        // chose to hold.
        spawn(Command::AuroraJson, std::move(args), answers->responder(i), settings_);
    }
    ASSERT_TRUE(server_holds(*server_, static_cast<int>(detail::kServiceConnections)));
    // Holding the ignored text for all calls would add about 640 MiB, far over the bound with or
    // without the sanitizer.
    EXPECT_LT((peak_rss_kib() - before) / 1024, kHeldBoundMib);
    // No call may have ended yet, since an ended call would no longer show whether a waiting one
    // keeps its arguments.
    EXPECT_EQ(answers->count(), 0u);
}

}  // namespace
}  // namespace frerin::relay::testing
