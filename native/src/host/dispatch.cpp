#include "app.h"

#include <utility>

#ifdef FRERIN_HOST_TEST_BUILD
#include "test_options.h"
#endif
#ifdef FRERIN_HOST_AUTOMATION
#include <cstdlib>
#include <string>
#endif

namespace frerin::host {
namespace {

#ifdef FRERIN_HOST_AUTOMATION
// "--relay-timeout-ms=N" on the command line of a build the desktop tests drive: every
// relay command then ends at N ms, so a test of a hung service need not wait for the real
// time-out.
std::optional<long> timeout_from_command_line() {
  const auto digits = test_options::command_line_value("--relay-timeout-ms=");
  if (!digits || digits->empty()) return std::nullopt;
  char* rest = nullptr;
  const long value = std::strtol(digits->c_str(), &rest, 10);
  if (*rest == '\0' && value > 0) return value;
  return std::nullopt;
}
#endif

const relay::Settings& relay_settings() {
  static const relay::Settings settings = [] {
    relay::Settings value = relay::default_settings();
#ifdef FRERIN_HOST_TEST_BUILD
    // A test build's services are where the test started its own (see test_options.h).
    if (const auto& origin = test_options::service_origin().origin) {
      for (std::string* base : {&value.imo_xml, &value.imo_api, &value.noaa_swpc, &value.open_meteo, &value.road_maps,
                                &value.road_traffic}) {
        *base = *origin;
      }
    }
#endif
#ifdef FRERIN_HOST_AUTOMATION
    value.timeout_override_ms = timeout_from_command_line();
#endif
    return value;
  }();
  return settings;
}

}  // namespace

std::optional<relay::Command> match_command(std::string_view name) {
  switch (name.size()) {
    case 13:
      if (name == "fetch_imo_xml") return relay::Command::ImoXml;
      break;
    case 16:
      if (name == "fetch_imo_hazard") return relay::Command::ImoHazard;
      break;
    case 17:
      if (name == "fetch_imo_weather") return relay::Command::ImoWeather;
      if (name == "fetch_aurora_json") return relay::Command::AuroraJson;
      break;
    case 21:
      if (name == "fetch_vegagerdin_json") return relay::Command::VegagerdinJson;
      break;
    default:
      break;
  }
  return std::nullopt;
}

bool dispatch_command(shell::Invocation&& invocation) {
  const auto command = match_command(invocation.command);
  if (!command) return false;
  // The relay answers once from its own thread; the shell's responder may be called there.
  relay::Responder responder = [respond = std::move(invocation.responder)](relay::CommandResult result) {
    if (result.ok()) {
      respond(shell::JsonValue{relay::to_json(result.value())});
    } else {
      respond(std::move(result).error());
    }
  };
  relay::spawn(*command, std::move(invocation.args), std::move(responder), relay_settings());
  return true;
}

}  // namespace frerin::host
