// The benchmark's yardstick: the least a GTK + WebKitGTK program needs to show a
// page. frerin_host_bench_baseline [--automation] [--service-origin=ORIGIN] <address>
// With --automation (as WebKitWebDriver starts a browser) its one view is the
// driver's one browsing context, so a script can read the page as it does the host's.
// With --service-origin the page is given its services' origin as the program's test
// build gives it, so a page built to take it calls the same services in both windows.
#include "test_options.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

namespace {

WebKitWebView* hand_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "baseline");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_view), view);
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 101;
  bool automation = false;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
    else if (std::strncmp(argv[i], "--service-origin=", 17) != 0) return 2;
  }
  if (argc < 2) return 2;
  const auto& service = frerin::host::test_options::service_origin();
  if (!service.error.empty()) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "baseline");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (service.origin) {
    const std::string script = frerin::host::test_options::page_script(*service.origin);
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "is-controlled-by-automation", automation,
                                                     "user-content-manager", content, nullptr));
  g_object_unref(content);
  if (automation) {
    WebKitWebContext* context = webkit_web_view_get_context(view);
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  }
  // A page from a file loads its module script from a file too.
  webkit_settings_set_allow_file_access_from_file_urls(webkit_web_view_get_settings(view), TRUE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, argv[argc - 1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
