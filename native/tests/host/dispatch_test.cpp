// dispatch_command: which names it takes and what it does with a call it takes.
#include "app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace frerin::host {
namespace {

// Both the exact-match test and the one-byte test loop over this table, so a command without a row
// here is checked by neither.
const std::pair<const char*, relay::Command> kCommands[] = {
    {"fetch_imo_xml", relay::Command::ImoXml},
    {"fetch_imo_hazard", relay::Command::ImoHazard},
    {"fetch_aurora_json", relay::Command::AuroraJson},
    {"fetch_vegagerdin_json", relay::Command::VegagerdinJson},
    {"fetch_imo_weather", relay::Command::ImoWeather},
};

// Not taken, with the responder left alone and the handler answering false.
void expect_not_taken(const std::string& name) {
  SCOPED_TRACE("name \"" + name + "\"");
  EXPECT_FALSE(match_command(name).has_value());
  bool answered = false;
  // Supplies both arguments, so the name is the only possible ground for not taking the call.
  shell::Invocation invocation{name, {{"resource", "kp"}, {"query", ""}}, [&](shell::Answer) { answered = true; }};
  EXPECT_FALSE(dispatch_command(std::move(invocation)));
  EXPECT_FALSE(answered);
  // Reading the invocation after std::move is intended: the move is only a cast, and a handler
  // that declines must not have emptied it. The bridge still needs the responder to reject the
  // call.
  EXPECT_TRUE(static_cast<bool>(invocation.responder)) << "the invocation stays with the bridge";
}

TEST(DispatchCommand, TakesExactlyTheFiveCommandNames) {
  for (const auto& [name, command] : kCommands) {
    // Stops the test on an empty result, since the next line dereferences it.
    ASSERT_TRUE(match_command(name).has_value()) << name;
    EXPECT_EQ(*match_command(name), command) << name;
  }
}

TEST(DispatchCommand, NamesOneByteOffAreNotTaken) {
  for (const auto& [name, command] : kCommands) {
    const std::string original = name;
    for (std::size_t i = 0; i < original.size(); ++i) {
      std::string changed = original;
      // Flipping this bit turns f into F, while an underscore becomes the control byte 0x7F.
      changed[i] = static_cast<char>(changed[i] ^ 0x20);  // letters change case
      expect_not_taken(changed);
      // Starts again from the original byte, because changed[i] already holds the flipped one.
      // Here f becomes g, and the name still differs in one place only.
      changed[i] = static_cast<char>(original[i] + 1);
      expect_not_taken(changed);
    }
  }
}

TEST(DispatchCommand, NamesOfOtherLengthsAreNotTaken) {
  for (const char* name : {"", "f", "fetch", "fetch_imo_xm", "fetch_imo_xml_", " fetch_imo_xml", "fetch_imo_hazar",
                           "fetch_imo_hazards", "fetch_aurora_jso", "fetch_imo_weathers", "fetch_vegagerdin_jso",
                           "fetch_vegagerdin_json\n"}) {
    expect_not_taken(name);
  }
  // The explicit length keeps the trailing zero byte in the name. Built from the pointer alone,
  // the string would stop after 13 characters and be a valid command.
  expect_not_taken(std::string("fetch_imo_xml\0", 14));
  expect_not_taken(std::string(1000, 'x'));
}

// A taken call answers through the responder from the relay's own thread.
shell::Answer dispatch_and_wait(const std::string& name, nlohmann::json args) {
  // The responder holds its own share of the promise, which keeps it alive for as long as the
  // responder exists, on whichever thread that is. The promise accepts one answer; a second
  // set_value would throw.
  auto promise = std::make_shared<std::promise<shell::Answer>>();
  auto answer = promise->get_future();
  shell::Invocation invocation{name, std::move(args), [promise](shell::Answer a) { promise->set_value(std::move(a)); }};
  // EXPECT is used because the fatal ASSERT forms work only in functions returning void.
  EXPECT_TRUE(dispatch_command(std::move(invocation)));
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  return answer.get();
}

// Takes the expected text from the argument reader itself, so the tests check that dispatch passes
// its message on unchanged, whatever the wording. The arguments must lack text under key, or the
// expectation here fails.
std::string bridge_message(const nlohmann::json& args, const char* key, const char* command) {
  auto result = relay::read_text_argument(args, key, command);
  EXPECT_FALSE(result.ok());
  return result.ok() ? "" : result.error().message;
}

TEST(DispatchCommand, MissingOrNonTextArgumentsRejectWithTheBridgeMessage) {
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* key;
  };
  // The key is the one whose reading must fail first. An empty object for fetch_aurora_json lacks
  // both arguments, yet the message has to name resource; with a usable resource, the failure
  // moves on to query.
  const Case cases[] = {
      {"fetch_imo_xml", nlohmann::json::object(), "query"},
      {"fetch_imo_xml", {{"query", nullptr}}, "query"},
      {"fetch_imo_xml", {{"query", 12}}, "query"},
      {"fetch_imo_hazard", {{"query", ""}}, "resource"},
      {"fetch_imo_hazard", {{"resource", {"earthquakes"}}, {"query", ""}}, "resource"},
      // resource is read before query
      {"fetch_aurora_json", nlohmann::json::object(), "resource"},
      {"fetch_vegagerdin_json", {{"resource", "road-status"}}, "query"},
      {"fetch_imo_weather", {{"resource", "hour"}, {"query", false}}, "query"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const auto answer = dispatch_and_wait(c.command, c.args);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message, bridge_message(c.args, c.key, c.command));
  }
}

TEST(DispatchCommand, CommandFailuresArriveAsRejections) {
  // The query is text, so it passes the argument reading and is turned down later by the command's
  // own check. The call still counts as taken, and the failure comes through the responder.
  const auto answer = dispatch_and_wait("fetch_imo_xml", {{"query", "a#b"}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, "Invalid IMO query.");
}

}  // namespace
}  // namespace frerin::host
