/*
 * Collects an application's settings, checks them and runs the result. The Builder's setters only
 * store values; build combines them with a Context into an App that owns the window layer and the
 * bridge. App::run opens the windows, gives its thread to the event loop and ends the process
 * itself.
 */
#include "shell.h"

#include "bridge.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace frerin::shell {

App::App(Context context, std::unique_ptr<WebViewBackend> backend, std::unique_ptr<Bridge> bridge, bool open_links)
    : context_(std::move(context)), backend_(std::move(backend)), bridge_(std::move(bridge)), open_links_(open_links) {}
// Defaulted here because bridge.h makes Bridge a complete type, which unique_ptr needs to delete
// it; the header only declares it.
App::App(App&&) noexcept = default;
App::~App() = default;

void App::run() {
  if (auto error = backend_->open_windows(context_, *bridge_, open_links_)) {
    std::cerr << "Failed to setup app: " << error->message << std::endl;
    std::exit(101);
  }
  backend_->run_loop();
  // Relay calls still running are abandoned with the process, so no destructor may run
  // under them.
  std::cout.flush();
  std::cerr.flush();
  // _Exit flushes no stream and runs no exit handler, so buffered output has to be written out
  // first.
  std::fflush(nullptr);
  std::_Exit(0);
}

Builder::Builder(BackendFactory make_backend) : make_backend_(std::move(make_backend)) {}

Builder& Builder::url_opener(bool open_links_on_click) {
  url_opener_ = true;
  open_links_ = open_links_on_click;
  return *this;
}

Builder& Builder::command_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::launcher(UrlLauncher launcher) {
  launcher_ = std::move(launcher);
  return *this;
}

Result<App> Builder::build(Context context) {
  if (context.windows.empty()) return Error{"no window is configured"};
  if (!context.assets) return Error{"no front-end files are configured"};
  for (const auto& window : context.windows) {
    if (window.width <= 0 || window.height <= 0) return Error{"window \"" + window.label + "\" has no size"};
  }
  std::unique_ptr<WebViewBackend> backend = make_backend_ ? make_backend_() : nullptr;
  if (!backend) return Error{"no web view is available"};
  // Without the URL opener nothing may be handed to the system's handler.
  UrlLauncher launcher;
  if (url_opener_) {
    // The raw pointer stays valid when the App is moved, since only the owning unique_ptr moves,
    // and App destroys its bridge before its backend.
    launcher = launcher_ ? launcher_ : [window_layer = backend.get()](const std::string& url) { window_layer->launch_default(url); };
  }
  auto bridge = std::make_unique<Bridge>(handler_, std::move(launcher), random_token());
  return App(std::move(context), std::move(backend), std::move(bridge), url_opener_ && open_links_);
}

}  // namespace frerin::shell
