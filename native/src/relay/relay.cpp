/*
 * Turns a command and its JSON arguments into one HTTP request, and the outcome into a response or
 * an error text. The tables pair each command with its routes, time-out and messages; prepare
 * checks the arguments against them and builds the request before anything is sent. run fetches
 * and returns the result, while spawn hands it to a responder later; both go through prepare and
 * outcome_to_result, so their checks and wording agree. Failures travel as Error values, and
 * standard exceptions are turned into them at these two entry points.
 */
#include "relay.h"

#include <array>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "detail.h"

namespace frerin::relay {
namespace {

struct Route {
    std::string_view resource;
    // A pointer to member, so the table can be constexpr while the base address is read from
    // whichever Settings the call brings.
    std::string Settings::*base;
    std::string_view path;
    std::string_view extra_header;  // empty: none
};

// The views and the span own nothing: they must point at literals and the constexpr arrays here,
// which last as long as the program.
struct CommandInfo {
    std::string_view name;
    std::string_view label;
    // When false, the "resource" argument is not looked at and the resource stays empty.
    bool reads_resource;
    std::string_view accept;
    long timeout_seconds;
    std::string_view unsupported_resource;
    // Both failure texts end in ": " because the cause is appended straight after them.
    std::string_view client_failed;
    std::string_view send_failed;
    std::span<const Route> routes;
};

// The empty resource name is what matches when reads_resource is false; with another name here the
// command would find no route.
constexpr std::array kImoXmlRoutes{
    Route{"", &Settings::imo_xml, "/", ""},
};
constexpr std::array kImoHazardRoutes{
    Route{"earthquakes", &Settings::imo_api, "/quakes/events", "x-vi-api-version: 2026-07-01"},
    Route{"volcano", &Settings::imo_api, "/epos/volcano/general-information/volcanoes-status", ""},
};
constexpr std::array kAuroraRoutes{
    Route{"kp", &Settings::noaa_swpc, "/products/noaa-planetary-k-index.json", ""},
    Route{"kp-forecast", &Settings::noaa_swpc, "/products/noaa-planetary-k-index-forecast.json", ""},
    Route{"weather", &Settings::open_meteo, "/v1/forecast", ""},
};
constexpr std::array kVegagerdinRoutes{
    Route{"road-status", &Settings::road_maps, "/arcgis/rest/services/data/faerd/FeatureServer/15/query", ""},
    Route{"road-geometry", &Settings::road_maps, "/arcgis/rest/services/data/vegakerfi/MapServer/6/query", ""},
    Route{"station-catalog", &Settings::road_maps, "/arcgis/rest/services/data/elit_maelistodvar/MapServer/15/query",
          ""},
    Route{"weather-live", &Settings::road_traffic, "/graphql", "x-apollo-operation-name: WeatherStations"},
};
constexpr std::array kImoWeatherRoutes{
    Route{"10min", &Settings::imo_api, "/weather/observations/aws/10min", ""},
    Route{"hour", &Settings::imo_api, "/weather/observations/aws/hour", ""},
};

// The entries are function-local statics, so a returned reference stays valid after the call.
// spawn relies on this when its callback keeps one.
const CommandInfo& info_of(Command command) {
    static const CommandInfo imo_xml{"fetch_imo_xml",
                                     "IMO",
                                     false,
                                     "application/xml,text/xml",
                                     8,
                                     "",
                                     "Could not initialize IMO HTTP client: ",
                                     "IMO request failed: ",
                                     kImoXmlRoutes};
    static const CommandInfo imo_hazard{"fetch_imo_hazard",
                                        "IMO hazard",
                                        true,
                                        "application/geo+json, application/json",
                                        20,
                                        "Unsupported IMO hazard resource.",
                                        "Could not initialize IMO hazard HTTP client: ",
                                        "IMO hazard request failed: ",
                                        kImoHazardRoutes};
    static const CommandInfo aurora{"fetch_aurora_json",
                                    "aurora",
                                    true,
                                    "application/json",
                                    12,
                                    "Unsupported aurora resource.",
                                    "Could not initialize aurora HTTP client: ",
                                    "Aurora request failed: ",
                                    kAuroraRoutes};
    static const CommandInfo vegagerdin{"fetch_vegagerdin_json",
                                        "Vegagerdin",
                                        true,
                                        "application/json",
                                        12,
                                        "Unsupported Vegagerdin resource.",
                                        "Could not initialize Vegagerdin HTTP client: ",
                                        "Vegagerdin request failed: ",
                                        kVegagerdinRoutes};
    static const CommandInfo imo_weather{"fetch_imo_weather",
                                         "IMO weather",
                                         true,
                                         "application/json",
                                         20,
                                         "Unsupported IMO weather resource.",
                                         "Could not initialize IMO weather HTTP client: ",
                                         "IMO weather request failed: ",
                                         kImoWeatherRoutes};
    switch (command) {
        case Command::ImoXml:
            return imo_xml;
        case Command::ImoHazard:
            return imo_hazard;
        case Command::AuroraJson:
            return aurora;
        case Command::VegagerdinJson:
            return vegagerdin;
        case Command::ImoWeather:
            return imo_weather;
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler that
    // checks enum switches can point out a newly added command.
    std::terminate();
}

std::string json_string(std::string_view text) {
    // Replacement keeps a message with stray bytes from throwing.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A call whose checks have passed: everything the HTTP part needs.
struct Prepared {
    const CommandInfo* info;
    detail::Request request;
};

// Checks run in a fixed order and the first failure decides the message: resource text, query
// text, query rules, known resource, then the aurora rule. The result holds its own copies of the
// strings, so args may be destroyed afterwards.
Result<Prepared> prepare(Command command, const nlohmann::json& args, const Settings& settings,
                         std::chrono::steady_clock::time_point queued) {
    const CommandInfo& info = info_of(command);

    std::string resource;
    if (info.reads_resource) {
        auto value = read_text_argument(args, "resource", info.name);
        if (!value.ok()) return std::move(value).error();
        resource = std::move(value).value();
    }
    // The query must be present even when there is nothing to ask: "" passes, a missing key is an
    // error.
    auto query_value = read_text_argument(args, "query", info.name);
    if (!query_value.ok()) return std::move(query_value).error();
    // Refers into query_value, which therefore has to stay unmoved until the address is built.
    const std::string& query = query_value.value();

    if (auto invalid = validate_query(query, info.label)) return std::move(*invalid);

    // Names are compared exactly, case included, so "KP" does not find "kp". The caller chooses
    // only among listed paths and never supplies one.
    const Route* route = nullptr;
    for (const Route& candidate : info.routes) {
        if (candidate.resource == resource) {
            route = &candidate;
            break;
        }
    }
    if (route == nullptr) return Error{std::string(info.unsupported_resource)};

    // Of the aurora routes only "weather" takes parameters: "kp" with "a=1" is refused here, "kp"
    // with "" goes on.
    if (command == Command::AuroraJson && route->resource != "weather" && !query.empty()) {
        return Error{"Aurora resource does not accept query parameters."};
    }

    Prepared prepared{&info, {}};
    // The service is the address without the query, so two calls that differ only in their query
    // carry the same service value.
    prepared.request.service = settings.*(route->base) + std::string(route->path);
    prepared.request.queued = queued;
    prepared.request.url = settings.*(route->base) + std::string(route->path);
    // Added as it came, without encoding; an empty query leaves no bare "?" behind. For "weather",
    // "a=1" gives the base followed by "/v1/forecast?a=1".
    if (!query.empty()) prepared.request.url += "?" + query;
    prepared.request.accept = std::string(info.accept);
    if (!route->extra_header.empty()) prepared.request.extra_header = std::string(route->extra_header);
    // An override replaces the time-out of whichever command runs. Without one the table's seconds
    // become milliseconds, so 8 gives 8000.
    prepared.request.timeout_ms = settings.timeout_override_ms.value_or(info.timeout_seconds * 1000);
    prepared.request.body_limit = settings.body_limit_bytes;
    return prepared;
}

// A reply of any HTTP status counts as an answer: a 404 comes back as a CommandResponse with
// status 404. Only a fetch that gave no reply, or a body that could not be read, becomes an Error.
CommandResult outcome_to_result(const CommandInfo& info, const detail::FetchOutcome& outcome) {
    if (outcome.ok()) return read_response(outcome.value(), info.label);
    const detail::FetchError& error = outcome.error();
    const std::string_view words = error.stage == detail::FetchStage::Client ? info.client_failed : info.send_failed;
    return Error{std::string(words) + error.message};
}

}  // namespace

// Built by hand, so the keys keep this order. Status 200 with no content type and body "a" gives
// {"status":200,"content_type":null,"body":"a"}.
std::string to_json(const CommandResponse& response) {
    std::string out = "{\"status\":";
    out += std::to_string(response.status);
    out += ",\"content_type\":";
    out += response.content_type ? json_string(*response.content_type) : std::string("null");
    out += ",\"body\":";
    out += json_string(response.body);
    out += '}';
    return out;
}

std::string message_json(std::string_view message) { return json_string(message); }

// The base addresses are fixed at build time by macros; the fields not set here keep what Settings
// itself gives them.
Settings default_settings() {
    Settings settings;
    settings.imo_xml = FRERIN_IMO_XML_BASE;
    settings.imo_api = FRERIN_IMO_API_BASE;
    settings.noaa_swpc = FRERIN_NOAA_SWPC_BASE;
    settings.open_meteo = FRERIN_OPEN_METEO_BASE;
    settings.road_maps = FRERIN_ROAD_MAPS_BASE;
    settings.road_traffic = FRERIN_ROAD_TRAFFIC_BASE;
    return settings;
}

std::string_view command_name(Command command) { return info_of(command).name; }

// Arguments that are not an object, such as null or an array, get the same message as an object
// without the key.
Result<std::string> read_text_argument(const nlohmann::json& args, std::string_view key, std::string_view command) {
    const auto found = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || found == args.end()) {
        return Error{"Command " + std::string(command) + " is missing the text argument \"" + std::string(key) +
                       "\""};
    }
    // No conversion is tried: a number or null under the key is an error, not its text form.
    if (!found->is_string()) {
        return Error{"Command " + std::string(command) + " needs \"" + std::string(key) + "\" as text"};
    }
    return found->get<std::string>();
}

// An empty result means the query is acceptable. The limit counts bytes, so 2048 pass and 2049 do
// not, and a non-ASCII letter uses up more than one. A "#" would begin a fragment and cut the
// query short, and CR and LF are line ends in HTTP.
std::optional<Error> validate_query(std::string_view query, std::string_view label) {
    const bool invalid = query.size() > 2048 || query.find('#') != std::string_view::npos ||
                         query.find('\r') != std::string_view::npos || query.find('\n') != std::string_view::npos;
    if (invalid) return Error{"Invalid " + std::string(label) + " query."};
    return std::nullopt;
}

// A read error wins over the status, so a body that broke off is not passed on as a response.
// Decoding uses the raw content type, while the reported one is dropped if it holds bytes outside
// plain text.
CommandResult read_response(const HttpReply& reply, std::string_view label) {
    if (reply.read_error) return Error{"Could not read " + std::string(label) + " response: " + *reply.read_error};
    return CommandResponse{reply.status, detail::content_type_text(reply.content_type),
                           detail::decode_body(reply.body, reply.content_type)};
}

// Fetches within the call and returns the result, with the queue time taken at entry.
CommandResult run(Command command, const nlohmann::json& args, const Settings& settings) {
    const CommandInfo& info = info_of(command);
    try {
        auto prepared = prepare(command, args, settings, std::chrono::steady_clock::now());
        if (!prepared.ok()) return std::move(prepared).error();
        const Prepared& call = prepared.value();
        return outcome_to_result(info, detail::fetch(call.request, settings, detail::ProxyEnvironment::from_process()));
    } catch (const std::exception& error) {
        // Only running out of memory throws in there; errors stay values at the interface.
        return Error{std::string(info.client_failed) + error.what()};
    }
}

void spawn(Command command, nlohmann::json args, Responder responder, const Settings& settings) {
    // The time-out counts from here. Only what the request needs is kept: the argument
    // object (whatever else the page put in it) goes when this function returns.
    const auto queued = std::chrono::steady_clock::now();
    const CommandInfo& info = info_of(command);
    // The answer function is copied into callbacks; sharing the responder makes those copies call
    // the same object.
    auto shared_responder = std::make_shared<Responder>(std::move(responder));
    const auto answer = [shared_responder](CommandResult result) {
        try {
            (*shared_responder)(std::move(result));
        } catch (...) {
            // The one answer has been handed over; a throwing responder must not end the process.
        }
    };
    std::optional<Error> not_started;
    try {
        auto prepared = prepare(command, args, settings, queued);
        // prepare has copied what the request needs, so the JSON is released before the transfer
        // begins.
        args = nlohmann::json();
        if (!prepared.ok()) {
            // Answered from the relay's own thread all the same, never from inside this call.
            not_started = detail::answer_later([answer, failure = std::move(prepared).error()] { answer(failure); });
        } else {
            // The callback may run after spawn has returned: it holds the answer function by
            // value, and the info it refers to is static.
            not_started = detail::fetch_async(
                std::move(prepared).value().request, settings, detail::ProxyEnvironment::from_process(),
                [&info, answer](detail::FetchOutcome outcome) { answer(outcome_to_result(info, outcome)); });
        }
    } catch (const std::exception& error) {
        not_started = Error{error.what()};
    }
    // Reached when the work could not be handed over or an exception came first. Here the
    // responder runs inside spawn, on the caller's thread, so it must cope with being called
    // before spawn returns.
    if (not_started) answer(Error{std::string(info.client_failed) + not_started->message});
}

}  // namespace frerin::relay
