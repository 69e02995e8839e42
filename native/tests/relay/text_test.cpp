// Byte rules on their own: body decoding, the header value rule, address
// normalising and the JSON forms of an answer.
#include <gtest/gtest.h>

#include <string>

#include "detail.h"
#include "relay.h"

namespace frerin::relay {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(DecodeUtf8, ReplacesEachMaximalInvalidSubsequence) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"ascii", "plain text", "plain text"},
        {"valid multi-byte", "\xC3\xBE\xE2\x82\xAC\xF0\x9F\x8C\x8B", "\xC3\xBE\xE2\x82\xAC\xF0\x9F\x8C\x8B"},
        {"lone continuation", "a\x80z", "a" + kFffd + "z"},
        {"truncated three-byte at end", "a\xE2\x82", "a" + kFffd},
        {"truncated three-byte before ascii", "\xE2\x82z", kFffd + "z"},
        {"overlong two-byte", "\xC0\xAF", kFffd + kFffd},
        {"overlong three-byte", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
        {"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"F5 lead", "\xF5", kFffd},
        {"FF byte", "\xFF\xFE", kFffd + kFffd},
        {"truncated four-byte then valid", "\xF0\x9F\x8C\xC3\xA9", kFffd + "\xC3\xA9"},
        {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::decode_utf8_lossy(c.in), c.out) << c.name;
}

TEST(ContentTypeText, KeepsVisibleAsciiAndTabOnly) {
    struct Case {
        std::optional<std::string> raw;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", ""},
        {"text/html; charset=utf-8", "text/html; charset=utf-8"},
        {"text/plain;\tq=1", "text/plain;\tq=1"},
        {" !~", " !~"},
        {"text/plain; name=\xC3\xA9", std::nullopt},
        {"text/plain\x7F", std::nullopt},
        {"text/plain\x01", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::content_type_text(c.raw), c.expected);
}

TEST(NormalizeAddress, EncodesTheQueryAsAUrlParserWould) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"https://h/p?a=1&b=2", "https://h/p?a=1&b=2"},
        {"https://h/p?a b", "https://h/p?a%20b"},
        {"https://h/p?q=\"<>'", "https://h/p?q=%22%3C%3E%27"},
        {"https://h/p?name=\xC3\xBE", "https://h/p?name=%C3%BE"},
        {"https://h/p?x=%zz%20{}|^`[]\\+,;/?:@!$&()*~", "https://h/p?x=%zz%20{}|^`[]\\+,;/?:@!$&()*~"},
        {"https://h/p?a\x01z\x7F", "https://h/p?a%01z%7F"},
        {"https://h/p?a\tb", "https://h/p?ab"},
        {"https://h/p?trailing  ", "https://h/p?trailing"},
        {"https://h/p? ", "https://h/p?"},
        {"  https://h/p", "https://h/p"},
        // Only Location values can bring these.
        {"/a b/{c}?d e", "/a%20b/%7Bc%7D?d%20e"},
        {"https://h/p#frag?x", "https://h/p"},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::normalize_address(c.in), c.out) << c.in;
}

TEST(AnswerJson, IsCompactWithKeysInOrder) {
    EXPECT_EQ(to_json(CommandResponse{200, "application/json", "{\"a\":1}"}),
              R"({"status":200,"content_type":"application/json","body":"{\"a\":1}"})");
    EXPECT_EQ(to_json(CommandResponse{503, std::nullopt, ""}), R"({"status":503,"content_type":null,"body":""})");
    EXPECT_EQ(to_json(CommandResponse{204, "", "line\nnext\t\x01\xC3\xBE"}),
              "{\"status\":204,\"content_type\":\"\",\"body\":\"line\\nnext\\t\\u0001\xC3\xBE\"}");
    EXPECT_EQ(to_json(CommandResponse{65535, "x", "\\"}), R"({"status":65535,"content_type":"x","body":"\\"})");
}

TEST(AnswerJson, MessageIsOneJsonString) {
    EXPECT_EQ(message_json("Invalid IMO query."), R"("Invalid IMO query.")");
    EXPECT_EQ(message_json("Command x needs \"query\" as text"), R"("Command x needs \"query\" as text")");
    EXPECT_EQ(nlohmann::json::parse(message_json("a\nb")).get<std::string>(), "a\nb");
}

TEST(BuiltinRoots, AreAPemBundle) {
    const auto bundle = detail::builtin_ca_bundle();
    EXPECT_GT(bundle.size(), 10000u);
    EXPECT_EQ(bundle.substr(0, 27), "-----BEGIN CERTIFICATE-----");
    const auto roots = detail::load_roots(bundle);
    ASSERT_EQ(roots.index(), 0u) << std::get<1>(roots);
    EXPECT_GT(std::get<0>(roots)->certs.size(), 100u);
}

TEST(DefaultSettings, AreHttpsOriginsWithoutTrailingSlash) {
    const Settings settings = default_settings();
    for (const std::string* base : {&settings.imo_xml, &settings.imo_api, &settings.noaa_swpc, &settings.open_meteo,
                                    &settings.road_maps, &settings.road_traffic}) {
        EXPECT_EQ(base->rfind("https://", 0), 0u) << *base;
        EXPECT_NE(base->back(), '/') << *base;
    }
    EXPECT_FALSE(settings.ca_pem.has_value());
    EXPECT_FALSE(settings.timeout_override_ms.has_value());
}

}  // namespace
}  // namespace frerin::relay
