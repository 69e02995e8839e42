// The native end of the command bridge, free of any web view: it reads the page's
// messages, hands calls to the command handler and writes the replies the page
// script unpacks.
#pragma once

#include "shell.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace frerin::shell {

// "frerin://localhost": the origin the embedded files are served on.
std::string app_origin();
// The start address of a window, e.g. "frerin://localhost/index.html".
std::string app_url(std::string_view start_page);
// True for an address of the application's own origin (no other host, port or user).
bool is_app_origin(std::string_view uri);
// True for http, https, mailto and tel addresses: what the URL opener may hand on.
bool is_openable_url(std::string_view url);

// The longest message the bridge reads (1 MiB). The page's largest real message is a
// query of a few kilobytes; a longer text is refused before any parsing, and the page
// script refuses it before posting.
inline constexpr std::size_t kMaxMessageBytes = 1024 * 1024;

// A fresh random text that the page script sends with every message.
std::string random_token();

// The document-start script for the top frame.
std::string page_script(std::string_view token, bool open_links_on_click);

// Reply texts as the page script reads them.
std::string resolved_reply(std::string_view value_json);
std::string rejected_reply(std::string_view message);

class Bridge {
 public:
  using Reply = std::function<void(std::string reply)>;  // called once, from any thread

  Bridge(CommandHandler handler, UrlLauncher launcher, std::string token);

  const std::string& token() const { return token_; }

  // `message` is the text the page posted; `page_uri` the address of the main frame now.
  void handle(std::string_view message, std::string_view page_uri, Reply reply) const;

 private:
  CommandHandler handler_;
  UrlLauncher launcher_;
  std::string token_;
};

}  // namespace frerin::shell
