#include "app.h"

#include <utility>

namespace frerin::host {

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
    if (auto* response = std::get_if<relay::CommandResponse>(&result)) {
      respond(shell::JsonValue{relay::to_json(*response)});
    } else {
      respond(shell::Rejection{std::get<relay::Failure>(result).message});
    }
  };
  relay::spawn(*command, std::move(invocation.args), std::move(responder));
  return true;
}

}  // namespace frerin::host
