#include "gtk/automation.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace frerin::shell::automation {
namespace {

struct SessionTarget {
  WebKitWebView* view;
  std::string name;
  guint64 major = 0, minor = 0, micro = 0;
};

constexpr const char* kViewHanded = "frerin-view-handed";

// The one window is the session's one browsing context: a later request for
// another window gets none.
WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer data) {
  if (g_object_get_data(G_OBJECT(session), kViewHanded) != nullptr) return nullptr;
  g_object_set_data(G_OBJECT(session), kViewHanded, GINT_TO_POINTER(1));
  return static_cast<SessionTarget*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* target = static_cast<SessionTarget*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, target->name.c_str());
  webkit_application_info_set_version(info, target->major, target->minor, target->micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

// The program takes no arguments of its own, so the driver's flag is read from the
// process's command line rather than passed down from main.
bool read_requested() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t start = line.find('\0');  // skip the program's own name
  while (start != std::string::npos && start + 1 < line.size()) {
    const std::size_t end = line.find('\0', start + 1);
    if (line.compare(start + 1, end - start - 1, "--automation") == 0) return true;
    start = end;
  }
  return false;
}

}  // namespace

bool requested() {
  static const bool value = read_requested();
  return value;
}

void enable(WebKitWebContext* context, const PackageInfo& package, WebKitWebView* view) {
  // Lives as long as the process: sessions may start at any time.
  auto* target = new SessionTarget{view, package.product_name};
  unsigned long major = 0, minor = 0, micro = 0;
  if (std::sscanf(package.version.c_str(), "%lu.%lu.%lu", &major, &minor, &micro) >= 1) {
    target->major = major;
    target->minor = minor;
    target->micro = micro;
  }
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), target);
}

}  // namespace frerin::shell::automation
