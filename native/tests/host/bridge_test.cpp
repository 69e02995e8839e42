// The native end of the command bridge, without a web view.
#include "bridge.h"
#include "shell_contract.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace frerin::shell {
namespace {

using nlohmann::json;

// A page on the application's own origin. It is the default sender in send, so a test that passes
// no page exercises only the message.
const std::string kPage = "frerin://localhost/index.html";

// Records what a bridge does through its three outlets: replies, opened addresses and the
// invocation handed over. The callbacks built in bridge() capture this, so a harness has to
// outlive its bridge and stay where it is; tests therefore declare the harness first.
struct Harness {
  std::vector<std::string> replies;
  std::vector<std::string> opened;
  std::optional<Invocation> taken;
  bool take = true;

  Bridge bridge() {
    return Bridge(
        [this](Invocation&& invocation) {
          // Declining happens before the move, so the invocation is left whole for the bridge,
          // which then has to answer the call itself.
          if (!take) return false;
          taken.emplace(std::move(invocation));
          return true;
        },
        [this](const std::string& url) { opened.push_back(url); }, "token-1");
  }

  // Serialises the message first, so only valid JSON can go this way. Tests of broken text call
  // handle directly.
  void send(const Bridge& bridge, const json& message, const std::string& page = kPage) {
    bridge.handle(message.dump(), page, [this](std::string reply) { replies.push_back(std::move(reply)); });
  }

  // Needs at least one recorded reply, since back() on an empty vector is undefined.
  json last() const { return json::parse(replies.back()); }
};

// Builds a well-formed call with the right token by default, so a test can spoil one part at a
// time.
json invoke(const std::string& name, json args = json::object(), const std::string& token = "token-1") {
  return {{"kind", "invoke"}, {"token", token}, {"name", name}, {"args", std::move(args)}};
}

TEST(Bridge, TakenCallsResolveWithTheValueAsItIs) {
  Harness h;
  const Bridge bridge = h.bridge();
  h.send(bridge, invoke("fetch_imo_xml", {{"query", "a=1"}}));
  ASSERT_TRUE(h.taken);
  EXPECT_EQ(h.taken->command, "fetch_imo_xml");
  EXPECT_EQ(h.taken->args, (json{{"query", "a=1"}}));
  EXPECT_TRUE(h.replies.empty()) << "no answer before the command gives one";

  h.taken->responder(JsonValue{R"({"status":200,"content_type":null,"body":"x"})"});
  ASSERT_EQ(h.replies.size(), 1u);
  // Compares the raw text, not parsed JSON. Parsing and dumping the value again would sort its
  // keys to body, content_type, status, so this order shows that the command's text is inserted
  // unchanged.
  EXPECT_EQ(h.replies[0], R"({"ok":true,"value":{"status":200,"content_type":null,"body":"x"}})");

  // A second answer is never passed on.
  h.taken->responder(Error{"late"});
  EXPECT_EQ(h.replies.size(), 1u);
}

TEST(Bridge, RejectionsCarryTheMessageText) {
  Harness h;
  const Bridge bridge = h.bridge();
  h.send(bridge, invoke("fetch_imo_hazard"));
  h.taken->responder(Error{"Unsupported IMO hazard resource. \"quoted\" ✓"});
  // The reply is parsed before comparing, so the quotes and the non-ASCII mark must survive
  // escaping and come back as the same text.
  EXPECT_EQ(h.last(), (json{{"ok", false}, {"error", "Unsupported IMO hazard resource. \"quoted\" ✓"}}));
}

TEST(Bridge, CallsNotTakenRejectWithCommandNotFound) {
  Harness h;
  h.take = false;
  const Bridge bridge = h.bridge();
  // The name is echoed even when empty, which gives two spaces in "Command  not found".
  for (const char* name : {"fetch_imo_xmk", "", "Command"}) {
    h.send(bridge, invoke(name));
    EXPECT_EQ(h.last(), (json{{"ok", false}, {"error", std::string("Command ") + name + " not found"}}));
  }
  EXPECT_EQ(h.replies.size(), 3u);
}

TEST(Bridge, MissingArgumentsArriveAsAnEmptyObject) {
  Harness h;
  const Bridge bridge = h.bridge();
  // Leaves out the args key altogether. The handler must still see {} and not null, so commands
  // can look up keys without a special case.
  h.send(bridge, {{"kind", "invoke"}, {"token", "token-1"}, {"name", "fetch_imo_xml"}});
  ASSERT_TRUE(h.taken);
  EXPECT_EQ(h.taken->args, json::object());
}

TEST(Bridge, RefusesMessagesWithoutTheTokenOrFromAnotherOrigin) {
  const std::string refusal = "The command bridge answers only the application's own page";
  struct Case {
    json message;
    std::string page;
  };
  const Case cases[] = {
      {invoke("fetch_imo_xml", json::object(), "guess"), kPage},
      {{{"kind", "invoke"}, {"name", "fetch_imo_xml"}}, kPage},
      {{{"kind", "invoke"}, {"token", 1}, {"name", "fetch_imo_xml"}}, kPage},
      {invoke("fetch_imo_xml"), "https://elsewhere.invalid/"},
      {invoke("fetch_imo_xml"), "frerin://localhost.invalid/"},
      {invoke("fetch_imo_xml"), "frerin://localhost:8080/"},
      {invoke("fetch_imo_xml"), "frerin://localhost@elsewhere/"},
      {invoke("fetch_imo_xml"), ""},
      {{{"kind", "open"}, {"token", "guess"}, {"url", "https://a.invalid/"}}, kPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.dump() + " on " + c.page);
    // A fresh harness for each case, so nothing recorded by an earlier one can hide a failure.
    Harness h;
    const Bridge bridge = h.bridge();
    h.send(bridge, c.message, c.page);
    EXPECT_FALSE(h.taken);
    EXPECT_TRUE(h.opened.empty());
    ASSERT_EQ(h.replies.size(), 1u);
    EXPECT_EQ(h.last(), (json{{"ok", false}, {"error", refusal}}));
  }
}

TEST(Bridge, MalformedMessagesAreRejected) {
  // The objects carry the right token, so what fails is a missing name, a wrong type or an unknown
  // kind. An array or a bare string has no token at all and still gets the malformed answer, not
  // the refusal for a bad token.
  for (const std::string message : {"", "not json", "[]", "\"text\"", R"({"kind":"invoke","token":"token-1"})",
                                    R"({"kind":"invoke","token":"token-1","name":5})",
                                    R"({"kind":"other","token":"token-1"})",
                                    R"({"kind":7,"token":"token-1","name":"fetch_imo_xml"})"}) {
    SCOPED_TRACE(message);
    Harness h;
    const Bridge bridge = h.bridge();
    bridge.handle(message, kPage, [&](std::string reply) { h.replies.push_back(std::move(reply)); });
    ASSERT_EQ(h.replies.size(), 1u);
    EXPECT_EQ(h.last(), (json{{"ok", false}, {"error", "Malformed bridge message"}}));
  }
}

// Wraps inner in depth pairs of brackets: nested(2, "x") gives [[x]].
std::string nested(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// Deep nesting is refused before the text is parsed or copied: at 100 000 levels a copy of
// the arguments would recurse off the main thread's stack. A text past the size bound is
// refused unread: a 50 MB query took 13 s and 300 MB to parse.
TEST(Bridge, MessagesPastTheSizeOrNestingBoundAreRefused) {
  // Stops just before the value of "deep" with two objects open, so every use must add a value and
  // "}}". Those two objects count as levels: 62 brackets make 64, which is accepted, and 63 make
  // 65, which is not.
  const std::string head = R"({"kind":"invoke","token":"token-1","name":"fetch_imo_xml","args":{"query":"","deep":)";
  // The 4 stands for two quotes and two braces, making the message exactly size bytes. A size
  // below head.size() + 4 would wrap around, as the subtraction is unsigned.
  const auto sized = [&](std::size_t size) { return head + "\"" + std::string(size - head.size() - 4, 'a') + "\"}}"; };
  struct Case {
    std::string message;
    bool taken;
  };
  // The case with an escaped quote checks that the nesting count follows backslashes. If it took
  // that quote for the end of the string, the 5000 braces after it would count as levels. The size
  // bound itself is still accepted; one byte more is not.
  const std::vector<Case> cases = {
      {head + nested(100000) + "}}", false},
      {head + nested(63) + "}}", false},  // 65 levels with the message and its arguments
      {head + nested(62) + "}}", true},
      // Brackets inside strings are text, not nesting.
      {head + "\"" + std::string(5000, '[') + "\"}}", true},
      {head + "\"\\\"" + std::string(5000, '{') + "\"}}", true},
      {std::string(100000, '['), false},
      {sized(kMaxMessageBytes), true},
      {sized(kMaxMessageBytes + 1), false},
      {sized(50 * 1000 * 1000), false},
  };
  for (const Case& c : cases) {
    // Only the start of the message goes into the trace, as some cases run to megabytes.
    SCOPED_TRACE(c.message.substr(0, 120));
    Harness h;
    const Bridge bridge = h.bridge();
    bridge.handle(c.message, kPage, [&](std::string reply) { h.replies.push_back(std::move(reply)); });
    EXPECT_EQ(h.taken.has_value(), c.taken);
    // An accepted call has no reply here, because the harness keeps the invocation and never
    // answers it.
    if (!c.taken) {
      ASSERT_EQ(h.replies.size(), 1u);
      EXPECT_EQ(h.last(), (json{{"ok", false}, {"error", "Malformed bridge message"}}));
    }
  }
}

TEST(Bridge, OpensOnlyWebMailAndPhoneAddresses) {
  Harness h;
  const Bridge bridge = h.bridge();
  // The scheme is matched without regard to case, and the address is passed on as written,
  // capitals included.
  for (const char* url : {"https://a.invalid/x", "http://a.invalid/", "mailto:a@b.invalid", "tel:+3545551234",
                          "HTTPS://A.INVALID/"}) {
    h.send(bridge, {{"kind", "open"}, {"token", "token-1"}, {"url", url}});
    EXPECT_EQ(h.last(), (json{{"ok", true}, {"value", nullptr}}));
  }
  // Besides other schemes, this covers a scheme without a colon, a space inside the address, a
  // leading dash and empty text.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "frerin://localhost/", "ftp://a.invalid/",
                          "https", "https://a.invalid/ x", "-https://a.invalid/", ""}) {
    h.send(bridge, {{"kind", "open"}, {"token", "token-1"}, {"url", url}});
    EXPECT_EQ(h.last()["ok"], false) << url;
  }
  // Checked after both loops, so it also proves that no refused address reached the opener.
  EXPECT_EQ(h.opened, (std::vector<std::string>{"https://a.invalid/x", "http://a.invalid/", "mailto:a@b.invalid",
                                                "tel:+3545551234", "HTTPS://A.INVALID/"}));
}

TEST(Bridge, OriginAndAddresses) {
  EXPECT_EQ(app_origin(), std::string(contract::kScheme) + "://localhost");
  EXPECT_EQ(app_url("index.html"), app_origin() + "/index.html");
  EXPECT_EQ(app_url("/index.html"), app_origin() + "/index.html");
  EXPECT_TRUE(is_app_origin(app_origin()));
  EXPECT_TRUE(is_app_origin(app_origin() + "/assets/x.js?y#z"));
  // Text added straight after the origin changes the host name, so the origin must end there or be
  // followed by a path.
  EXPECT_FALSE(is_app_origin(app_origin() + "x/"));
}

TEST(Bridge, PageScriptUsesTheSharedNamesAndCarriesTheToken) {
  // The quote inside the token must arrive escaped; left raw it would end the script's string
  // literal early.
  const std::string script = page_script("abc\"def", true);
  for (std::string_view name : {contract::kBridgeObject, contract::kShellFlag, contract::kMessageHandler}) {
    EXPECT_NE(script.find("'" + std::string(name) + "'"), std::string::npos) << name;
  }
  // The outer parentheses belong to the raw string syntax; the inner ones are part of the text
  // searched for.
  EXPECT_NE(script.find(R"(("abc\"def", true, 1048576);)"), std::string::npos);
  EXPECT_NE(page_script("t", false).find(R"(("t", false, 1048576);)"), std::string::npos);
  EXPECT_NE(random_token(), random_token());
  EXPECT_EQ(random_token().size(), 64u);
}

}  // namespace
}  // namespace frerin::shell
