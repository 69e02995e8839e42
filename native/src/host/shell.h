// The desktop shell: one window per configuration entry, each with a web view over
// the embedded front end, a command bridge from the page to native code and a URL
// opener. The window layer itself sits behind `WebViewBackend`, so another web view
// can take the place of the GTK one.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace frerin::shell {

// What the page's promise gets: a JSON value (resolves) or an error, whose message it
// rejects with.
struct JsonValue {
  std::string json;
};
using Answer = Result<JsonValue>;
// Called once, from any thread.
using Responder = std::function<void(Answer)>;

// One page call. A handler that takes it moves the invocation out and answers through
// the responder; a handler that does not take it leaves it alone and returns false.
struct Invocation {
  std::string command;
  nlohmann::json args;
  Responder responder;
};
using CommandHandler = std::function<bool(Invocation&&)>;

struct ServedFile {
  std::string content_type;
  std::string body;
};
// Answers a request path of the application's origin (path only, still percent-encoded).
using AssetServer = std::function<Result<ServedFile>(std::string_view path)>;

// Hands an address to the system's default handler.
using UrlLauncher = std::function<void(const std::string& url)>;

struct PackageInfo {
  std::string product_name;
  std::string version;
  std::string description;
  std::string authors;
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string start_page;  // path of the embedded files, e.g. "index.html"
  int width = 800;         // inner size in logical pixels
  int height = 600;
  bool resizable = true;
  bool zoom_hotkeys = false;
};

// A PNG of the window icon, one per size.
struct IconImage {
  std::string png;
};

struct Context {
  PackageInfo package;
  std::string identifier;  // names the web view's data folder
  std::vector<WindowConfig> windows;
  std::vector<IconImage> icons;
  AssetServer assets;
  // Run after the shell's own script at document start; set by the test builds only.
  std::string test_page_script;
};

class Bridge;

// The window layer.
class WebViewBackend {
 public:
  virtual ~WebViewBackend() = default;
  // Creates every configured window with its web view; called as the event loop starts.
  virtual std::optional<Error> open_windows(const Context& context, Bridge& bridge, bool open_links_on_click) = 0;
  // Runs until the last window has closed.
  virtual void run_loop() = 0;
  // Hands an address to the system's default handler (the URL opener's last step).
  virtual void launch_default(const std::string& url) = 0;
};

// GTK 3 + WebKitGTK.
std::unique_ptr<WebViewBackend> make_default_backend();

class App {
 public:
  App(Context context, std::unique_ptr<WebViewBackend> backend, std::unique_ptr<Bridge> bridge, bool open_links);
  App(App&&) noexcept;
  ~App();

  // Runs the event loop on this thread and ends the process: 0 when the window closes,
  // 101 after "Failed to setup app: " when a window or web view cannot be created.
  [[noreturn]] void run();

 private:
  Context context_;
  std::unique_ptr<WebViewBackend> backend_;
  std::unique_ptr<Bridge> bridge_;
  bool open_links_;
};

using BackendFactory = std::function<std::unique_ptr<WebViewBackend>()>;

class Builder {
 public:
  // The window layer is made when the application is built; GTK + WebKitGTK by default.
  explicit Builder(BackendFactory make_backend = make_default_backend);
  // Links with target "_blank" (or clicked with Ctrl or Shift) open in the system's handler.
  Builder& url_opener(bool open_links_on_click);
  Builder& command_handler(CommandHandler handler);
  // Replaces the backend's default handler for opened addresses.
  Builder& launcher(UrlLauncher launcher);
  Result<App> build(Context context);

 private:
  BackendFactory make_backend_;
  CommandHandler handler_;
  UrlLauncher launcher_;
  bool url_opener_ = false;
  bool open_links_ = false;
};

}  // namespace frerin::shell
