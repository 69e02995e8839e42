// The five relay commands: each sends one GET to a fixed endpoint and hands the
// reply back unjudged (status, content type, body), or one message text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace frerin::relay {

// The largest reply body a command reads (32 MiB). A longer one fails the call with
// the read message: the answer's JSON text can be six times the body, and the web
// view aborts on a text of 2 GiB or more.
inline constexpr std::size_t kBodyLimitBytes = 32u * 1024u * 1024u;

struct CommandResponse {
    std::uint16_t status = 0;
    std::optional<std::string> content_type;  // nullopt travels as null
    std::string body;                         // valid UTF-8
};

// Compact JSON object, keys status, content_type, body in that order.
std::string to_json(const CommandResponse&);
// One JSON string holding the message.
std::string message_json(std::string_view message);

// The response, or the one message text the page's promise rejects with.
using CommandResult = Result<CommandResponse>;
// Called exactly once per call, possibly from a thread of its own.
using Responder = std::function<void(CommandResult)>;

struct Settings {
    // Base addresses: origins without a trailing "/".
    std::string imo_xml;
    std::string imo_api;
    std::string noaa_swpc;
    std::string open_meteo;
    std::string road_maps;
    std::string road_traffic;
    // Trusted roots as PEM; nullopt means the bundle built into the program.
    std::optional<std::string> ca_pem;
    // Replaces every command's own time-out; for tests only.
    std::optional<long> timeout_override_ms;
    // The body limit; kBodyLimitBytes but in tests.
    std::size_t body_limit_bytes = kBodyLimitBytes;
};

// The base addresses fixed at build time.
Settings default_settings();

enum class Command { ImoXml, ImoHazard, AuroraJson, VegagerdinJson, ImoWeather };

// "fetch_imo_xml", "fetch_imo_hazard", ...
std::string_view command_name(Command);

// Reads one argument as text, or gives the bridge's rejection of the call
// (key missing, or its value not text), naming the key and the command.
Result<std::string> read_text_argument(const nlohmann::json& args, std::string_view key, std::string_view command);

// The query check shared by all commands; nullopt when the query is valid.
std::optional<Error> validate_query(std::string_view query, std::string_view label);

// A received reply, as the HTTP layer hands it over once the final status
// and headers have arrived.
struct HttpReply {
    std::uint16_t status = 0;
    std::optional<std::string> content_type;  // raw bytes of the first value
    std::string body;                         // raw bytes as received
    std::optional<std::string> read_error;    // set when the body failed
};

// Turns a received reply into the command's answer, or the read failure.
CommandResult read_response(const HttpReply&, std::string_view label);

// Runs one command to its end on the calling thread.
CommandResult run(Command, const nlohmann::json& args, const Settings& = default_settings());

// Starts the command on its own and returns at once; the responder is
// called exactly once, from whichever thread finishes the call.
void spawn(Command, nlohmann::json args, Responder, const Settings& = default_settings());

}  // namespace frerin::relay
