// Byte rules on their own: body decoding, the header value rule, address
// normalising and the JSON forms of an answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "detail.h"
#include "relay.h"

namespace frerin::relay {
namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string kFffd = "\xEF\xBF\xBD";

// The number of replacements is the point here. A cut-off but so far valid sequence counts as one:
// E2 82 before "z" gives a single mark. Bytes that cannot belong together count one by one: 80 may
// not follow E0, so E0 80 AF gives three. Decoding resumes at the first byte that does not fit,
// which keeps the C3 A9 after a truncated F0 9F 8C.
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
    // The row's name is added to the message because the failing bytes alone are hard to tell
    // apart.
    for (const auto& c : cases) EXPECT_EQ(detail::decode_utf8_lossy(c.in), c.out) << c.name;
}

// Pins the order of precedence: a byte order mark beats the label, the first charset parameter
// beats later ones, and a missing or unknown label falls back to UTF-8 with replacements.
TEST(DecodeBody, FollowsTheByteOrderMarkThenTheDeclaredCharset) {
    struct Case {
        const char* name;
        std::optional<std::string> content_type;
        std::string in;
        std::string out;
    };
    // A hex escape takes in every hex digit that follows it, so each one here is followed by a
    // character that is not a hex digit.
    const std::string kLatin1Words = "L\xE9ttsk\xFDja\xF0 \xDEoka";  // Léttskýjað Þoka
    const std::string kWords = "L\xC3\xA9ttsk\xC3\xBDja\xC3\xB0 \xC3\x9Eoka";
    // The UTF-16 inputs contain zero bytes and therefore pass an explicit length. In the marked
    // row, E9 00 is U+00E9, and 3D D8 4B DF is the surrogate pair D83D DF4B, which combines to
    // U+1F74B. Half a pair or a leftover odd byte becomes one replacement, and a plain utf-16
    // label is read as little-endian.
    const Case cases[] = {
        {"latin-1 label", "text/xml; charset=ISO-8859-1", kLatin1Words, kWords},
        {"quoted label, other parameters", "text/plain;format=x; CharSet=\"latin1\";q=1", kLatin1Words, kWords},
        // The label means windows-1252, as it does in a browser: 0x80 is the euro sign.
        {"latin-1 high controls", "text/plain; charset=iso-8859-1", "\x80\x9F", "\xE2\x82\xAC\xC5\xB8"},
        {"ascii label", "text/plain; charset=us-ascii", "\xE9", "\xC3\xA9"},
        {"latin-9", "text/plain; charset=ISO-8859-15", "\xA4\xE9", "\xE2\x82\xAC\xC3\xA9"},
        {"utf-8 label", "application/json; charset=utf-8", "\xC3\xA9\xFF", "\xC3\xA9" + kFffd},
        {"no label", "application/json", "\xE9", kFffd},
        {"no content type", std::nullopt, "\xE9", kFffd},
        {"unknown label", "text/plain; charset=x-klingon", "\xE9", kFffd},
        {"charset outside the parameters", "charset=latin1", "\xE9", kFffd},
        {"first charset counts", "text/plain; charset=utf-8; charset=latin1", "\xE9", kFffd},
        {"utf-8 mark dropped, wins over the label", "text/plain; charset=latin1", "\xEF\xBB\xBF\xC3\xA9", "\xC3\xA9"},
        {"utf-16le mark", std::nullopt, std::string("\xFF\xFE\xE9\x00\x3D\xD8\x4B\xDF", 8), "\xC3\xA9\xF0\x9F\x9D\x8B"},
        {"utf-16be label", "text/plain; charset=utf-16be", std::string("\x00\xE9\xD8\x3D", 4), "\xC3\xA9" + kFffd},
        {"utf-16 odd byte", "text/plain; charset=utf-16", std::string("\xE9\x00\x41", 3), "\xC3\xA9" + kFffd},
        {"utf-16 lone low surrogate", "text/plain; charset=utf-16le", std::string("\x00\xDC\x41\x00", 4), kFffd + "A"},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::decode_body(c.in, c.content_type), c.out) << c.name;
}

// One byte outside space to tilde and tab rejects the whole value; nothing is stripped to rescue
// the rest. An empty value stays empty, which is different from an absent one.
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

// Existing percent signs are left alone, even in "%zz", so an address that is already encoded is
// not encoded twice. Path and query follow different rules: braces are encoded in the path but
// kept in the query. A tab inside the address is removed, spaces around it are trimmed, and a
// fragment is dropped even when it contains a question mark.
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

// Compares whole strings, so key order and spacing are part of the contract. A missing content
// type becomes null while an empty one stays an empty string. Control characters are escaped, but
// other UTF-8 text goes out as it is.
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
    // Parsing the result back shows that the line break survives the round trip, however it was
    // escaped.
    EXPECT_EQ(nlohmann::json::parse(message_json("a\nb")).get<std::string>(), "a\nb");
}

TEST(BuiltinRoots, AreAPemBundle) {
    const auto bundle = detail::builtin_ca_bundle();
    EXPECT_GT(bundle.size(), 10000u);
    // 27 is the length of the PEM begin line, so the bundle has to start with it, with no text in
    // front.
    EXPECT_EQ(bundle.substr(0, 27), "-----BEGIN CERTIFICATE-----");
    const auto roots = detail::load_roots(bundle);
    // A fatal check, because value() below has no roots to give when loading failed.
    ASSERT_TRUE(roots.ok()) << roots.error().message;
    // The limits are lower bounds, so adding or removing a few roots does not break the test.
    EXPECT_GT(roots.value()->certs.size(), 100u);
}

TEST(DefaultSettings, AreHttpsOriginsWithoutTrailingSlash) {
    const Settings settings = default_settings();
    for (const std::string* base : {&settings.imo_xml, &settings.imo_api, &settings.noaa_swpc, &settings.open_meteo,
                                    &settings.road_maps, &settings.road_traffic}) {
        // rfind with start position 0 can match only at the beginning, which makes this a prefix
        // test.
        EXPECT_EQ(base->rfind("https://", 0), 0u) << *base;
        EXPECT_NE(base->back(), '/') << *base;
    }
    // Both overrides must start unset; RelayTest fills them in for its own server.
    EXPECT_FALSE(settings.ca_pem.has_value());
    EXPECT_FALSE(settings.timeout_override_ms.has_value());
}

}  // namespace
}  // namespace frerin::relay
