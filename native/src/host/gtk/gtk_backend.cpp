// The window layer on GTK 3 and WebKitGTK: the window, its web view, the custom
// scheme that serves the embedded files, and the script message channel of the bridge.
#include "bridge.h"
#include "restart_budget.h"
#include "shader_cache.h"
#include "shell.h"
#include "shell_contract.h"
#ifdef FRERIN_HOST_AUTOMATION
#include "gtk/automation.h"
#endif

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace frerin::shell {
namespace {

template <typename T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

class GtkWebKitBackend;

struct WindowState {
  GtkWebKitBackend* backend = nullptr;
  Bridge* bridge = nullptr;
  WebKitWebView* view = nullptr;
  bool open_links = false;
  std::string start_url;
  RestartBudget restarts;
  bool gave_up = false;  // the page ended too often; the window shows a message instead
};

// A reply on its way back to the main loop.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string text;
  bool answer;
};

gboolean deliver_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  if (pending->answer) {
    JSCValue* value = jsc_value_new_string(pending->context, pending->text.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  }
  return G_SOURCE_REMOVE;
}

void free_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;
}

// Holds the page's reply until the answer comes, from whatever thread; the reply
// object itself is touched on the main loop only.
class ReplyChannel {
 public:
  ReplyChannel(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;
  ~ReplyChannel() { post(std::string(), false); }

  void send(std::string text) { post(std::move(text), true); }

 private:
  void post(std::string text, bool answer) {
    if (reply_ == nullptr) return;
    auto* pending = new PendingReply{std::exchange(reply_, nullptr), std::exchange(context_, nullptr),
                                     std::move(text), answer};
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver_reply, pending, free_reply);
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  std::string text;
  if (jsc_value_is_string(value)) {
    gchar* raw = jsc_value_to_string(value);
    text = raw != nullptr ? raw : "";
    g_free(raw);
  }
  const gchar* uri = webkit_web_view_get_uri(state->view);
  auto channel = std::make_shared<ReplyChannel>(reply, jsc_value_get_context(value));
  state->bridge->handle(text, uri != nullptr ? uri : "",
                        [channel](std::string answer) { channel->send(std::move(answer)); });
  return TRUE;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const AssetServer*>(data);
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !is_app_origin(uri)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Unknown host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  auto served = (*assets)(path != nullptr ? path : "");
  if (!served.ok()) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, served.error().message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* file = new ServedFile(std::move(served).value());
  GBytes* bytes = g_bytes_new_with_free_func(file->body.data(), file->body.size(),
                                             [](gpointer f) { delete static_cast<ServedFile*>(f); }, file);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), file->content_type.c_str());
  // The header too, so the page's fetch sees the type as it would from any server.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", file->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
  g_bytes_unref(bytes);
}

// The policy decision does not say which frame navigates, so "about:blank" (which a page can
// load into the main frame) is refused, and "about:srcdoc" (a frame's own content, never a
// page of its own) let through; a frame's first blank document needs no decision at all.
bool is_frame_document(std::string_view uri) { return uri == "about:srcdoc"; }

// What the window shows once the page has stopped too often; no script, fixed text.
constexpr const char* kStoppedPage =
    "<!doctype html><html lang=\"is\"><head><meta charset=\"utf-8\"><title>Frerin Desktop</title>"
    "<style>body{box-sizing:border-box;margin:0;min-height:100vh;display:grid;place-content:center;gap:.5rem;padding:2rem;"
    "font:16px/1.5 system-ui,sans-serif;color:#f7fbff;background:#0b1b30;text-align:center}"
    "p{margin:0;max-width:34rem}</style></head><body>"
    "<p><strong>Síðan hætti ítrekað að virka.</strong> Lokaðu Frerin Desktop og opnaðu það aftur.</p>"
    "<p lang=\"en\"><strong>The page stopped working repeatedly.</strong> Close Frerin Desktop and open it again.</p>"
    "</body></html>";

class GtkWebKitBackend final : public WebViewBackend {
 public:
  ~GtkWebKitBackend() override = default;

  std::optional<Error> open_windows(const Context& context, Bridge& bridge, bool open_links) override {
    assets_ = context.assets;
    // Before GTK starts threads of its own and before any web process is spawned.
    if (shader_cache_must_be_off([](const char* name) { return std::getenv(name); })) {
      g_setenv("MESA_SHADER_CACHE_DISABLE", "true", TRUE);
      std::cerr << "frerin-desktop: the cache folder has no room; the graphics shader cache is off" << std::endl;
    }
    g_set_prgname(context.package.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
      const char* display = std::getenv("DISPLAY");
      return Error{std::string("cannot open display") + (display != nullptr && *display ? ": " : "") +
                   (display != nullptr ? display : "")};
    }
    g_set_application_name(context.package.product_name.c_str());

    // The page's stored preferences live in the folder named by the application identifier.
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), context.identifier.c_str(), nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), context.identifier.c_str(), nullptr);
    GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr));
    g_free(data_dir);
    g_free(cache_dir);
    web_context_.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
    if (!web_context_) return Error{"could not create the web view's context"};

    const std::string scheme(contract::kScheme);
    webkit_web_context_register_uri_scheme(web_context_.get(), scheme.c_str(), on_scheme_request, &assets_, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    icons_ = load_icons(context.icons);
    if (!icons_.empty()) {
      GList* list = nullptr;
      for (auto& icon : icons_) list = g_list_append(list, icon.get());
      gtk_window_set_default_icon_list(list);
      g_list_free(list);
    }

    const std::string script = page_script(bridge.token(), open_links) + context.test_page_script;
    for (const WindowConfig& config : context.windows) {
      if (auto error = open_window(config, bridge, script, open_links)) return error;
    }
#ifdef FRERIN_HOST_AUTOMATION
    if (automation::requested()) automation::enable(web_context_.get(), context.package, windows_.front()->view);
#endif
    return std::nullopt;
  }

  void run_loop() override {
    if (open_windows_ > 0) gtk_main();
  }

  void launch_default(const std::string& url) override {
    if (!is_openable_url(url)) return;
    GError* error = nullptr;
    // A missing handler is the desktop's matter; the page has nothing to show for it.
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) g_clear_error(&error);
  }

 private:
  static std::vector<GObjectPtr<GdkPixbuf>> load_icons(const std::vector<IconImage>& images) {
    std::vector<GObjectPtr<GdkPixbuf>> icons;
    for (const IconImage& image : images) {
      GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
      if (!loader) continue;
      const auto* data = reinterpret_cast<const guchar*>(image.png.data());
      if (gdk_pixbuf_loader_write(loader.get(), data, image.png.size(), nullptr) &&
          gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get())) {
          icons.emplace_back(GDK_PIXBUF(g_object_ref(pixbuf)));
        }
      } else {
        gdk_pixbuf_loader_close(loader.get(), nullptr);
      }
    }
    return icons;
  }

  std::optional<Error> open_window(const WindowConfig& config, Bridge& bridge, const std::string& script,
                                   bool open_links) {
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    const std::string handler(contract::kMessageHandler);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), handler.c_str(),
                                                                                 nullptr)) {
      return Error{"could not register the command bridge"};
    }
    const std::string pattern = app_origin() + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content.get(), user_script);
    webkit_user_script_unref(user_script);

    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);

    gpointer object = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "user-content-manager",
                                   content.get(), "settings", settings.get(),
#ifdef FRERIN_HOST_AUTOMATION
                                   "is-controlled-by-automation", automation::requested() ? TRUE : FALSE,
#endif
                                   nullptr);
    auto* view = WEBKIT_WEB_VIEW(object);
    if (view == nullptr) return Error{"could not create the web view"};

    auto* state = new WindowState{this, &bridge, view, open_links, app_url(config.start_page), {}, false};
    windows_.emplace_back(state);
    const std::string signal = "script-message-with-reply-received::" + handler;
    g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(on_script_message), state);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
    g_signal_connect(view, "create", G_CALLBACK(on_create), state);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), state);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, config.label.c_str());
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable ? TRUE : FALSE);
    // WebKitGTK binds no zoom keys of its own, so `zoom_hotkeys` off needs nothing here.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), this);
    ++open_windows_;

    webkit_web_view_load_uri(view, state->start_url.c_str());
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    return std::nullopt;
  }

  static void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWebKitBackend*>(data);
    if (--self->open_windows_ == 0) gtk_main_quit();
  }

  // Only the main frame reports loads here. Should a document of another origin ever commit
  // in it (a window with no bridge and no way back), the application's page comes back.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const gchar* uri = webkit_web_view_get_uri(view);
    if (uri != nullptr && is_app_origin(uri)) return;
    webkit_web_view_load_uri(view, static_cast<WindowState*>(data)->start_url.c_str());
  }

  // The page's web process ended (a crash, the memory limit, or killed): without this the
  // window would stay a dead picture for good. The start page comes back, a few times a
  // minute at most; past that a plain message stays in the window.
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                           : "was ended";
    if (state->gave_up) {
      std::cerr << "frerin-desktop: the page's web process " << why << " again" << std::endl;
      return;
    }
    if (state->restarts.allow(RestartBudget::Clock::now())) {
      std::cerr << "frerin-desktop: the page's web process " << why << "; loading the start page again" << std::endl;
      webkit_web_view_load_uri(view, state->start_url.c_str());
      return;
    }
    state->gave_up = true;
    std::cerr << "frerin-desktop: the page's web process " << why << " " << RestartBudget::kRestarts + 1
              << " times within a minute; not loading the page again" << std::endl;
    // On the application's origin, so the window's own navigation rule leaves it alone.
    webkit_web_view_load_html(view, kStoppedPage, app_url("stopped").c_str());
  }

  // New windows are not opened; the one window stays on the application's page.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    auto* state = static_cast<WindowState*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw != nullptr ? raw : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_app_origin(uri) || is_frame_document(uri))) {
      return FALSE;
    }
    // Everything else leaves the application: a link the user followed goes to the
    // system's handler, any other navigation is refused.
    if (state->open_links && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        webkit_navigation_action_is_user_gesture(action) && is_openable_url(uri)) {
      state->backend->launch_default(uri);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  AssetServer assets_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::vector<GObjectPtr<GdkPixbuf>> icons_;
  std::vector<std::unique_ptr<WindowState>> windows_;
  int open_windows_ = 0;
};

}  // namespace

std::unique_ptr<WebViewBackend> make_default_backend() { return std::make_unique<GtkWebKitBackend>(); }

}  // namespace frerin::shell
