#include "bridge.h"

#include "ascii.h"
#include "shell_contract.h"

#include <atomic>
#include <memory>
#include <random>
#include <utility>

namespace frerin::shell {
namespace {

constexpr std::string_view kHost = "localhost";

// The deepest message the bridge reads. The page's messages nest a few levels at most; a
// deeper one is refused before any work that could recurse once per level on the main thread.
constexpr std::size_t kMaxNesting = 64;

// Whether the text nests arrays and objects deeper than kMaxNesting, counted without parsing
// (brackets inside strings do not count). Only an upper bound for text that is not JSON.
bool nests_too_deep(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::string app_origin() { return std::string(contract::kScheme) + "://" + std::string(kHost); }

std::string app_url(std::string_view start_page) {
  while (!start_page.empty() && start_page.front() == '/') start_page.remove_prefix(1);
  return app_origin() + "/" + std::string(start_page);
}

bool is_app_origin(std::string_view uri) {
  const std::string origin = app_origin();
  if (uri == origin) return true;
  return uri.size() > origin.size() && uri.substr(0, origin.size()) == origin &&
         (uri[origin.size()] == '/' || uri[origin.size()] == '?' || uri[origin.size()] == '#');
}

bool is_openable_url(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const auto scheme = url.substr(0, colon);
  if (!ascii_is_alpha(scheme.front())) return false;
  for (char c : scheme) {
    if (!ascii_is_alnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  for (unsigned char c : url) {
    if (c < 0x21 || c == 0x7f) return false;  // no spaces or control characters in an address
  }
  const std::string name = ascii_lower(scheme);
  return name == "http" || name == "https" || name == "mailto" || name == "tel";
}

std::string random_token() {
  std::random_device device;
  std::string token;
  constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    const unsigned value = device();
    for (int shift = 0; shift < 32; shift += 4) token += kDigits[(value >> shift) & 0xf];
  }
  return token;
}

std::string page_script(std::string_view token, bool open_links_on_click) {
  std::string script(contract::kPageScript);
  script += "(" + nlohmann::json(std::string(token)).dump() + ", " + (open_links_on_click ? "true" : "false") + ", " +
            std::to_string(kMaxMessageBytes) + ");\n";
  return script;
}

std::string resolved_reply(std::string_view value_json) {
  return "{\"ok\":true,\"value\":" + std::string(value_json) + "}";
}

std::string rejected_reply(std::string_view message) {
  return "{\"ok\":false,\"error\":" +
         nlohmann::json(std::string(message)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

Bridge::Bridge(CommandHandler handler, UrlLauncher launcher, std::string token)
    : handler_(std::move(handler)), launcher_(std::move(launcher)), token_(std::move(token)) {}

void Bridge::handle(std::string_view message, std::string_view page_uri, Reply reply) const {
  if (message.size() > kMaxMessageBytes || nests_too_deep(message)) {
    return reply(rejected_reply("Malformed bridge message"));
  }
  nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return reply(rejected_reply("Malformed bridge message"));

  // Only the script injected into the application's own top frame knows the token.
  const auto token = parsed.find("token");
  if (token == parsed.end() || !token->is_string() || token->get<std::string>() != token_ ||
      !is_app_origin(page_uri)) {
    return reply(rejected_reply("The command bridge answers only the application's own page"));
  }

  // Read by hand: json::value throws when the member is there but not text.
  const auto kind_member = parsed.find("kind");
  const std::string kind = kind_member != parsed.end() && kind_member->is_string() ? kind_member->get<std::string>() : std::string();
  if (kind == "open") {
    const auto url = parsed.find("url");
    if (url == parsed.end() || !url->is_string() || !is_openable_url(url->get<std::string>())) {
      return reply(rejected_reply("Only http, https, mailto and tel addresses can be opened"));
    }
    if (launcher_) launcher_(url->get<std::string>());
    return reply(resolved_reply("null"));
  }
  if (kind != "invoke") return reply(rejected_reply("Malformed bridge message"));

  const auto name = parsed.find("name");
  if (name == parsed.end() || !name->is_string()) return reply(rejected_reply("Malformed bridge message"));
  const std::string command = name->get<std::string>();
  const auto args = parsed.find("args");
  // Moved, never copied: the arguments are the page's and can be large.
  nlohmann::json arguments = args == parsed.end() ? nlohmann::json::object() : std::move(*args);

  // The page hears exactly one answer, whoever gives it.
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Invocation invocation{command, std::move(arguments),
                        [shared_reply, answered](Answer answer) {
                          if (answered->exchange(true)) return;
                          if (answer.ok()) {
                            (*shared_reply)(resolved_reply(answer.value().json));
                          } else {
                            (*shared_reply)(rejected_reply(answer.error().message));
                          }
                        }};
  if (!handler_ || !handler_(std::move(invocation))) {
    if (!answered->exchange(true)) (*shared_reply)(rejected_reply("Command " + command + " not found"));
  }
}

}  // namespace frerin::shell
