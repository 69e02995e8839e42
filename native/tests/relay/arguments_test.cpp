// Argument reading, query checks and resource choice: everything decided
// before a connection is made.
#include <atomic>
#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <thread>

#include "relay_fixture.h"

namespace frerin::relay::testing {
namespace {

using nlohmann::json;

// One refused call. The command and raw arguments go through the fixture's call(), and the message
// is the whole failure text, compared for equality and not as a prefix.
struct RejectionCase {
    const char* name;
    Command command;
    json args;
    std::string message;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RejectionCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RejectionCase& c, std::ostream* os) { *os << c.name; }

class RejectionTest : public RelayTest, public ::testing::WithParamInterface<RejectionCase> {};

TEST_P(RejectionTest, AnswersWithTheMessageAndSendsNothing) {
    const RejectionCase& c = GetParam();
    EXPECT_EQ(failure_of(call(c.command, c.args)), c.message);
    // The message alone would not show this: a call could open a connection first and still answer
    // with the right text.
    EXPECT_EQ(server_->connections(), 0);
}

// One byte past the limit: 2048 bytes are accepted and 2049 refused, as the ValidateQuery cases
// below show from both sides.
const std::string kLong2049(2049, 'a');
// A limit that counted characters would let this text through, since 2048 characters is exactly
// the limit. It is refused because the limit counts bytes.
const std::string kWide2048 = [] {
    // 2048 characters, 4096 bytes.
    std::string text;
    for (int i = 0; i < 2048; ++i) text += "\xC3\xA9";
    return text;
}();

// Rows with more than one fault pin the order of the checks: with neither key given, the hazard
// command names "resource", and "nothing" with the query "#" is refused for its query. The name of
// a row becomes part of the test's name, so it must be unique and hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Relay, RejectionTest,
    ::testing::Values(
        // The bridge's own checks, in the order the command reads its keys.
        RejectionCase{"xml_query_missing", Command::ImoXml, json::object(),
                      "Command fetch_imo_xml is missing the text argument \"query\""},
        RejectionCase{"xml_args_not_object", Command::ImoXml, json::array(),
                      "Command fetch_imo_xml is missing the text argument \"query\""},
        RejectionCase{"xml_query_number", Command::ImoXml, json{{"query", 5}},
                      "Command fetch_imo_xml needs \"query\" as text"},
        RejectionCase{"xml_query_null", Command::ImoXml, json{{"query", nullptr}},
                      "Command fetch_imo_xml needs \"query\" as text"},
        RejectionCase{"hazard_resource_first", Command::ImoHazard, json::object(),
                      "Command fetch_imo_hazard is missing the text argument \"resource\""},
        RejectionCase{"hazard_resource_not_text", Command::ImoHazard, json{{"resource", true}, {"query", "#"}},
                      "Command fetch_imo_hazard needs \"resource\" as text"},
        RejectionCase{"hazard_query_missing", Command::ImoHazard, json{{"resource", "volcano"}},
                      "Command fetch_imo_hazard is missing the text argument \"query\""},
        RejectionCase{"aurora_query_array", Command::AuroraJson, json{{"resource", "kp"}, {"query", json::array()}},
                      "Command fetch_aurora_json needs \"query\" as text"},
        RejectionCase{"vegagerdin_resource_missing", Command::VegagerdinJson, json{{"query", ""}},
                      "Command fetch_vegagerdin_json is missing the text argument \"resource\""},
        RejectionCase{"weather_query_object", Command::ImoWeather,
                      json{{"resource", "hour"}, {"query", json::object()}},
                      "Command fetch_imo_weather needs \"query\" as text"},
        // Query checks, with each command's label.
        RejectionCase{"xml_too_long", Command::ImoXml, json{{"query", kLong2049}}, "Invalid IMO query."},
        RejectionCase{"xml_wide_characters", Command::ImoXml, json{{"query", kWide2048}}, "Invalid IMO query."},
        RejectionCase{"hazard_hash", Command::ImoHazard, json{{"resource", "earthquakes"}, {"query", "a=1#x"}},
                      "Invalid IMO hazard query."},
        RejectionCase{"aurora_cr", Command::AuroraJson, json{{"resource", "weather"}, {"query", "a=1\rb=2"}},
                      "Invalid aurora query."},
        RejectionCase{"vegagerdin_lf", Command::VegagerdinJson,
                      json{{"resource", "road-status"}, {"query", "\nwhere=1"}}, "Invalid Vegagerdin query."},
        RejectionCase{"weather_hash_only", Command::ImoWeather, json{{"resource", "10min"}, {"query", "#"}},
                      "Invalid IMO weather query."},
        // The query is checked before the resource.
        RejectionCase{"invalid_query_wins_over_resource", Command::ImoHazard,
                      json{{"resource", "nothing"}, {"query", "#"}}, "Invalid IMO hazard query."},
        RejectionCase{"kp_invalid_query_wins", Command::AuroraJson, json{{"resource", "kp"}, {"query", "a#"}},
                      "Invalid aurora query."},
        // Resources are compared byte for byte.
        RejectionCase{"hazard_capital", Command::ImoHazard, json{{"resource", "Earthquakes"}, {"query", ""}},
                      "Unsupported IMO hazard resource."},
        RejectionCase{"hazard_padded", Command::ImoHazard, json{{"resource", "volcano "}, {"query", ""}},
                      "Unsupported IMO hazard resource."},
        RejectionCase{"aurora_unknown", Command::AuroraJson, json{{"resource", "KP"}, {"query", ""}},
                      "Unsupported aurora resource."},
        RejectionCase{"vegagerdin_unknown", Command::VegagerdinJson, json{{"resource", ""}, {"query", ""}},
                      "Unsupported Vegagerdin resource."},
        RejectionCase{"weather_unknown", Command::ImoWeather, json{{"resource", "10MIN"}, {"query", ""}},
                      "Unsupported IMO weather resource."},
        // The K-index products take no query.
        RejectionCase{"kp_with_query", Command::AuroraJson, json{{"resource", "kp"}, {"query", "a=1"}},
                      "Aurora resource does not accept query parameters."},
        RejectionCase{"kp_forecast_with_query", Command::AuroraJson, json{{"resource", "kp-forecast"}, {"query", " "}},
                      "Aurora resource does not accept query parameters."}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls validate_query directly, without fixture or server. An empty result means the query is
// accepted; a filled one carries the refusal.
TEST(ValidateQuery, CountsBytesAndRejectsFragmentAndLineBreaks) {
    struct Case {
        std::string query;
        bool valid;
    };
    // Two bytes a letter, so 1024 letters sit exactly on the limit. Adding "x" makes 2049 bytes in
    // just 1025 characters, which must be refused.
    std::string wide1024;
    for (int i = 0; i < 1024; ++i) wide1024 += "\xC3\xA9";  // 2048 bytes
    // A tab passes although CR and LF do not, and quotes, angle brackets and spaces pass too: they
    // are left for the URL step to escape or drop, as the wire tests in exchange_test.cpp show.
    const Case cases[] = {
        {"", true},
        {std::string(2048, 'x'), true},
        {std::string(2049, 'x'), false},
        {wide1024, true},
        {wide1024 + "x", false},
        {"a b&c=\"<>'{}", true},
        {"tab\there", true},
        {"#", false},
        {"x\r", false},
        {"\n", false},
    };
    for (const auto& c : cases) {
        const auto result = validate_query(c.query, "IMO");
        EXPECT_EQ(!result.has_value(), c.valid) << "query of " << c.query.size() << " bytes";
        if (result) {
            // The label handed in, "IMO", becomes the middle of the message; each command supplies
            // its own, such as "IMO hazard" or "aurora".
            EXPECT_EQ(result->message, "Invalid IMO query.");
        }
    }
}

// These names also appear inside the argument messages, as in "Command fetch_imo_xml is missing
// the text argument", so a rename changes those texts as well.
TEST(CommandNames, AreTheBridgeNames) {
    EXPECT_EQ(command_name(Command::ImoXml), "fetch_imo_xml");
    EXPECT_EQ(command_name(Command::ImoHazard), "fetch_imo_hazard");
    EXPECT_EQ(command_name(Command::AuroraJson), "fetch_aurora_json");
    EXPECT_EQ(command_name(Command::VegagerdinJson), "fetch_vegagerdin_json");
    EXPECT_EQ(command_name(Command::ImoWeather), "fetch_imo_weather");
}

// Takes the refusal through spawn and its callback. The query is missing, so the answer has to
// come without any exchange with the server.
TEST_F(RelayTest, SpawnAnswersARejectedCallExactlyOnce) {
    // Atomic, so the count is right whichever thread runs the callback.
    std::atomic<int> answers{0};
    std::promise<std::string> message;
    spawn(
        Command::ImoHazard, json{{"resource", "earthquakes"}},
        [&](CommandResult result) {
            // Setting a promise twice throws, so just the first answer is stored. A second one
            // would merely raise the count, which the last check then reports.
            if (++answers == 1) message.set_value(failure_of(result));
        },
        settings_);
    // Taking the future after the spawn loses nothing: the promise keeps a value that was set
    // before anyone asked for it.
    auto future = message.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(future.get(), "Command fetch_imo_hazard is missing the text argument \"query\"");
    // Gives a second answer 50 ms to turn up. Reading the count straight after the first answer
    // could miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(answers.load(), 1);
}

}  // namespace
}  // namespace frerin::relay::testing
